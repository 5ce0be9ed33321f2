#pragma once
// What a person reads when an export fails: the job's report ("{kind}:
// {message}", the library's or the system's text) turned into a plain sentence
// in the interface language that says what happened and what to do, with the
// report kept below it as detail. One function serves the window and the
// command line.
#include <QString>

namespace morvane::i18n {

struct FailureContext {
    QString folder;          // where the GIF was being written
    long long need_bytes = 0;  // about how large the GIF would have been; 0 when unknown
    long long free_bytes = -1; // free space in `folder`; -1: look it up
};

// The kinds of failure a person is told apart.
enum class FailureKind { OutOfMemory, DiskFull, NoPermission, CannotWrite, SourceGone, SourceUnreadable, Other };

FailureKind failure_kind(const QString& report);

// The headline alone (no detail), in the interface language.
QString failure_headline(const QString& report, const FailureContext& context);

// The headline, a blank line, then the report as detail.
QString explain_failure(const QString& report, const FailureContext& context);

}  // namespace morvane::i18n
