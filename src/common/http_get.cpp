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
        out.network_error = QNetworkReply::ProtocolInvalidOperationError;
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
        out.network_error = QNetworkReply::UnknownContentError;
    } else if (reply->error() == QNetworkReply::InsecureRedirectError) {
        // Only the server is named: its path and query are the other server's text.
        const QUrl target = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        out.error = QStringLiteral("redirección rechazada hacia otro servidor: %1")
                        .arg(target.toString(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                             QUrl::RemoveQuery | QUrl::RemoveFragment));
        out.network_error = QNetworkReply::InsecureRedirectError;
    } else if (timed_out) {
        out.error = QStringLiteral("tiempo de espera agotado (%1 s)").arg(timeout_ms / 1000.0);
        out.network_error = QNetworkReply::TimeoutError;
    } else if (aborted_) {
        out.error = QStringLiteral("petición cancelada");
        out.network_error = QNetworkReply::OperationCanceledError;
    } else if (status.isValid() &&
               (reply->error() == QNetworkReply::NoError || status.toInt() != 200)) {
        // Qt flags 4xx/5xx answers as errors too; they are answers with a status all the same.
        out.answered = true;
        out.status = status.toInt();
        out.body = reply->readAll();
    } else {
        out.error = reply->errorString();
        out.network_error = reply->error();
    }
    reply_ = nullptr;
    reply->deleteLater();
    return out;
}

QString network_error_sentence(QNetworkReply::NetworkError code) {
    switch (code) {
    case QNetworkReply::HostNotFoundError:
        // Offline machines fail here first: their name look-up has nobody to ask.
        return QStringLiteral("No se pudo contactar con el servidor: sin conexión a Internet.");
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("No se pudo contactar con el servidor: la red no está disponible.");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("No se pudo contactar con el servidor: rechazó la conexión.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("El servidor cerró la conexión antes de responder.");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("El servidor no respondió a tiempo.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("No se pudo establecer una conexión segura con el servidor: su "
                              "certificado no es válido o la conexión fue interceptada.");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("La petición se canceló.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("No se pudo contactar con el servidor a través del proxy.");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("La dirección del servidor no es válida.");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("El servidor desvió la petición a otro servidor; por seguridad no se "
                              "ha seguido.");
    case QNetworkReply::UnknownContentError:
        return QStringLiteral("La respuesta del servidor es demasiado grande; no se ha leído.");
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("Ya hay una petición en curso; espere a que termine.");
    default:
        return QStringLiteral("No se pudo completar la petición al servidor.");
    }
}

QString http_status_sentence(int status) {
    if (status == 300) {
        // The service answers 300 when a name matches several objects.
        return QStringLiteral("Varios objetos coinciden con la búsqueda; use la designación "
                              "exacta.");
    }
    if (status == 404) {
        return QStringLiteral("El servicio no encontró lo buscado.");
    }
    if (status == 429) {
        return QStringLiteral("El servicio recibe demasiadas peticiones; inténtelo más tarde.");
    }
    if (status >= 500 && status <= 599) {
        return QStringLiteral("El servicio no está disponible en este momento; inténtelo más "
                              "tarde.");
    }
    if (status >= 400 && status <= 499) {
        return QStringLiteral("El servicio no aceptó la petición.");
    }
    return QStringLiteral("El servicio respondió de forma inesperada.");
}

QString http_failure_text(const HttpAnswer& answer) {
    if (!answer.answered) {
        return network_error_sentence(answer.network_error) + QStringLiteral(" Detalle: ") +
               answer.error;
    }
    if (answer.status == 200) {
        return {};
    }
    return http_status_sentence(answer.status) +
           QStringLiteral(" Detalle: HTTP %1").arg(answer.status);
}
