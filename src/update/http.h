#pragma once
// One HTTPS GET on the calling thread, for the updater only.
#include "update/updater.h"

#include <QUrl>

namespace morvane::update::http {

// Receives the body of a successful final response.
struct Sink {
    std::function<void(qint64 total)> begin;       // total: Content-Length, 0 when missing
    std::function<void(const QByteArray&)> chunk;  // at most READ_SIZE bytes each
    CancelTest cancel;                             // tested before every read
};

// GETs `url` with `headers`, following redirects (never from https to http;
// the Authorization header is dropped when a redirect leaves the origin).
// Without a sink the body is returned; with one it is streamed to it and an
// empty array is returned. Throws UpdateError (transport error, error status,
// time-out, too many redirects) or UpdateCancelled. Error texts never carry
// header values.
QByteArray get(const QUrl& url, const Headers& headers, const QSslConfiguration& ssl, Sink* sink = nullptr);

}  // namespace morvane::update::http
