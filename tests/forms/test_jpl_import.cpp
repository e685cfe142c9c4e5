#include "forms/jpl_import.hpp"
#include "support/fake_http_server.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <optional>

#include <gtest/gtest.h>

using testing_support::FakeHttpServer;
using testing_support::ScriptedPrompts;
using testing_support::SeededDb;
using Reply = FakeHttpServer::Reply;

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray elements_json(const QStringList& pairs) {
    QStringList items;
    for (int k = 0; k + 1 < pairs.size(); k += 2) {
        items << QStringLiteral("{\"name\":\"%1\",\"value\":\"%2\"}").arg(pairs[k], pairs[k + 1]);
    }
    return items.join(',').toUtf8();
}

QByteArray object_body(const QString& fullname, const QString& kind, const QStringList& pairs,
                       const char* epoch = "2460600.5") {
    return "{\"object\":{\"fullname\":\"" + fullname.toUtf8() + "\",\"kind\":\"" + kind.toUtf8() +
           "\"},\"orbit\":{\"epoch\":\"" + epoch + "\",\"elements\":[" + elements_json(pairs) +
           "]}}";
}

const QByteArray EROS =
    object_body("433 Eros (A898 PA)", "an",
                {"e", "0.2228359407071628", "a", "1.458120998474684", "i", "10.82846651399785",
                 "om", "304.2701025753316", "w", "178.9297536744151", "ma", "310.5543277370992"});
const QByteArray HALLEY =
    object_body("1P/Halley", "cn",
                {"e", "0.9671429084623044", "a", "17.83414429255373", "i", "162.2626905791606",
                 "om", "58.42008097656843", "w", "111.3324851045177", "tp", "2446467.395317408"},
                "2439875.5");

QStringList lines(const QTextEdit* log) {
    return log->toPlainText().split('\n', Qt::SkipEmptyParts);
}

struct CatalogRow {
    std::string name, cls;
    double a, e, i, om, w, ma, epoch;
};

std::vector<CatalogRow> catalog(const std::string& db_path, const char* where = "1") {
    SQLite::Database db(db_path);
    SQLite::Statement q(db, std::string("SELECT name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,"
                                        "M0_deg,epoch_jd FROM catalog WHERE ") +
                                where + " ORDER BY id");
    std::vector<CatalogRow> rows;
    while (q.executeStep()) {
        rows.push_back(
            {q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getDouble(),
             q.getColumn(3).getDouble(), q.getColumn(4).getDouble(), q.getColumn(5).getDouble(),
             q.getColumn(6).getDouble(), q.getColumn(7).getDouble(), q.getColumn(8).getDouble()});
    }
    return rows;
}

// Everything in the catalogue as one text, to show that a failed import changed nothing.
std::string catalog_dump(const std::string& db_path) {
    SQLite::Database db(db_path);
    return db
        .execAndGet("SELECT group_concat(quote(id)||quote(name)||quote(class)||quote(a_au)||"
                    "quote(e)||quote(M0_deg)||quote(epoch_jd), ';') FROM catalog")
        .getString();
}

long long id_of(const std::string& db_path, const char* name, const char* where = "1") {
    SQLite::Database db(db_path);
    SQLite::Statement q(db, std::string("SELECT id FROM catalog WHERE name = ? AND ") + where);
    q.bind(1, name);
    return q.executeStep() ? q.getColumn(0).getInt64() : -1;
}

void exec_sql(const std::string& db_path, const char* sql) {
    SQLite::Database db(db_path, SQLite::OPEN_READWRITE);
    db.exec(sql);
}

class JplTest : public testing::Test {
protected:
    SeededDb root;
    ScriptedPrompts prompts;
    FakeHttpServer server;
    JPLImportForm form;
    QTabWidget* tabs = nullptr;
    QLineEdit* txt_search = nullptr;
    QTextEdit* log_area = nullptr;
    QLineEdit* txt_bulk_search = nullptr;
    QListWidget* list_bulk = nullptr;
    QTextEdit* log_bulk = nullptr;
    QPushButton* btn_search = nullptr;
    QPushButton* btn_bulk_search = nullptr;
    QPushButton* btn_select_all = nullptr;
    QPushButton* btn_import_bulk = nullptr;
    QPushButton* btn_close = nullptr;

