/*
 * Turns an export job's report text or an open error into a headline in the interface language.
 * failure_kind sorts a report by its "Kind:" prefix and by case-insensitive pieces of system or
 * library messages, failure_headline picks a table row for that kind, and explain_failure puts the
 * report under the headline. For open errors, open_headline maps the OpenError's problem to a row
 * and open_detail picks the library's own text. open_failure_text and open_failure_line build the
 * dialog form and the command-line form from those two.
 */
#include "settings/failure_text.h"

#include "common/textfmt.h"
#include "settings/i18n.h"

#include <QStorageInfo>

namespace morvane::i18n {

namespace {
// A substring test that ignores case, so a message counts wherever it sits in the report, not only
// right after the kind prefix.
bool has(const QString& report, const char* text) { return report.contains(QLatin1String(text), Qt::CaseInsensitive); }
}  // namespace

FailureKind failure_kind(const QString& report) {
    // Memory is tested first and needs no prefix, so any report with an allocation-failure text
    // counts as OutOfMemory, even a FileError or a MediaError.
    if (report.startsWith(QLatin1String("MemoryError:")) || has(report, "bad_alloc") ||
        has(report, "Cannot allocate memory") || has(report, "out of memory"))
        return FailureKind::OutOfMemory;
    const bool file = report.startsWith(QLatin1String("FileError:"));
    // Disk-full texts count under any prefix and are tested before permissions, so a FileError
    // that says both "Permission denied" and "No space left on device" is DiskFull.
    if (has(report, "No space left on device") || has(report, "Disk quota exceeded") || has(report, "File too large"))
        return FailureKind::DiskFull;
    // Permission texts count only in a FileError report; every other FileError falls through to
    // CannotWrite.
    if (file && (has(report, "Permission denied") || has(report, "Read-only file system") ||
                 has(report, "Operation not permitted")))
        return FailureKind::NoPermission;
    if (file) return FailureKind::CannotWrite;
    // A MediaError is about the source: "MediaError: No such file or directory" gives SourceGone,
    // and any other MediaError gives SourceUnreadable.
    if (report.startsWith(QLatin1String("MediaError:"))) {
        if (has(report, "No such file or directory")) return FailureKind::SourceGone;
        return FailureKind::SourceUnreadable;
    }
    return FailureKind::Other;
}

QString failure_headline(const QString& report, const FailureContext& c) {
    switch (failure_kind(report)) {
        case FailureKind::OutOfMemory:
            return t("fail.memory");
        case FailureKind::DiskFull: {
            long long free = c.free_bytes;
            // A free_bytes of -1 asks for a lookup in the folder; with no folder, free stays
            // negative and the shorter sentence is used.
            if (free < 0 && !c.folder.isEmpty()) free = QStorageInfo(c.folder).bytesAvailable();
            // The sentence with sizes needs both a known need and a known free space; a need of 0
            // (unknown) falls through to fail.disk_full.
            if (c.need_bytes > 0 && free >= 0)
                return t("fail.disk_full_need",
                         {{"folder", c.folder}, {"free", human_size(free)}, {"need", human_size(c.need_bytes)}});
            return t("fail.disk_full", {{"folder", c.folder}});
        }
        case FailureKind::NoPermission:
            return t("fail.no_permission", {{"folder", c.folder}});
        case FailureKind::CannotWrite:
            return t("fail.cannot_write", {{"folder", c.folder}});
        case FailureKind::SourceGone:
            return t("fail.source_gone");
        case FailureKind::SourceUnreadable:
            return t("fail.source_unreadable");
        case FailureKind::Other:
            // Other leaves the switch and gets the general export-failed sentence below.
            break;
    }
    return t("msg.export_failed");
}

QString open_headline(const OpenError& e) {
    switch (e.problem()) {
        case OpenProblem::Missing:
            return t("open.missing");
        case OpenProblem::NoPermission:
            return t("open.no_permission");
        case OpenProblem::NotAFile:
            return t("open.not_a_file");
        case OpenProblem::Empty:
            return t("open.empty");
        case OpenProblem::NotMedia:
            return t("open.not_media");
        case OpenProblem::NoVideo:
            return t("open.no_video");
        case OpenProblem::StillImage:
            return t("open.still");
        case OpenProblem::Encrypted:
            return t("open.encrypted");
        case OpenProblem::NoDecoder:
            // A NoDecoder error without a codec name shows "?" in its place; a codec name is shown
            // in upper case.
            return t("open.no_decoder", {{"codec", e.codec().isEmpty() ? QStringLiteral("?") : e.codec().toUpper()}});
        case OpenProblem::Undecodable:
            return t("open.undecodable");
    }
    // Reached only for a problem value outside the listed cases.
    return t("open.other");
}

QString open_headline(const Error& e) {
    if (const auto* open = dynamic_cast<const OpenError*>(&e)) return open_headline(*open);
    return t("open.other");
}

namespace {
// The library's own text, when it says more than the headline.
QString open_detail(const Error& e) {
    // An OpenError gives its detail, which may be empty; any other error gives its message.
    if (const auto* open = dynamic_cast<const OpenError*>(&e)) return open->detail();
    return e.message();
}
}  // namespace

QString open_failure_text(const Error& e, const QString& name) {
    // The name is wrapped in "**" for bold, and the headline follows after a blank line.
    QString text = QStringLiteral("**") + name + QStringLiteral("**\n\n") + open_headline(e);
    const QString detail = open_detail(e);
    if (!detail.isEmpty()) text += QStringLiteral("\n\n") + detail;
    const auto* open = dynamic_cast<const OpenError*>(&e);
    // The list of readable formats is added only for NotMedia and NoDecoder, the cases where the
    // file's format or codec is not known.
    if (open && (open->problem() == OpenProblem::NotMedia || open->problem() == OpenProblem::NoDecoder))
        text += QStringLiteral("\n\n") + t("dyn.formats");
    return text;
}

QString open_failure_line(const Error& e) {
    const QString head = open_headline(e);
    // The part in brackets is the error's report, not the detail; open_detail only decides whether
    // the brackets appear.
    if (open_detail(e).isEmpty()) return head;
    return head + QStringLiteral(" (") + e.report() + QStringLiteral(")");
}

QString explain_failure(const QString& report, const FailureContext& context) {
    const QString head = failure_headline(report, context);
    // An empty report gives the headline alone, with no trailing blank line.
    return report.isEmpty() ? head : head + QStringLiteral("\n\n") + report;
}

}  // namespace morvane::i18n
