#pragma once
// A tiny HTTP server on 127.0.0.1 for tests of code that calls a web service. It answers from a
// handler with canned bodies, optionally late, cut off or never. It works on the test's own thread
// because the client under test waits for its answer in an event loop. While it lives, the
// service address setting (ASTRALDA_SBDB_URL) points at it.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace testing_support {

class FakeHttpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        int delay_ms = 0;  ///< answer this late
        bool hang = false; ///< never answer
        bool cut = false;  ///< close the connection without an answer
    };
    /// Builds the reply from the request's path and query (e.g. "/sbdb.api", sstr=Eros).
    std::function<Reply(const QString& path, const QUrlQuery& query)> handler;
    /// Extra header lines sent with every reply (e.g. "Location" for a redirect).
    QList<QPair<QByteArray, QByteArray>> extra_headers;
    /// Every request target received, in order.
    std::vector<QUrl> requests;

    FakeHttpServer() : server_(std::make_unique<QTcpServer>()) {
        server_->listen(QHostAddress::LocalHost, 0);
        previous_ = qgetenv("ASTRALDA_SBDB_URL");
        had_previous_ = qEnvironmentVariableIsSet("ASTRALDA_SBDB_URL");
        qputenv("ASTRALDA_SBDB_URL", base_url().toUtf8());
        QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { on_data(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    ~FakeHttpServer() {
        if (had_previous_) {
            qputenv("ASTRALDA_SBDB_URL", previous_);
        } else {
            qunsetenv("ASTRALDA_SBDB_URL");
        }
    }
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    QString base_url() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort());
    }
    /// The value of one query parameter of the n-th request.
    QString param(std::size_t n, const QString& key) const {
        return QUrlQuery(requests.at(n)).queryItemValue(key, QUrl::FullyDecoded);
    }

private:
    void on_data(QTcpSocket* socket) {
        QByteArray& buf = buffers_[socket];
        buf += socket->readAll();
        if (!buf.contains("\r\n\r\n")) {
            return;
        }
        const QList<QByteArray> line = buf.left(buf.indexOf("\r\n")).split(' ');
        buf.clear();
        const QUrl target = QUrl::fromEncoded(line.value(1));
        requests.push_back(target);
        const Reply reply = handler ? handler(target.path(), QUrlQuery(target)) : Reply{404, {}};
        if (reply.hang) {
            return;
        }
        if (reply.cut) {
            socket->abort();
            return;
        }
        QByteArray extra;
        for (const auto& [name, value] : extra_headers) {
            extra += name + ": " + value + "\r\n";
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fake\r\n" +
                         "Content-Type: application/json\r\nConnection: close\r\n" + extra +
                         "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" +
                         reply.body;
        QPointer<QTcpSocket> guard(socket);
        auto send = [guard, out] {
            if (guard) {
                guard->write(out);
                guard->disconnectFromHost();
            }
        };
        if (reply.delay_ms > 0) {
            QTimer::singleShot(reply.delay_ms, socket, send);
        } else {
            send();
        }
    }

    std::unique_ptr<QTcpServer> server_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    QByteArray previous_;
    bool had_previous_ = false;
};

} // namespace testing_support