    void SetUp() override {
        tabs = require<QTabWidget>(form, "tabs");
        txt_search = require<QLineEdit>(form, "txt_search");
        log_area = require<QTextEdit>(form, "log_area");
        txt_bulk_search = require<QLineEdit>(form, "txt_bulk_search");
        list_bulk = require<QListWidget>(form, "list_bulk");
        log_bulk = require<QTextEdit>(form, "log_bulk");
        btn_search = require<QPushButton>(form, "btn_search");
        btn_bulk_search = require<QPushButton>(form, "btn_bulk_search");
        btn_select_all = require<QPushButton>(form, "btn_select_all");
        btn_import_bulk = require<QPushButton>(form, "btn_import_bulk");
        btn_close = require<QPushButton>(form, "btn_close");
    }
    void search(const QString& text) {
        txt_search->setText(text);
        QTest::mouseClick(btn_search, Qt::LeftButton);
    }
    void bulk_search(const QString& filter) {
        txt_bulk_search->setText(filter);
        QTest::mouseClick(btn_bulk_search, Qt::LeftButton);
    }
    QStringList list_texts() const {
        QStringList out;
        for (int k = 0; k < list_bulk->count(); ++k) {
            out << list_bulk->item(k)->text();
        }
        return out;
    }
};

} // namespace

