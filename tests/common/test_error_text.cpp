// Network and database failures read as a Spanish sentence first, the technical detail after it.
#include "common/db_error_text.hpp"
#include "common/http_get.hpp"
#include "common/sql_connection.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <functional>

using testing_support::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

namespace {

TEST(NetworkErrorText, EachKindOfFailureHasItsSentence) {
    const struct {
        QNetworkReply::NetworkError code;
        const char* sentence;
    } cases[] = {
        {QNetworkReply::HostNotFoundError,
         "No se pudo contactar con el servidor: sin conexión a Internet."},
        {QNetworkReply::UnknownNetworkError,
         "No se pudo contactar con el servidor: la red no está disponible."},
        {QNetworkReply::ConnectionRefusedError,
         "No se pudo contactar con el servidor: rechazó la conexión."},
        {QNetworkReply::RemoteHostClosedError, "El servidor cerró la conexión antes de responder."},
        {QNetworkReply::TimeoutError, "El servidor no respondió a tiempo."},
        {QNetworkReply::SslHandshakeFailedError,
         "No se pudo establecer una conexión segura con el servidor: su certificado no es válido "
         "o la conexión fue interceptada."},
        {QNetworkReply::ProxyNotFoundError,
         "No se pudo contactar con el servidor a través del proxy."},
        {QNetworkReply::ContentAccessDenied, "No se pudo completar la petición al servidor."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(network_error_sentence(c.code).toStdString(), c.sentence) << c.code;
    }
}

TEST(NetworkErrorText, StatusesOtherThan200NameTheirMeaningAndCode) {
    const struct {
        int status;
        const char* text;
    } cases[] = {
        {300, "Varios objetos coinciden con la búsqueda; use la designación exacta. Detalle: "
              "HTTP 300"},
        {400, "El servicio no aceptó la petición. Detalle: HTTP 400"},
        {404, "El servicio no encontró lo buscado. Detalle: HTTP 404"},
        {429, "El servicio recibe demasiadas peticiones; inténtelo más tarde. Detalle: HTTP 429"},
        {503, "El servicio no está disponible en este momento; inténtelo más tarde. Detalle: "
              "HTTP 503"},
        {302, "El servicio respondió de forma inesperada. Detalle: HTTP 302"},
    };
    for (const auto& c : cases) {
        HttpAnswer a;
        a.answered = true;
        a.status = c.status;
        EXPECT_EQ(http_failure_text(a).toStdString(), c.text);
    }
    HttpAnswer ok;
    ok.answered = true;
    ok.status = 200;
    EXPECT_TRUE(http_failure_text(ok).isEmpty());
}

// Real failures of the client are classified, not only the codes in a table.
TEST(NetworkErrorText, RealRequestFailuresStartWithTheirSentence) {
    FakeHttpServer server;
    HttpClient http;
    const struct {
        const char* what;
        std::function<HttpAnswer()> request;
        const char* start;
    } cases[] = {
        {"refused", [&] { return http.get(QUrl("http://127.0.0.1:1/x"), 5000); },
         "No se pudo contactar con el servidor: rechazó la conexión. Detalle: "},
        {"time-out",
         [&] {
             server.handler = [](const QString&, const QUrlQuery&) {
                 return Reply{200, {}, 0, true};
             };
             return http.get(make_url(server.base_url(), "/x", {}), 300);
         },
         "El servidor no respondió a tiempo. Detalle: tiempo de espera agotado (0.3 s)"},
        {"cut off",
         [&] {
             server.handler = [](const QString&, const QUrlQuery&) {
                 return Reply{200, {}, 0, false, true};
             };
             return http.get(make_url(server.base_url(), "/x", {}), 5000);
         },
         "El servidor cerró la conexión antes de responder. Detalle: "},
    };
    for (const auto& c : cases) {
        const HttpAnswer a = c.request();
        ASSERT_FALSE(a.answered) << c.what;
        const QString text = http_failure_text(a);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.start))) << text.toStdString();
        // The technical detail is kept after the sentence.
        EXPECT_TRUE(text.endsWith(a.error)) << text.toStdString();
    }
}

// The engine's real messages, produced by real failures, become a Spanish reason alone: no
// English reaches the user.
TEST(DatabaseErrorText, EngineMessagesBecomeASpanishReasonAlone) {
    testing_support::TempAppRoot root;
    const std::string path = (root.path() / "t.db").string();
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
    db.exec("INSERT INTO t(name) VALUES('Eros')");
    SQLite::Database other(path, SQLite::OPEN_READWRITE);
    const struct {
        std::function<void()> fail;
        const char* reason;
    } cases[] = {
        {[&] { db.exec("INSERT INTO t(name) VALUES('Eros')"); },
         "ya existe una fila con ese mismo valor."},
        {[&] { db.exec("INSERT INTO t(name) VALUES(NULL)"); }, "falta un valor obligatorio."},
        {[&] { db.exec("SELECT * FROM nada"); },
         "la base de datos no tiene la estructura esperada."},
        {[&] {
             db.exec("BEGIN IMMEDIATE");
             try {
                 other.exec("BEGIN IMMEDIATE"); // no busy time-out: fails at once
             } catch (...) {
                 db.exec("ROLLBACK");
                 throw;
             }
         },
         "la base de datos está ocupada por otra ventana o programa; inténtelo de nuevo."},
        {[&] {
             SQLite::Database reader(path, SQLite::OPEN_READONLY);
             reader.exec("INSERT INTO t(name) VALUES('Vesta')");
         },
         "la base de datos está abierta en solo lectura (o su archivo no admite escritura); no "
         "se ha cambiado nada."},
    };
    for (const auto& c : cases) {
        try {
            c.fail();
            ADD_FAILURE() << "no failure for " << c.reason;
        } catch (const std::exception& e) {
            const QString detail = QString::fromUtf8(e.what());
            EXPECT_EQ(db_error_text(detail), QString::fromUtf8(c.reason)) << e.what();
        }
    }
    // Messages no failure here can produce on demand, as the engine and Qt's driver word them.
    const struct {
        const char* detail;
        const char* reason;
    } worded[] = {
        {"database disk image is malformed", "el archivo de la base de datos está dañado."},
        {"attempt to write a readonly database Unable to fetch row",
         "la base de datos está abierta en solo lectura (o su archivo no admite escritura); no "
         "se ha cambiado nada."},
        {"database or disk is full", "no queda espacio en el disco para la base de datos."},
        {"file is not a database", "el archivo no es una base de datos válida."},
    };
    for (const auto& w : worded) {
        EXPECT_EQ(db_error_text(w.detail), QString::fromUtf8(w.reason)) << w.detail;
    }
    // A refused grid write says the reason without the engine's words.
    EXPECT_EQ(write_failure_text(false, "attempt to write a readonly database", WriteKind::save),
              "No se pudo guardar: la base de datos está abierta en solo lectura (o su archivo no "
              "admite escritura); no se ha cambiado nada.");
    EXPECT_EQ(write_failure_text(false, "database disk image is malformed", WriteKind::remove),
              "No se pudo borrar: el archivo de la base de datos está dañado.");
    // The program's own Spanish messages are already sentences: left as they are.
    EXPECT_EQ(db_error_text("la sesión ya no existe en la base de datos"),
              "la sesión ya no existe en la base de datos");
}

} // namespace
