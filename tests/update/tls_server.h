#pragma once
// A small HTTPS server on 127.0.0.1 for the updater's tests, with a
// certificate made by the openssl command for this test process. It lives on
// the test's thread: the client's private event loop serves it too.
#include "update/updater.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

namespace testserver {

// cert.pem / key.pem for the address 127.0.0.1, made once per process.
inline QString cert_dir() {
    // A function-local static keeps the directory, and so the key and certificate files, alive
    // until the process exits, so every Server in the process can reuse them.
    static QTemporaryDir dir;
    // The lambda runs only on the first call; later calls reuse its result, so a failed openssl
    // run is reported again on each call and is never retried.
    static const bool made = [] {
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        // A timeout after 60 s, a process that never started or a non-zero exit all leave made
        // false.
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }();
    // EXPECT rather than ASSERT lets the caller go on: the path is returned even without the
    // files, and the Server constructor's own open check then fails as well.
    EXPECT_TRUE(made) << "openssl could not make the test certificate";
    return dir.path();
}
inline QString cert_file() { return QDir(cert_dir()).filePath(QStringLiteral("cert.pem")); }

// The default arguments and the non-explicit constructor let a route take a brace pair such as
// {500, "{}"}.
struct Reply {
    Reply(int s = 200, QByteArray b = {}) : status(s), body(std::move(b)) {}
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool content_length = true;  // false: the end of the body is the end of the connection
    qsizetype stall_after = -1;  // >= 0: send this many body bytes, then hold the connection open
};

struct Request {
    QByteArray method, path;
    std::map<QByteArray, QByteArray> headers;  // names in lower case
    // Tells an absent header from one sent with an empty value, which header() cannot, since both
    // give an empty array there; names must be passed in lower case.
    bool has(const char* name) const { return headers.count(QByteArray(name)) != 0; }
    QByteArray header(const char* name) const {
        auto it = headers.find(QByteArray(name));
        return it == headers.end() ? QByteArray() : it->second;
    }
};

class Server {
public:
    Server() {
        QFile cf(cert_file()), kf(QDir(cert_dir()).filePath(QStringLiteral("key.pem")));
        EXPECT_TRUE(cf.open(QIODevice::ReadOnly) && kf.open(QIODevice::ReadOnly));
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificate(QSslCertificate(cf.readAll(), QSsl::Pem));
        c.setPrivateKey(QSslKey(kf.readAll(), QSsl::Rsa, QSsl::Pem));
        // Clients send no certificate of their own, so the server does not ask for one.
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        _server.setSslConfiguration(c);
        QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
        // Port 0 lets the system choose a free port; base() reads it back.
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
    }
    ~Server() {
        // abort drops every connection still open, including those held by stall_after, so a
        // waiting client sees the connection end; the QPointer skips sockets Qt has already
        // deleted.
        for (auto& s : _open)
            if (s) s->abort();
    }

    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(_server.serverPort()); }
    QString url(const QString& path) const { return base() + path; }
    // A second call for the same path replaces the first reply; the path is compared byte for
    // byte, query string included.
    void route(const QByteArray& path, Reply r) { _routes[path] = std::move(r); }
    const std::vector<Request>& requests() const { return _requests; }

private:
    void accept() {
        // Drains every pending connection in one signal, since several may be queued.
        while (QTcpSocket* raw = _server.nextPendingConnection()) {
            QPointer<QSslSocket> s(qobject_cast<QSslSocket*>(raw));
            _open.push_back(s);
            // The buffer is shared through the lambda's copies, so a head that arrives in several
            // pieces builds up across readyRead calls.
            auto buf = std::make_shared<QByteArray>();
            QObject::connect(raw, &QIODevice::readyRead, raw, [this, s, buf] {
                if (!s) return;
                buf->append(s->readAll());
                // Only the head up to the blank line is used; any body bytes are dropped when the
                // buffer is cleared after answering.
                const qsizetype end = buf->indexOf("\r\n\r\n");
                if (end < 0) return;
                answer(s, parse(buf->left(end)));
                buf->clear();
            });
        }
    }

    static Request parse(const QByteArray& head) {
        Request r;
        const QList<QByteArray> lines = head.split('\n');
        // value() returns an empty array for missing parts, so a short request line gives an empty
        // method or path instead of an out-of-range access.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a colon, or starting with one, are skipped; trim removes the carriage
            // return left by splitting on line feeds, and a repeated header keeps its last value.
            if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        return r;
    }

    void answer(QSslSocket* s, Request req) {
        _requests.push_back(req);
        auto it = _routes.find(req.path);
        const Reply r = it != _routes.end() ? it->second : Reply{404, "{\"message\": \"Not Found\"}"};
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " " + reason(r.status) + "\r\n";
        for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
        // Without Content-Length the client can only find the body's end when the connection
        // closes.
        if (r.content_length) out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        // With stall_after set, the head and the first stall_after body bytes go out and the
        // socket stays open; with 0 only the head is sent.
        if (r.stall_after >= 0) {
            s->write(out + r.body.left(r.stall_after));
            return;
        }
        s->write(out + r.body);
        s->disconnectFromHost();
    }

    static QByteArray reason(int status) {
        // Only a few codes have their own phrase: 500, for example, goes out as "HTTP/1.1 500
        // Status".
        switch (status) {
            case 200:
                return "OK";
            case 302:
                return "Found";
            case 404:
                return "Not Found";
            default:
                return "Status";
        }
    }

    QSslServer _server;
    std::map<QByteArray, Reply> _routes;
    std::vector<Request> _requests;
    std::vector<QPointer<QSslSocket>> _open;
};

// The release service at `server`, trusting its certificate.
inline morvane::update::Service service(const Server& server, const QString& version = QStringLiteral("3.7"),
                                        const QString& repo = QStringLiteral("tessoral/morvane-releases")) {
    morvane::update::Service s;
    s.base = server.base();
    s.repo = repo;
    s.version = version;
    // The client is given the test certificate as its trust anchor, so the self-signed server
    // passes verification.
    s.ca_file = cert_file();
    return s;
}

}  // namespace testserver