TEST_F(JplTest, TheWindowAsBuilt) {
    EXPECT_EQ(form.windowTitle(), "Importar de JPL Small-Body Database");
    EXPECT_EQ(form.size(), QSize(600, 500));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Importar Uno");
    EXPECT_EQ(tabs->tabText(1), "Búsqueda y Selección Múltiple");
    EXPECT_TRUE(log_area->isReadOnly());
    EXPECT_TRUE(log_bulk->isReadOnly());
    EXPECT_EQ(log_bulk->maximumHeight(), 100);
    EXPECT_EQ(list_bulk->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(btn_close->text(), "Cerrar");
    EXPECT_EQ(form.object_timeout_ms, 10000);
    EXPECT_EQ(form.list_timeout_ms, 60000);
    QTest::mouseClick(btn_close, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(JplTest, EmptySearchAsksNothingAndSaysWhy) {
    search("   ");
    EXPECT_TRUE(server.requests.empty());
    EXPECT_EQ(log_area->toPlainText().trimmed(),
              "Escriba el nombre o la designación del objeto que desea buscar.");
}

TEST_F(JplTest, SingleImportInsertsThenUpdates) {
    server.handler = [](const QString& path, const QUrlQuery&) {
        return path == "/sbdb.api" ? Reply{200, EROS} : Reply{404, {}};
    };
    search("  433 ");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].path(), "/sbdb.api");
    EXPECT_EQ(server.param(0, "sstr"), "433");
    EXPECT_EQ(
        lines(log_area),
        (QStringList{"Buscando '433' en JPL SBDB...", "Encontrado: 433 Eros (A898 PA)",
                     "a=1.458120998474684, e=0.2228359407071628, i=10.82846651399785, "
                     "om=304.2701025753316, w=178.9297536744151, ma=310.5543277370992, "
                     "epoch=2460600.5",
                     "Añadido a la base de datos: «433 Eros (A898 PA)» (id " +
                         QString::number(id_of(root.db_path(), "433 Eros (A898 PA)")) + ")."}));
    auto rows = catalog(root.db_path(), "name LIKE '%Eros%'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "433 Eros (A898 PA)");
    EXPECT_EQ(rows[0].cls, "asteroid");
    EXPECT_EQ(rows[0].a, 1.458120998474684);
    EXPECT_EQ(rows[0].om, 304.2701025753316);
    EXPECT_EQ(rows[0].ma, 310.5543277370992);
    EXPECT_EQ(rows[0].epoch, 2460600.5);

    exec_sql(root.db_path(), "UPDATE catalog SET a_au = 9 WHERE name LIKE '%Eros%'");
    log_area->clear();
    search("433");
    EXPECT_EQ(lines(log_area).last(),
              "Actualizado en la base de datos: «433 Eros (A898 PA)» (id " +
                  QString::number(id_of(root.db_path(), "433 Eros (A898 PA)")) + ").");
    rows = catalog(root.db_path(), "name LIKE '%Eros%'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].a, 1.458120998474684);
}

TEST_F(JplTest, OnlyTheSameBodyIsUpdated) {
    struct Case {
        std::vector<const char*> rows; // in the catalogue before the import, in id order
        const char* answer;            // the service's full name
        const char* updated;           // the row that takes the elements; null: a new row
    } cases[] = {
        // A shared word is not the same body.
        {{"22 Kalliope"}, "85 Io (A865 SA)", nullptr},
        {{"100 Hekate"}, "111 Ate", nullptr},
        {{"36 Atalante"}, "152 Atala", nullptr},
        {{"Eros"}, "433 Eros (A898 PA)", nullptr},
        // Nor is a number that merely starts the same, or a year that looks like a number.
        {{"4335 Verona", "(43) Ariadne", "43"}, "433 Eros (A898 PA)", nullptr},
        {{"(2004 MN4)"}, "2004 Lexell (1981 SD)", nullptr},
        {{"73P-B/Schwassmann-Wachmann"}, "73P/Schwassmann-Wachmann", nullptr},
        // The same number, designation or full name is.
        {{"(433) Eros"}, "433 Eros (A898 PA)", "(433) Eros"},
        {{"433 Eros"}, "433 Eros (A898 PA)", "433 Eros"},
        {{"A865 SA"}, "85 Io (A865 SA)", "A865 SA"},
        {{"2004 MN4"}, "99942 Apophis (2004 MN4)", "2004 MN4"},
        {{"C/2019 Q4"}, "C/2019 Q4 (Borisov)", "C/2019 Q4"},
        {{"1P"}, "1P/Halley", "1P"},
        {{"433", "433 Eros (A898 PA)"}, "433 Eros (A898 PA)", "433 Eros (A898 PA)"},
        // Wildcards of LIKE in a name are plain characters.
        {{"99 E_os"}, "99 E_os (X)", "99 E_os"},
        {{"Eros"}, "99 E_os (X)", nullptr},
    };
    for (const auto& c : cases) {
        exec_sql(root.db_path(), "DELETE FROM catalog WHERE a_au IN (7, 2.5)");
        for (const char* row : c.rows) {
            SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
            SQLite::Statement ins(db, "INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,"
                                      "arg_peri_deg,M0_deg,epoch_jd) "
                                      "VALUES(?,'asteroid',7,0.5,1,1,1,1,2451545)");
            ins.bind(1, row);
            ins.exec();
        }
        const QString answer = QString::fromUtf8(c.answer);
        server.handler = [&answer](const QString&, const QUrlQuery&) {
            return Reply{200, object_body(answer, "an", {"e", "0.1", "a", "2.5"})};
        };
        search("x");
        const auto written = catalog(root.db_path(), "a_au = 2.5");
        ASSERT_EQ(written.size(), 1u) << c.answer;
        const std::string name = c.updated ? c.updated : c.answer;
        EXPECT_EQ(written[0].name, name) << c.answer;
        EXPECT_EQ(catalog(root.db_path(), "a_au = 7").size(), c.rows.size() - (c.updated ? 1 : 0))
            << c.answer;
        const QString id = QString::number(id_of(root.db_path(), name.c_str(), "a_au = 2.5"));
        EXPECT_EQ(lines(log_area).last(), (c.updated ? "Actualizado en la base de datos: «"
                                                     : "Añadido a la base de datos: «") +
                                              QString::fromStdString(name) + "» (id " + id + ").");
    }
}

TEST_F(JplTest, CometsAreStoredAsCometsWithTheirMeanAnomaly) {
    server.handler = [](const QString&, const QUrlQuery& q) {
        const QString s = q.queryItemValue("sstr", QUrl::FullyDecoded);
        if (s == "1P") {
            return Reply{200, HALLEY};
        }
        // An open orbit: hyperbolic, negative a, no mean anomaly.
        return Reply{
            200, object_body("C/2019 Q4 (Borisov)", "cn",
                             {"e", "3.356", "a", "-0.8514", "q", "2.0066", "tp", "2458826.05"})};
    };
    search("1P");
    search("C/2019 Q4");
    const auto halley = catalog(root.db_path(), "name = '1P/Halley'");
    ASSERT_EQ(halley.size(), 1u);
    EXPECT_EQ(halley[0].cls, "comet");
    EXPECT_EQ(halley[0].epoch, 2439875.5);
    // n = k / a^1.5 rad/day over (epoch - tp) days, in degrees, reduced to one turn.
    EXPECT_NEAR(halley[0].ma, 273.7347348, 1e-6);
    const auto borisov = catalog(root.db_path(), "name LIKE 'C/2019%'");
    ASSERT_EQ(borisov.size(), 1u);
    EXPECT_EQ(borisov[0].cls, "comet");
    EXPECT_EQ(borisov[0].e, 3.356);
    EXPECT_EQ(borisov[0].a, -0.8514);
    EXPECT_GT(borisov[0].ma, 360.0); // an open orbit's mean anomaly is not reduced

    // A comet filed as an asteroid by an earlier import is put right when imported again.
    exec_sql(root.db_path(), "UPDATE catalog SET class='asteroid' WHERE name='1P/Halley'");
    search("1P");
    EXPECT_EQ(catalog(root.db_path(), "name = '1P/Halley'")[0].cls, "comet");
}

TEST_F(JplTest, BadAnswersAreLoggedAndStoreNothing) {
    struct Case {
        Reply reply;
        const char* line; // the last log line, or its start when it ends with "*"
    } cases[] = {
        {{404, "{\"message\":\"not found\"}"},
         "El servicio no encontró lo buscado. Detalle: HTTP 404"},
        {{300, "{\"list\":[]}"},
         "Varios objetos coinciden con la búsqueda; use la designación exacta. Detalle: HTTP 300"},
        {{503, "busy"},
         "El servicio no está disponible en este momento; inténtelo más tarde. Detalle: HTTP 503"},
        {{200, "<html>oops</html>"}, "Error: la respuesta no es JSON válido*"},
        {{200, "{\"orbit\":{\"epoch\":\"1\",\"elements\":[{\"name\":\"e\",\"value\":\"0.1\"}]}}"},
         "Error: falta el nombre del objeto*"},
        {{200, object_body("X", "an", {"e", "0.1", "a", "dos"})}, "Error: el valor de 'a'*"},
        {{200, object_body("X", "an", {"e", "0.1", "a", "2"}, "")}, "Error: el valor de 'epoch'*"},
        {{200, object_body("X", "an", {"e", "0.1", "a", "-2"})}, "Error: falta el semieje*"},
        {{200, "{\"message\":\"specified object was not found\"}"},
         "No se encontraron elementos orbitales."},
        {{200, object_body("X", "an", {})}, "No se encontraron elementos orbitales."},
        {{200, {}, 0, false, true}, "El servidor cerró la conexión antes de responder. Detalle: *"},
    };
    const std::string before = catalog_dump(root.db_path());
    for (const auto& c : cases) {
        server.handler = [&c](const QString&, const QUrlQuery&) { return c.reply; };
        log_area->clear();
        search("x");
        const QString last = lines(log_area).last();
        const QString want = QString::fromUtf8(c.line);
        if (want.endsWith('*')) {
            EXPECT_TRUE(last.startsWith(want.chopped(1))) << last.toStdString();
        } else {
            EXPECT_EQ(last, want);
        }
        EXPECT_EQ(lines(log_area).size(), 2) << c.line;
    }
    EXPECT_EQ(catalog_dump(root.db_path()), before);
}

TEST_F(JplTest, RequestFailuresAreLogged) {
    // Nothing listens on the address: the request fails at once.
    qputenv("ASTRALDA_SBDB_URL", "http://127.0.0.1:1");
    search("x");
    EXPECT_TRUE(lines(log_area).last().startsWith(
        "No se pudo contactar con el servidor: rechazó la conexión. "
        "Detalle: "))
        << lines(log_area).last().toStdString();
    qputenv("ASTRALDA_SBDB_URL", server.base_url().toUtf8());

    // No answer in time.
    form.object_timeout_ms = 300;
    server.handler = [](const QString&, const QUrlQuery&) { return Reply{200, {}, 0, true}; };
    // Not before the time-out: a timer of half of it, started first, finds the search running.
    std::optional<bool> busy_at_half;
    QTimer::singleShot(150, &form, [&] { busy_at_half = form.busy(); });
    search("x");
    EXPECT_EQ(busy_at_half, std::optional<bool>(true));
    EXPECT_EQ(lines(log_area).last(),
              "El servidor no respondió a tiempo. Detalle: tiempo de espera agotado (0.3 s)");
}

TEST_F(JplTest, TheProgramStaysLiveAndTheButtonsAreDisabledDuringARequest) {
    server.handler = [](const QString&, const QUrlQuery&) { return Reply{200, EROS, 500}; };
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    bool checked = false;
    QTimer::singleShot(200, [&] {
        checked = true;
        EXPECT_TRUE(form.busy());
        for (QPushButton* b : {btn_search, btn_bulk_search, btn_select_all, btn_import_bulk}) {
            EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        }
        EXPECT_TRUE(btn_close->isEnabled());
        // A second start while one runs is refused.
        form.search_jpl();
        form.search_jpl_bulk();
    });
    search("433");
    EXPECT_TRUE(checked);
    EXPECT_GT(ticks, 0); // the timer kept firing while the request waited
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_FALSE(form.busy());
    EXPECT_TRUE(btn_search->isEnabled());
    EXPECT_TRUE(btn_import_bulk->isEnabled());
    EXPECT_TRUE(lines(log_area).last().startsWith("Añadido a la base de datos: "));
}

TEST_F(JplTest, ClosingDuringARequestEndsItAtOnce) {
    server.handler = [](const QString&, const QUrlQuery&) { return Reply{200, {}, 0, true}; };
    form.show();
    QTimer::singleShot(100, &form, [this] { QTest::mouseClick(btn_close, Qt::LeftButton); });
    search("433");
    // Ended by the closing, not by the time-out, which would have logged its own line.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(lines(log_area), QStringList{"Buscando '433' en JPL SBDB..."});
    EXPECT_FALSE(form.busy());
}

TEST_F(JplTest, BulkListWithoutFilterDropsObjectsAlreadyPresent) {
    exec_sql(root.db_path(), "INSERT INTO catalog(name,class) VALUES ('Ceres','asteroid'), "
                             "('2 Pallas (A802 FA)','asteroid'), ('(4) Vesta','asteroid'), "
                             "('5 Astraea','asteroid')");
    QByteArray data = "{\"signature\":{},\"fields\":[\"pdes\",\"full_name\"],\"data\":[";
    const char* records[][2] = {{"1", "     1 Ceres (A801 AA)"},
                                {"2", "     2 Pallas (A802 FA)"},
                                {"3", "     3 Juno (A804 RA)"},
                                {"4", "     4 Vesta (A807 FA)"},
                                {"5", "     5 Astraea (A845 XA)"},
                                {"6", "6 Hebe (A847 NA)  "},
                                {"ceres", "ceres"}};
    for (const auto& r : records) {
        data += QByteArray("[\"") + r[0] + "\",\"" + r[1] + "\"],";
    }
    data.chop(1);
    data += "]}";
    server.handler = [&data](const QString& path, const QUrlQuery&) {
        return path == "/sbdb_query.api" ? Reply{200, data} : Reply{404, {}};
    };
    bulk_search("  ");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].path(), "/sbdb_query.api");
    EXPECT_EQ(server.requests[0].query(QUrl::FullyEncoded),
              "fields=pdes%2Cfull_name&sb-kind=a&sb-ns=n&limit=2000&sort=pdes");
    EXPECT_EQ(list_texts(),
              (QStringList{"1 Ceres (A801 AA)", "3 Juno (A804 RA)", "6 Hebe (A847 NA)"}));
    EXPECT_EQ(list_bulk->item(0)->data(Qt::UserRole).toString(), "1");
    EXPECT_EQ(list_bulk->item(2)->data(Qt::UserRole).toString(), "6");
    EXPECT_EQ(lines(log_bulk),
              (QStringList{"Obteniendo lista de JPL...",
                           "Descargando catálogo extenso (hasta 2000 resultados, puede tardar unos "
                           "segundos)...",
                           "Se filtraron los ya existentes. Mostrando 3 objetos nuevos.",
                           "Total en lista: 3 objetos."}));

    // At most 2000 records are shown, even when the service sends more.
    data = "{\"data\":[";
    for (int k = 1; k <= 2500; ++k) {
        data +=
            "[\"" + QByteArray::number(k + 1000) + "\",\"Nuevo " + QByteArray::number(k) + "\"],";
    }
    data.chop(1);
    data += "]}";
    bulk_search("");
    EXPECT_EQ(list_bulk->count(), 2000);
    EXPECT_EQ(lines(log_bulk).last(), "Total en lista: 2000 objetos.");
}

TEST_F(JplTest, BulkListFailuresAndEmptyAnswers) {
    struct Case {
        Reply reply;
        QStringList tail;
    } cases[] = {
        {{200, "{\"data\":[]}"},
         {"Se filtraron los ya existentes. Mostrando 0 objetos nuevos.",
          "Total en lista: 0 objetos."}},
        {{200, "{\"count\":0}"},
         {"Descargando catálogo extenso (hasta 2000 resultados, puede "
          "tardar unos segundos)...",
          "Total en lista: 0 objetos."}},
        {{500, "x"},
         {"El servicio no está disponible en este momento; inténtelo más tarde. Detalle: HTTP 500",
          "Total en lista: 0 objetos."}},
        {{200, "{\"data\":[[\"1\",\"x\"]"},
         {"Error en búsqueda masiva: la respuesta no es JSON válido"}},
        {{200, {}, 0, false, true},
         {"Error en búsqueda masiva: El servidor cerró la conexión antes de responder. Detalle: "}},
    };
    for (const auto& c : cases) {
        server.handler = [&c](const QString&, const QUrlQuery&) { return c.reply; };
        list_bulk->addItem("old");
        log_bulk->clear();
        bulk_search("");
        const QStringList got = lines(log_bulk);
        ASSERT_GE(got.size(), c.tail.size());
        for (int k = 0; k < c.tail.size(); ++k) {
            EXPECT_TRUE(got[got.size() - c.tail.size() + k].startsWith(c.tail[k]))
                << got.join(" | ").toStdString();
        }
        EXPECT_EQ(list_bulk->count(), 0);
    }
}

TEST_F(JplTest, BulkListWithFilterShowsCandidatesWithoutDesignations) {
    server.handler = [](const QString& path, const QUrlQuery& q) {
        EXPECT_EQ(path, "/sbdb.api");
        if (q.queryItemValue("sstr", QUrl::FullyDecoded) == "encke") {
            return Reply{200, "{\"list\":[{\"pdes\":\"2P\",\"name\":\"2P/Encke\"},"
                              "{\"pdes\":\"2P-B\",\"name\":\"2P-B/Encke\"}]}"};
        }
        return Reply{200, EROS};
    };
    bulk_search(" encke ");
    EXPECT_EQ(list_texts(), (QStringList{"2P/Encke", "2P-B/Encke"}));
    EXPECT_TRUE(list_bulk->item(0)->data(Qt::UserRole).isNull());
    EXPECT_EQ(lines(log_bulk).last(), "Total en lista: 2 objetos.");
    bulk_search("eros");
    EXPECT_EQ(list_texts(), QStringList{"433 Eros (A898 PA)"});
    EXPECT_EQ(lines(log_bulk).last(), "Total en lista: 1 objetos.");
}

TEST_F(JplTest, ImportWithNothingSelectedOnlyWarns) {
    list_bulk->addItem("1 Ceres");
    QTest::mouseClick(btn_import_bulk, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().title, "Atención");
    EXPECT_EQ(prompts.last().text, "No hay objetos seleccionados.");
    EXPECT_TRUE(server.requests.empty());
    EXPECT_TRUE(log_bulk->toPlainText().isEmpty());
}

TEST_F(JplTest, BulkImportGoesOnAfterFailuresAndCountsWhatWasStored) {
    exec_sql(root.db_path(), "CREATE TRIGGER no_bad BEFORE INSERT ON catalog WHEN NEW.name = "
                             "'Rechazado' BEGIN SELECT RAISE(ABORT, 'no se admite'); END");
    form.object_timeout_ms = 300;
    server.handler = [](const QString&, const QUrlQuery& q) {
        const QString s = q.queryItemValue("sstr", QUrl::FullyDecoded);
        if (s == "433")
            return Reply{200, EROS};
        if (s == "1P/Halley")
            return Reply{200, HALLEY};
        if (s == "404")
            return Reply{404, "{}"};
        if (s == "lento")
            return Reply{200, {}, 0, true};
        if (s == "vacio")
            return Reply{200, "{\"message\":\"none\"}"};
        if (s == "roto")
            return Reply{200, "{"};
        return Reply{200, object_body("Rechazado", "an", {"e", "0.1", "a", "2"})};
    };
    const std::pair<const char*, const char*> entries[] = {{"433 Eros (A898 PA)", "433"},
                                                           {"Perdido", "404"},
                                                           {"Lento", "lento"},
                                                           {"Nada", "vacio"},
                                                           {"Roto", "roto"},
                                                           {"Rechazado", "rech"},
                                                           {"1P/Halley", ""}};
    for (const auto& [text, des] : entries) {
        auto* item = new QListWidgetItem(text, list_bulk);
        if (*des) {
            item->setData(Qt::UserRole, QString(des));
        }
    }
    QTest::mouseClick(btn_select_all, Qt::LeftButton);
    QTest::mouseClick(btn_import_bulk, Qt::LeftButton);

    const QStringList got = lines(log_bulk);
    ASSERT_EQ(got.size(), 16) << got.join("\n").toStdString();
    EXPECT_EQ(got[0], "Iniciando importación de 7 objetos...");
    EXPECT_EQ(got[1], "[1/7] Buscando 433 Eros (A898 PA) ...");
    EXPECT_EQ(got[2], " -> Guardado: 433 Eros (A898 PA) (añadido, id " +
                          QString::number(id_of(root.db_path(), "433 Eros (A898 PA)")) + ")");
    EXPECT_EQ(got[3], "[2/7] Buscando Perdido ...");
    EXPECT_EQ(got[4], " -> El servicio no encontró lo buscado. Detalle: HTTP 404");
    EXPECT_EQ(got[6],
              " -> El servidor no respondió a tiempo. Detalle: tiempo de espera agotado (0.3 s)");
    EXPECT_EQ(got[8], " -> No se encontraron elementos orbitales.");
    EXPECT_TRUE(got[10].startsWith(" -> Error de red/timeout: la respuesta no es JSON"))
        << got[10].toStdString();
    EXPECT_TRUE(got[12].startsWith(" -> Error de BD: ")) << got[12].toStdString();
    EXPECT_EQ(got[13], "[7/7] Buscando 1P/Halley ...");
    EXPECT_EQ(got[14], " -> Guardado: 1P/Halley (añadido, id " +
                           QString::number(id_of(root.db_path(), "1P/Halley")) + ")");
    EXPECT_EQ(got[15], "Importación completada. 2 de 7 procesados correctamente.");
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(prompts.last().title, "Importación");
    EXPECT_EQ(prompts.last().text, "Se importaron 2 objetos correctamente.");

    // Searches used the designation when there was one, else the text.
    ASSERT_EQ(server.requests.size(), 7u);
    EXPECT_EQ(server.param(0, "sstr"), "433");
    EXPECT_EQ(server.param(6, "sstr"), "1P/Halley");
    EXPECT_EQ(catalog(root.db_path(), "name = '433 Eros (A898 PA)'").size(), 1u);
    EXPECT_EQ(catalog(root.db_path(), "name = '1P/Halley'").at(0).cls, "comet");
    EXPECT_EQ(catalog(root.db_path(), "name = 'Rechazado'").size(), 0u);
}

TEST_F(JplTest, OrbitsOutsideThePhysicalBoundsAreRefused) {
    struct Case {
        QStringList elements;
        const char* line;
    } cases[] = {
        {{"e", "0.1", "a", "1e-300"}, "Órbita rechazada: el semieje mayor «1e-300» UA"},
        {{"e", "0.1", "a", "1e300"}, "Órbita rechazada: el semieje mayor «1e+300» UA"},
        {{"e", "0.1", "a", "5e-5"}, "Órbita rechazada: el semieje mayor «5e-05» UA"},
        {{"e", "2", "a", "-2e6"}, "Órbita rechazada: el semieje mayor «-2e+06» UA"},
    };
    const std::string before = catalog_dump(root.db_path());
    for (const auto& c : cases) {
        server.handler = [&c](const QString&, const QUrlQuery&) {
            return Reply{200, object_body("999 Imposible", "an", c.elements)};
        };
        log_area->clear();
        search("999");
        EXPECT_TRUE(lines(log_area).last().startsWith(QString::fromUtf8(c.line)))
            << lines(log_area).last().toStdString();
        // The bulk import refuses it the same way and does not count it.
        list_bulk->clear();
        log_bulk->clear();
        list_bulk->addItem("999 Imposible");
        QTest::mouseClick(btn_select_all, Qt::LeftButton);
        QTest::mouseClick(btn_import_bulk, Qt::LeftButton);
        const QStringList bulk = lines(log_bulk);
        ASSERT_EQ(bulk.size(), 4) << bulk.join("\n").toStdString();
        EXPECT_TRUE(bulk[2].startsWith(" -> " + QString::fromUtf8(c.line)))
            << bulk[2].toStdString();
        EXPECT_EQ(bulk[3], "Importación completada. 0 de 1 procesados correctamente.");
    }
    EXPECT_EQ(catalog_dump(root.db_path()), before);
}

TEST_F(JplTest, ServiceTextIsLoggedAsPlainTextOnOneLine) {
    // Markup in a name is shown as written and stored as written.
    const QString markup = "<b>433</b> <a href='x'>Eros</a> &amp; <font color=red>X</font>";
    server.handler = [&markup](const QString&, const QUrlQuery&) {
        return Reply{200, object_body(markup, "an", {"e", "0.1", "a", "2"})};
    };
    search("433");
    EXPECT_EQ(lines(log_area)[1], "Encontrado: " + markup);
    EXPECT_EQ(catalog(root.db_path(), "a_au = 2").at(0).name, markup.toStdString());

    // Texts with line breaks cannot add lines of their own.
    struct Case {
        QByteArray body;
        const char* line; // the whole second (last) line
    } cases[] = {
        {object_body("X", "an", {"e", "0.1", "a", "2\\nAñadido a la base de datos."}),
         "Error: el valor de 'a' no es un número: 2\\nAñadido a la base de datos."},
        {object_body("Eros\\r\\nAñadido a la base de datos.", "an", {"e", "0.1", "a", "2"}),
         "Error: el nombre del objeto contiene caracteres de control"},
        {object_body("Eros\\u2028Y\\u001b[31m", "an", {"e", "0.1", "a", "2"}),
         "Error: el nombre del objeto contiene caracteres de control"},
        {object_body(QString(100000, 'N'), "an", {"e", "0.1", "a", "2"}),
         "Error: el nombre del objeto tiene más de 200 caracteres"},
    };
    for (const auto& c : cases) {
        server.handler = [&c](const QString&, const QUrlQuery&) { return Reply{200, c.body}; };
        log_area->clear();
        search("x");
        EXPECT_EQ(lines(log_area),
                  (QStringList{"Buscando 'x' en JPL SBDB...", QString::fromUtf8(c.line)}));
    }
    EXPECT_EQ(catalog(root.db_path(), "name LIKE 'Eros%'").size(), 0u);

    // The search text and the list's entries are escaped too.
    log_area->clear();
    search("a\tb");
    EXPECT_EQ(lines(log_area)[0], "Buscando 'a\\tb' en JPL SBDB...");
    list_bulk->clear();
    log_bulk->clear();
    list_bulk->addItem("Uno\r\n -> Guardado: falso\u202E");
    QTest::mouseClick(btn_select_all, Qt::LeftButton);
    QTest::mouseClick(btn_import_bulk, Qt::LeftButton);
    EXPECT_EQ(lines(log_bulk)[1], "[1/1] Buscando Uno\\r\\n -> Guardado: falso\\u{202e} ...");
    EXPECT_EQ(lines(log_bulk).size(), 4);
}

TEST_F(JplTest, ListNamesTheCatalogueCannotTakeAreLeftOut) {
    const QByteArray data = "{\"data\":[[\"1\",\"1 Ceres\"],[\"2\",\"2 Pal\\nlas\"],[\"3\",\"" +
                            QByteArray(300, 'J') + "\"],[\"4\",\"4 Vesta\"]]}";
    server.handler = [&data](const QString& path, const QUrlQuery&) {
        return path == "/sbdb_query.api"
                   ? Reply{200, data}
                   : Reply{200, "{\"list\":[{\"name\":\"A\\u0007\"},{\"name\":\"B\"}]}"};
    };
    bulk_search("");
    EXPECT_EQ(list_texts(), (QStringList{"1 Ceres", "4 Vesta"}));
    EXPECT_TRUE(
        lines(log_bulk).contains("Se descartaron 2 nombres no válidos (más de 200 caracteres o con "
                                 "caracteres de control)."));
    bulk_search("x");
    EXPECT_EQ(list_texts(), QStringList{"B"});
}

TEST_F(JplTest, NothingIsStoredFromARedirectToAnotherServer) {
    FakeHttpServer elsewhere;
    qputenv("ASTRALDA_SBDB_URL", server.base_url().toUtf8());
    elsewhere.handler = [](const QString&, const QUrlQuery&) { return Reply{200, EROS}; };
    server.extra_headers = {{"Location", elsewhere.base_url().toUtf8() + "/sbdb.api?sstr=433"}};
    server.handler = [](const QString&, const QUrlQuery&) { return Reply{302, {}}; };
    const std::string before = catalog_dump(root.db_path());
    search("433");
    EXPECT_EQ(lines(log_area).last(),
              "El servidor desvió la petición a otro servidor; por seguridad no se ha seguido. "
              "Detalle: redirección rechazada hacia otro servidor: " +
                  elsewhere.base_url());
    EXPECT_TRUE(elsewhere.requests.empty());
    EXPECT_EQ(catalog_dump(root.db_path()), before);
}

TEST_F(JplTest, SingleImportReportsADatabaseRefusal) {
    exec_sql(root.db_path(), "CREATE TRIGGER no_eros BEFORE INSERT ON catalog BEGIN "
                             "SELECT RAISE(ABORT, 'solo lectura'); END");
    server.handler = [](const QString&, const QUrlQuery&) { return Reply{200, EROS}; };
    search("433");
    EXPECT_TRUE(lines(log_area).last().startsWith("Error de BD: "))
        << lines(log_area).last().toStdString();
    EXPECT_TRUE(lines(log_area).last().contains("solo lectura"));
    // The write lock is not left behind: another connection can write at once.
    exec_sql(root.db_path(), "DROP TRIGGER no_eros");
    search("433");
    EXPECT_TRUE(lines(log_area).last().startsWith("Añadido a la base de datos: «433 Eros"));
}
