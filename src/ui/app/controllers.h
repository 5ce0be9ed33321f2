#pragma once
// The window's controllers, one per subject, each in its own file. Each owns
// its own state, timers and jobs, is told about user actions by the window
// (which wires every signal) and cancels its jobs in shutdown(), never
// waiting.
#include "ui/app/board_flow.h"
#include "ui/app/columns.h"
#include "ui/app/export_flow.h"
#include "ui/app/media_feed.h"
#include "ui/app/menus.h"
#include "ui/app/playback.h"
#include "ui/app/trim_history.h"
#include "ui/app/update_flow.h"
