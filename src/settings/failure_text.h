#pragma once
// What a person reads when an export fails: the job's report ("{kind}:
// {message}", the library's or the system's text) turned into a plain sentence
// in the interface language that says what happened and what to do, with the
// report kept below it as detail. One function serves the window and the
// command line.
#include <QString>

#include "common/open_error.h"

namespace morvane::i18n {

struct FailureContext {
    QString folder;             // where the GIF was being written
    long long need_bytes = 0;   // about how large the GIF would have been; 0 when unknown
    long long free_bytes = -1;  // free space in `folder`; -1: look it up
};

// The kinds of failure a person is told apart.
enum class FailureKind { OutOfMemory, DiskFull, NoPermission, CannotWrite, SourceGone, SourceUnreadable, Other };

FailureKind failure_kind(const QString& report);

// The headline alone (no detail), in the interface language.
QString failure_headline(const QString& report, const FailureContext& context);

// The headline, a blank line, then the report as detail.
QString explain_failure(const QString& report, const FailureContext& context);

// Why a file did not open as a clip, in the interface language: what is
// wrong with the file and what to do, without the file's name.
QString open_headline(const OpenError& e);
// The same for any error of an open: an OpenError says its problem, any
// other error gets the general sentence.
QString open_headline(const Error& e);

// The open failure as the window's dialog shows it: the file's name in bold,
// the headline, the library's own text as detail when it has one, and for a
// file of no known format or codec, the formats Morvane reads.
QString open_failure_text(const Error& e, const QString& name);

// The open failure as one line for the command line: the headline, and the
// report ("MediaError: …") in brackets when the library gave a text.
QString open_failure_line(const Error& e);

}  // namespace morvane::i18n
