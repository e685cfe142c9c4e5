#pragma once
// HTTP GET that waits for its answer in a local event loop: the caller gets a plain result, while
// the rest of the program keeps painting and its timers keep running.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

/// The base address of the JPL Small-Body Database service: the environment variable
/// ASTRALDA_SBDB_URL when set (e.g. "http://127.0.0.1:8080" for a local fake), else
/// "https://ssd-api.jpl.nasa.gov". Any trailing slash is dropped.
QString sbdb_base_url();

/// base + path with the parameters, in order, URL-encoded in the query string.
QUrl make_url(const QString& base, const QString& path,
              const QList<QPair<QString, QString>>& params);

struct HttpAnswer {
    /// True when the server answered with a status (any status); false for a failure of the
    /// request itself (refused, time-out, TLS, cut off), described by `error`.
    bool answered = false;
    int status = 0;
    QByteArray body;
    QString error;
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// The largest answer read, in bytes; a longer one is cut off and reported as a failure.
    static constexpr qint64 MAX_ANSWER_BYTES = 8 * 1024 * 1024;

    /// GETs url and waits, processing events, until the answer, a failure or timeout_ms. TLS
    /// peers are always verified. Redirects are followed only within the origin (scheme, host and
    /// port) of url; a redirect elsewhere is a failure. An answer over max_bytes is a failure.
    /// Not re-entrant: a second call while one runs fails at once.
    HttpAnswer get(const QUrl& url, int timeout_ms, qint64 max_bytes = MAX_ANSWER_BYTES);
    /// Ends a running get at once (it returns a failure); nothing when none runs.
    void abort();
    bool busy() const { return !reply_.isNull(); }

private:
    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    bool aborted_ = false;
};
