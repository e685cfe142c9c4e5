#pragma once
// HTTP GET that waits for its answer in a local event loop: the caller gets a plain result, while
// the rest of the program keeps painting and its timers keep running.

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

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
    /// The technical text of a failure (Qt's own, or ours for time-outs and cancellations).
    QString error;
    /// What kind of failure it was: a time-out is TimeoutError, a cancellation
    /// OperationCanceledError, a second request while one runs ProtocolInvalidOperationError.
    QNetworkReply::NetworkError network_error = QNetworkReply::NoError;
};

/// The Spanish sentence that tells the user why a request failed, for Qt's error code.
QString network_error_sentence(QNetworkReply::NetworkError code);
/// The Spanish sentence for an answer whose HTTP status is not 200.
QString http_status_sentence(int status);
/// What the user reads about an answer that is not a usable 200: the Spanish sentence first,
/// then the technical detail ("... Detalle: Host x not found", "... Detalle: HTTP 404").
/// Empty for an answer with status 200.
QString http_failure_text(const HttpAnswer& answer);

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
