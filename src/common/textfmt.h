#pragma once
// Number and text forms shared by every area: the shortest forms of numbers,
// and the forms the window shows (the interface language's decimal mark, file
// sizes, lengths, time codes) plus the free-name rule for files it writes.
#include <QString>
#include <QStringView>
#include <cmath>
#include <optional>

namespace morvane {

// "Shortest form" of a number: 25, 12.5, 29.97 (fmt's {:g}).
QString shortest(double v);
// At most four significant digits in shortest form: 29.97, 23.98, 119.9.
QString shortest4(double v);
// Nearest whole number, a half going to the even neighbour (12.5 -> 12).
inline long long round_even(double v) { return static_cast<long long>(std::nearbyint(v)); }

// ---- Decimal mark -------------------------------------------------------------
// Every number shown to the user carries the interface language's decimal mark:
// "," in Vietnamese ("12,5 fps"), "." in English ("12.5 fps").

// The decimal mark of a language code: ',' for "vi", '.' for any other.
QChar decimal_mark(QStringView lang);
// The interface language's decimal mark. The message module, which knows the
// language, supplies it (set_mark_source); a program without that module (and
// the time before it loads) reads '.'.
QChar decimal_mark();
// Where `decimal_mark()` asks. The source must be callable from any thread.
using MarkSource = QChar (*)();
void set_mark_source(MarkSource source);

// A text of the message table for the lower layers that cannot look it up
// themselves (media, common): the message module supplies the lookup
// (set_text_source); without it, `english`.
QString ui_text(const char* key, const char* english);
using TextSource = QString (*)(const char* key);
void set_text_source(TextSource source);

// `text` with each "." replaced by `mark`: vn("12.5 fps", ',') -> "12,5 fps".
QString vn(const QString& text, QChar mark = decimal_mark());
// A number in shortest form with `mark`: 12.5 -> "12,5" or "12.5".
QString shown(double v, QChar mark = decimal_mark());

// A typed number with either mark ("12,5" or "12.5", spaces around allowed);
// nothing when the text is not a finite number.
std::optional<double> read_number(const QString& text);

// File size: from 1024 MiB on in GB with two decimals ("2,25 GB" with a
// comma), from 1 MiB on in MB with one decimal ("1,5 MB"), below in whole KB
// rounded to the nearest ("980 KB", never "0 MB"). A negative size counts as 0.
QString human_size(long long bytes, QChar mark = decimal_mark());

// Length of `frames` frames at `fps` (25 when fps is not a positive number):
// "4,0 s" under a minute, "1:05,0" from a minute on (with a comma). The seconds are rounded
// to a tenth before they are split into minutes, so 119.96 s reads "2:00,0".
// A negative count counts as 0.
QString dur_text(long long frames, double fps, QChar mark = decimal_mark());

// Time code of a frame: whole hours, minutes and seconds of frame ÷ fps (25
// when fps is not a positive number), two digits at least each, joined by
// colons ("00:01:05"); no frame field. A negative frame is frame 0.
QString timecode(long long frame, double fps);

// `path` when nothing is there (a dangling link counts as something); else the
// first free "stem_N.ext" for N = 2, 3, …, split at the last dot of the file
// name ("report.gif" -> "report_2.gif"; "notes" -> "notes_2").
QString unique_path(const QString& path);

}  // namespace morvane
