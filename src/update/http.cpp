/*
 * Performs one blocking HTTP GET on a non-GUI thread by running each request to its end on a
 * private QEventLoop, following redirects by hand. get builds a fresh request for each hop, and an
 * Exchange holds that hop's reply and streaming state. With a Sink, readyRead and a final pump
 * move the body into it, while a timer polls the cancel test. After the loop ends, the code checks
 * sink failure, cancellation, transport error, redirect and error status in that order and throws
 * UpdateError or UpdateCancelled.
 */
#include "update/http.h"

#include "settings/i18n.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace morvane::update::http {

namespace {

constexpr int MAX_REDIRECTS = 10;
constexpr int CANCEL_POLL_MS = 100;

void require_worker_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    // A QEventLoop needs an application object, so without one the request cannot run at all.
    if (!app) throw UpdateError(i18n::t("upd.no_app_object"));
    // A private event loop on the GUI thread would re-enter the window's code.
    if (app->inherits("QGuiApplication") && QThread::currentThread() == app->thread())
        throw UpdateError(i18n::t("upd.gui_thread"));
}

bool same_origin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QStringLiteral("https") ? 443 : 80) ==
               b.port(b.scheme() == QStringLiteral("https") ? 443 : 80);
}

// No answer at all: the name does not resolve, nobody listens, the network or
// the proxy is down. The person is told that in their language; Qt's own text
// ("Host … not found") says nothing more to them.
bool unreachable(QNetworkReply::NetworkError err) {
    switch (err) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::UnknownProxyError:
            return true;
        default:
            return false;
    }
}

bool is_redirect(int status) {
    // Other 3xx codes, such as 304, are not followed; they fall through to the error-status check
    // in get.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The reply of one request, run to its end on a private event loop.
struct Exchange {
    std::unique_ptr<QNetworkReply> reply;
    // Stays 0 until response headers have arrived.
    int status = 0;
    bool cancelled = false;
    // Set once the sink's begin has been called, so begin runs only once per final response.
    bool streaming = false;
    // Holds an exception from a sink callback so get can rethrow it after the event loop returns.
    std::exception_ptr sink_error;

    // Moves what has arrived into the sink, READ_SIZE bytes at a time.
    void pump(Sink* sink) {
        // Without a sink the body stays in the reply for readAll at the end. After a cancel or
        // sink failure nothing more is delivered.
        if (!sink || cancelled || sink_error) return;
        if (!streaming) {
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Redirect and error bodies never reach the sink. Before headers arrive the check
            // simply repeats on the next call.
            if (status == 0 || status >= 300) return;  // headers not in yet, redirect or error
            streaming = true;
            bool ok = false;
            const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
            try {
                // begin gets 0 when Content-Length is missing, unparsable or zero.
                if (sink->begin) sink->begin(ok && total > 0 ? total : 0);
            } catch (...) {
                // The exception is not let out of a Qt signal handler; the reply is aborted so the
                // loop ends, and get rethrows it.
                sink_error = std::current_exception();
                reply->abort();
                return;
            }
        }
        while (reply->bytesAvailable() > 0) {
            // Cancel is tested before each read, so a cancel stops delivery within READ_SIZE more
            // bytes.
            if (sink->cancel && sink->cancel()) {
                cancelled = true;
                reply->abort();
                return;
            }
            const QByteArray part = reply->read(READ_SIZE);
            if (part.isEmpty()) break;
            try {
                sink->chunk(part);
            } catch (...) {
                sink_error = std::current_exception();
                reply->abort();
                return;
            }
        }
    }
};

}  // namespace

