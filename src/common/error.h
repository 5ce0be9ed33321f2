#pragma once
// Typed errors. Each kind is its own class; `kind()` is the name shown in
// "{error kind}: {message}" texts that background jobs report.
#include <QString>
#include <stdexcept>
#include <string>

namespace morvane {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
    virtual const char* kind() const noexcept { return "Error"; }
    const QString& message() const noexcept { return _message; }
    // "{kind}: {message}", the text of a job's `failed` report.
    QString report() const { return QString::fromUtf8(kind()) + QStringLiteral(": ") + _message; }

private:
    QString _message;
};

#define MORVANE_ERROR_KIND(Name)                                     \
    class Name : public ::morvane::Error {                           \
    public:                                                          \
        using ::morvane::Error::Error;                               \
        const char* kind() const noexcept override { return #Name; } \
    }

// FFmpeg reported an error code; the message is av_strerror's text.
MORVANE_ERROR_KIND(MediaError);
// The file system refused (open, write, rename).
MORVANE_ERROR_KIND(FileError);

}  // namespace morvane
