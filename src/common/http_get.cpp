#include "common/http_get.hpp"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

QString sbdb_base_url() {
    QString base = qEnvironmentVariable("ASTRALDA_SBDB_URL").trimmed();
    if (base.isEmpty()) {
        base = QStringLiteral("https://ssd-api.jpl.nasa.gov");
    }
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

QUrl make_url(const QString& base, const QString& path,
              const QList<QPair<QString, QString>>& params) {
    QUrl url(base + path);
    // Every reserved character is escaped ('+' too, which servers would read as a space).
    QByteArray query;
    for (const auto& [key, value] : params) {
        if (!query.isEmpty()) {
            query += '&';
        }
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
    if (busy()) {
        // A get still waits in its loop: let it unwind before the manager goes.
        abort();
        if (manager_) {
            manager_->deleteLater();
        }
        return;
    }
    delete manager_;
}

void HttpClient::abort() {
    if (reply_) {
        aborted_ = true;
        reply_->abort();
    }
}

HttpAnswer HttpClient::get(const QUrl& url, int timeout_ms, qint64 max_bytes) {
    HttpAnswer out;
    if (busy()) {
        out.error = QStringLiteral("ya hay una petición en curso");
        return out;
    }
    if (!manager_) {
        manager_ = new QNetworkAccessManager;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Astralda/1.0"));
    // Certificate checks stay as Qt sets them (peer verified); no TLS error is ever ignored.
    // An answer from another server than the one configured is never read.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);

    aborted_ = false;
    bool timed_out = false;
    bool too_large = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&timed_out, reply] {
        timed_out = true;
        reply->abort();
    });
    // A hostile or broken service may send without end: stop at the limit, not at the memory's.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                     [&too_large, reply, max_bytes](qint64 received, qint64 total) {
                         if (!too_large && (received > max_bytes || total > max_bytes)) {
                             too_large = true;
                             reply->abort();
                         }
                     });
    timer.start(timeout_ms);
    if (!reply->isFinished()) {
        loop.exec();
    }
    timer.stop();

    if (!reply->isFinished()) {
        // The loop was ended from outside (the program is quitting): the request goes with it.
        aborted_ = true;
        reply->abort();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (too_large) {
        out.error =
            QStringLiteral("la respuesta supera el límite de %1 MB").arg(max_bytes / (1024 * 1024));
    } else if (reply->error() == QNetworkReply::InsecureRedirectError) {
        // Only the server is named: its path and query are the other server's text.
        const QUrl target = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        out.error = QStringLiteral("redirección rechazada hacia otro servidor: %1")
                        .arg(target.toString(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                             QUrl::RemoveQuery | QUrl::RemoveFragment));
    } else if (timed_out) {
        out.error = QStringLiteral("tiempo de espera agotado (%1 s)").arg(timeout_ms / 1000.0);
    } else if (aborted_) {
        out.error = QStringLiteral("petición cancelada");
    } else if (status.isValid() &&
               (reply->error() == QNetworkReply::NoError || status.toInt() != 200)) {
        // Qt flags 4xx/5xx answers as errors too; they are answers with a status all the same.
        out.answered = true;
        out.status = status.toInt();
        out.body = reply->readAll();
    } else {
        out.error = reply->errorString();
    }
    reply_ = nullptr;
    reply->deleteLater();
    return out;
}