QByteArray get(const QUrl& start, const Headers& headers, const QSslConfiguration& ssl, Sink* sink) {
    require_worker_thread();
    QNetworkAccessManager nam;
    QUrl url = start;
    // Once a redirect leaves the origin, Authorization is withheld for the rest of the chain, even
    // if a later hop comes back.
    bool send_auth = true;

    for (int hop = 0;; ++hop) {
        if (!url.isValid() || url.scheme().isEmpty())
            throw UpdateError(i18n::t("upd.bad_url", {{"url", url.toString(QUrl::RemoveUserInfo)}}));
        QNetworkRequest req(url);
        // Manual redirects let each Location be checked for an https-to-http drop and for origin
        // before it is followed.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // TIMEOUT is in seconds; QNetworkRequest wants milliseconds.
        req.setTransferTimeout(TIMEOUT * 1000);
        req.setSslConfiguration(ssl);
        for (const auto& [name, value] : headers) {
            if (!send_auth && name.compare("Authorization", Qt::CaseInsensitive) == 0) continue;
            req.setRawHeader(name, value);
        }

        Exchange ex;
        // The unique_ptr deletes each hop's reply when ex goes out of scope. nam is declared
        // before the loop, so it outlives every reply.
        ex.reply.reset(nam.get(req));
        // A streamed body is read as it arrives, so its buffer can stay small;
        // a collected one is read only at the end and must not be capped.
        if (sink) ex.reply->setReadBufferSize(4 * READ_SIZE);
        QEventLoop loop;
        QObject::connect(ex.reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer poll;
        if (sink) {
            QObject::connect(ex.reply.get(), &QNetworkReply::readyRead, [&] { ex.pump(sink); });
            if (sink->cancel) {
                // The timer catches a cancel while no data is arriving, when readyRead never calls
                // pump.
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (!ex.cancelled && sink->cancel()) {
                        ex.cancelled = true;
                        ex.reply->abort();
                    }
                });
                poll.start(CANCEL_POLL_MS);
            }
        }
        // A reply may already be finished; its finished signal would then never reach the loop, so
        // exec is skipped.
        if (!ex.reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        poll.stop();
        // With no sink this returns at once; with one it drains bytes that came in with the final
        // signal.
        ex.pump(sink);  // whatever arrived with the end of the reply

        // Sink failure and cancellation are reported before the reply's error, which after abort()
        // would only say the operation was cancelled.
        if (ex.sink_error) std::rethrow_exception(ex.sink_error);
        if (ex.cancelled) throw UpdateCancelled(i18n::t("upd.cancelled"));

        ex.status = ex.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const auto err = ex.reply->error();
        // Status 0 means no HTTP response at all. An error with a status below 300 is a transport
        // failure. Error statuses of 300 and up are left to the checks below.
        if (ex.status == 0 || (err != QNetworkReply::NoError && ex.status < 300)) {
            // A cancel by the user has already thrown above, so a cancelled or timed-out reply
            // here is reported as a time-out.
            if (err == QNetworkReply::OperationCanceledError || err == QNetworkReply::TimeoutError)
                throw UpdateError(i18n::t("upd.timeout", {{"secs", TIMEOUT}}));
            if (unreachable(err)) throw UpdateError(i18n::t("upd.unreachable"));
            throw UpdateError(ex.reply->errorString());
        }
        if (is_redirect(ex.status)) {
            const QUrl location = QUrl::fromEncoded(ex.reply->rawHeader("Location").trimmed());
            if (location.isEmpty()) throw UpdateError(i18n::t("upd.no_location", {{"status", ex.status}}));
            // A relative Location is resolved against the current hop's URL.
            const QUrl next = url.resolved(location);
            if (url.scheme() == QStringLiteral("https") && next.scheme() != QStringLiteral("https"))
                throw UpdateError(i18n::t("upd.left_https"));
            // hop starts at 0, so at most MAX_REDIRECTS (10) redirects are followed and the 11th
            // throws.
            if (hop + 1 > MAX_REDIRECTS) throw UpdateError(i18n::t("upd.redirect_loop"));
            if (!same_origin(url, next)) send_auth = false;
            url = next;
            continue;
        }
        if (ex.status >= 300) {
            const QString reason = ex.reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
            throw UpdateError(i18n::t(
                "upd.http_status",
                {{"status", ex.status}, {"reason", reason.isEmpty() ? QString() : QStringLiteral(" ") + reason}}));
        }
        // A streamed body has already gone to the sink, so nothing is returned.
        return sink ? QByteArray() : ex.reply->readAll();
    }
}

}  // namespace morvane::update::http
