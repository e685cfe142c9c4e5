// "Esta Noche": the window fills from a seeded database, follows its place, date and zone, sorts
// by the time itself with empty cells last, keeps the observing list between runs, refuses
// unknown names, and leads to the log: the wizard prefilled, the first observation stored with
// where its object stood.

#include "common/clock.hpp"
#include "database/database.hpp"
#include "events/annual_events.hpp"
#include "forms/new_session_wizard.hpp"
#include "forms/search_form.hpp"
#include "forms/sky_map_form.hpp"
#include "forms/tonight_form.hpp"
#include "observations/observing_list.hpp"
#include "planner/magnitudes.hpp"
#include "planner/sky.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QAbstractButton>
#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>

namespace {

using Column = TonightForm::Column;

QTableView* table_of(TonightForm& form) {
    return require<QTableView>(form, "table");
}

QString cell(TonightForm& form, int row, int column) {
    QAbstractItemModel* m = table_of(form)->model();
    return m->index(row, column).data().toString();
}

int row_count(TonightForm& form) {
    return table_of(form)->model()->rowCount();
}

int row_of(TonightForm& form, const QString& name) {
    for (int r = 0; r < row_count(form); ++r) {
        if (cell(form, r, Column::col_name) == name) {
            return r;
        }
    }
    return -1;
}

// "DD HH:MM" (day of the month, local time) as minutes after midnight; -1 for any other text.
int minutes_of(const QString& text) {
    static const QRegularExpression hhmm(
        QStringLiteral("^(0[1-9]|[12][0-9]|3[01]) ([01][0-9]|2[0-3]):([0-5][0-9])$"));
    const auto m = hhmm.match(text);
    return m.hasMatch() ? m.captured(2).toInt() * 60 + m.captured(3).toInt() : -1;
}

// The day of the month of a "DD HH:MM" text; -1 for any other text.
int day_of(const QString& text) {
    return minutes_of(text) >= 0 ? text.left(2).toInt() : -1;
}

void choose(TonightForm& form, const QString& place, QDate date, const QString& zone) {
    auto* cb_place = require<QComboBox>(form, "cb_place");
    auto* cb_zone = require<QComboBox>(form, "cb_zone");
    ASSERT_GE(cb_place->findText(place), 0) << place.toStdString();
    ASSERT_GE(cb_zone->findText(zone), 0) << zone.toStdString();
    cb_place->setCurrentIndex(cb_place->findText(place));
    require<QDateEdit>(form, "date_edit")->setDate(date);
    cb_zone->setCurrentIndex(cb_zone->findText(zone));
}

// Altitude and azimuth of a J2000 direction from the mean sidereal time (Meeus, Astronomical
// Algorithms, eq. 12.4 and 13.5-13.6), with no precession, nutation or refraction: good to about
// half a degree over a few decades, a check made apart from the program's own path.
std::pair<double, double> rough_alt_az(double ra_hours, double dec_deg, double lat_deg,
                                       double lon_deg, double jd) {
    const double d = jd - 2451545.0;
    const double gmst_deg = std::fmod(280.46061837 + 360.98564736629 * d, 360.0);
    const double rad = std::numbers::pi / 180.0;
    const double h = (gmst_deg + lon_deg - ra_hours * 15.0) * rad;
    const double dec = dec_deg * rad;
    const double lat = lat_deg * rad;
    const double alt =
        std::asin(std::sin(lat) * std::sin(dec) + std::cos(lat) * std::cos(dec) * std::cos(h));
    // Azimuth from the north through the east.
    const double az =
        std::atan2(-std::cos(dec) * std::sin(h),
                   std::sin(dec) * std::cos(lat) - std::cos(dec) * std::sin(lat) * std::cos(h));
    double az_deg = az / rad;
    if (az_deg < 0) {
        az_deg += 360.0;
    }
    return {alt / rad, az_deg};
}

// Looks at the wizard instead of running it, and finishes it when asked to.
class InspectingTonightForm : public TonightForm {
public:
    using TonightForm::TonightForm;
    bool finish = false;
    struct Seen {
        QString name, place, date, object, category;
    };
    std::optional<Seen> seen;

protected:
    int run_modal(QDialog& dialog) override {
        auto* wizard = dynamic_cast<NewSessionWizard*>(&dialog);
        if (wizard == nullptr) {
            ADD_FAILURE() << "expected the new-session wizard";
            return QDialog::Rejected;
        }
        wizard->show();
        seen = Seen{require<QLineEdit>(*wizard, "txt_name")->text(),
                    require<QComboBox>(*wizard, "cb_loc")->currentText(),
                    require<QLineEdit>(*wizard, "txt_date")->text(),
                    require<QLineEdit>(*wizard, "txt_obj")->text(),
                    require<QComboBox>(*wizard, "cb_cat")->currentText()};
        if (finish) {
            QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
            QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
        }
        wizard->close();
        return wizard->result();
    }
};

class TonightFormTest : public testing::Test {
protected:
    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    QString db = QString::fromStdString(root.db_path());
};

TEST_F(TonightFormTest, FillsTheNightFromTheDatabase) {
    TonightForm form(db);
    EXPECT_EQ(form.windowTitle(), "Esta Noche");
    // The current observer's place, not the first by name (Barcelona).
    EXPECT_EQ(require<QComboBox>(form, "cb_place")->currentText(), "Madrid");
    // A seed place stored without its accent is listed by its Spanish name.
    EXPECT_GE(require<QComboBox>(form, "cb_place")->findText("Málaga"), 0);
    EXPECT_EQ(require<QComboBox>(form, "cb_place")->findText("Malaga"), -1);
    choose(form, "Madrid", QDate(2026, 12, 16), "Europe/Madrid");
    EXPECT_EQ(prompts.shown.size(), 0u);

    // The Sun, the Moon and every planet of the seed, Earth aside.
    // By their Spanish names.
    for (const char* name : {"Sol", "Luna", "Mercurio", "Venus", "Marte", "Júpiter", "Saturno",
                             "Urano", "Neptuno", "Plutón"}) {
        EXPECT_GE(row_of(form, name), 0) << name;
    }
    EXPECT_EQ(row_of(form, "Tierra"), -1);

    // In December Madrid's Sun sets a little before 18:00 and rises a little before 08:45 on
    // the Spanish clock: an hour off would be a time shown in UTC.
    const int sun = row_of(form, "Sol");
    const int set = minutes_of(cell(form, sun, Column::col_set));
    const int rise = minutes_of(cell(form, sun, Column::col_rise));
    EXPECT_GT(set, 17 * 60 + 30);
    EXPECT_LT(set, 18 * 60);
    EXPECT_GT(rise, 8 * 60 + 15);
    EXPECT_LT(rise, 8 * 60 + 45);
    for (int column : {Column::col_rise_az, Column::col_transit_alt, Column::col_set_az}) {
        EXPECT_TRUE(cell(form, sun, column).contains(QRegularExpression("^-?[0-9]+\\.[0-9]°$")))
            << cell(form, sun, column).toStdString();
    }
    // The summary names every value, with the table's sunset, "." decimals and DD HH:MM whatever
    // the locale.
    const QString summary = require<QLabel>(form, "lbl_summary")->text();
    const QString sunset = QStringLiteral("Puesta del Sol ") + cell(form, sun, Column::col_set);
    for (const QString& part :
         {sunset, QStringLiteral("Fin del crepúsculo astronómico "),
          QStringLiteral("Salida de la Luna "), QStringLiteral("Puesta de la Luna "),
          QStringLiteral("Luna iluminada "), QStringLiteral("Horas oscuras ")}) {
        EXPECT_TRUE(summary.contains(part)) << summary.toStdString();
    }
    EXPECT_FALSE(summary.contains(QRegularExpression("[0-9],[0-9]"))) << summary.toStdString();
    // Magnitudes as the dark window opens, with "." decimals: Jupiter's from its law, Sirius's
    // from the catalogue once listed; none for the Sun.
    EXPECT_EQ(cell(form, sun, Column::col_mag), "");
    const planner::Sky sky(root.db_path());
    const planner::TargetMagnitudes mags(root.db_path());
    const auto jupiter =
        mags.of(sky.ephemeris(), events::body_target("Jupiter"), form.session_start_jd());
    ASSERT_TRUE(jupiter.has_value());
    EXPECT_EQ(cell(form, row_of(form, "Júpiter"), Column::col_mag),
              QString::number(*jupiter, 'f', 1));
    ASSERT_TRUE(form.add_by_name("Sirius"));
    EXPECT_EQ(cell(form, row_of(form, "Sirius (HR 2491)"), Column::col_mag), "-1.4");
}

TEST_F(TonightFormTest, PlaceDateAndZoneEachRefreshTheTable) {
    TonightForm form(db);
    choose(form, "Madrid", QDate(2026, 12, 16), "Europe/Madrid");
    auto sunset = [&] { return minutes_of(cell(form, row_of(form, "Sol"), Column::col_set)); };
    const int madrid = sunset();
    ASSERT_GE(madrid, 0);

    // Each change is (what to change, how the Sun's set moves against Madrid in December).
    struct Case {
        const char* what;
        std::function<void()> change;
        int min_shift, max_shift;
    } cases[] = {
        // Barcelona lies 5.9 degrees east: its Sun sets about 23 minutes sooner.
        {"place", [&] { choose(form, "Barcelona", QDate(2026, 12, 16), "Europe/Madrid"); }, -27,
         -19},
        // By 19 February the evening is an hour longer.
        {"date", [&] { choose(form, "Madrid", QDate(2027, 2, 19), "Europe/Madrid"); }, 50, 75},
        // The same date typed over the whole field, year included.
        {"date typed over a selection",
         [&] {
             auto* date_edit = require<QDateEdit>(form, "date_edit");
             date_edit->setFocus();
             QTest::keyClick(date_edit, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(date_edit, "2027-02-19");
             EXPECT_EQ(date_edit->date(), QDate(2027, 2, 19));
         },
         50, 75},
        // The same instant, an hour earlier on the clock in UTC.
        {"zone", [&] { choose(form, "Madrid", QDate(2026, 12, 16), "UTC"); }, -60, -60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        choose(form, "Madrid", QDate(2026, 12, 16), "Europe/Madrid");
        ASSERT_EQ(sunset(), madrid);
        c.change();
        const int shift = sunset() - madrid;
        EXPECT_GE(shift, c.min_shift);
        EXPECT_LE(shift, c.max_shift);
    }
    // In summer the zone's daylight saving is two hours from UTC.
    choose(form, "Madrid", QDate(2027, 7, 1), "UTC");
    const int utc = sunset();
    choose(form, "Madrid", QDate(2027, 7, 1), "Europe/Madrid");
    EXPECT_EQ(sunset() - utc, 120);
}

TEST_F(TonightFormTest, SortingFollowsTheInstantsWithEmptyCellsLast) {
    TonightForm form(db);
    // Dubhe never sets from Madrid: its rise and set are empty. On 7 December 2026 the Moon
    // passes the meridian just before the night's start (11:47) and again just after its end
    // (12:37 the next day): its transit is empty. The listed stars pass on both sides of
    // midnight.
    for (const char* name : {"Dubhe", "Sirius", "Vega", "Regulus", "Spica"}) {
        ASSERT_TRUE(form.add_by_name(name)) << name;
    }
    choose(form, "Madrid", QDate(2026, 12, 7), "Europe/Madrid");
    ASSERT_EQ(cell(form, row_of(form, "Dubhe (HR 4301)"), Column::col_rise), "circumpolar");
    ASSERT_EQ(cell(form, row_of(form, "Luna"), Column::col_transit), "");

    // Minutes since the night's start (noon on the zone's clock): the order of the night, across
    // midnight.
    auto night_minutes = [](int clock) { return (clock - 12 * 60 + 1440) % 1440; };
    QTableView* view = table_of(form);
    for (int column : {Column::col_rise, Column::col_transit, Column::col_set}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(testing::Message() << "column " << column << " order " << order);
            view->sortByColumn(column, order);
            bool seen_empty = false;
            int previous = -1;
            int times = 0;
            for (int r = 0; r < row_count(form); ++r) {
                const int clock = minutes_of(cell(form, r, column));
                if (clock < 0) {
                    seen_empty = true;
                    continue;
                }
                EXPECT_FALSE(seen_empty) << "a time after an empty cell at row " << r;
                const int m = night_minutes(clock);
                if (previous >= 0) {
                    EXPECT_TRUE(order == Qt::AscendingOrder ? m >= previous : m <= previous)
                        << cell(form, r, Column::col_name).toStdString();
                }
                previous = m;
                ++times;
            }
            EXPECT_GT(times, 5);
            EXPECT_TRUE(seen_empty);
        }
    }
}

TEST_F(TonightFormTest, TheListIsKeptAcrossRunsAndUnknownNamesAreRefused) {
    {
        TonightForm form(db);
        auto* field = require<QLineEdit>(form, "txt_object");
        // Nothing typed: the button says what it needs.
        field->setText("   ");
        QTest::mouseClick(require<QPushButton>(form, "btn_add"), Qt::LeftButton);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.last().kind, "information");
        EXPECT_TRUE(prompts.last().text.startsWith("Escriba el nombre"));
        prompts.clear();
        field->setText("  vega ");
        QTest::mouseClick(require<QPushButton>(form, "btn_add"), Qt::LeftButton);
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_TRUE(form.add_by_name("Marte")); // a planet is listed too
        EXPECT_TRUE(form.add_by_name("Vega"));  // already there: once only
        EXPECT_EQ(prompts.shown.size(), 0u);

        field->setText("Planeta X");
        QTest::mouseClick(require<QPushButton>(form, "btn_add"), Qt::LeftButton);
        EXPECT_EQ(field->text(), "Planeta X"); // kept, to be corrected
        ASSERT_EQ(prompts.count("warning"), 1);
        EXPECT_EQ(prompts.last().title, "Atención");
        EXPECT_TRUE(prompts.last().text.contains("Planeta X"));
    }
    {
        TonightForm form(db);
        const int vega = row_of(form, "Vega (HR 7001)");
        ASSERT_GE(vega, 0);
        // The listed planet is its own one row, not a second one.
        int marte_rows = 0;
        for (int r = 0; r < row_count(form); ++r) {
            marte_rows += cell(form, r, Column::col_name) == "Marte" ? 1 : 0;
        }
        EXPECT_EQ(marte_rows, 1);
        const auto entries = observations::ObservingList(root.db_path()).entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].name, "Vega (HR 7001)");
        EXPECT_EQ(entries[1].name, "Marte");

        // Removing: the Sun stays whatever is selected; Vega goes.
        table_of(form)->selectRow(row_of(form, "Sol"));
        QTest::mouseClick(require<QPushButton>(form, "btn_remove"), Qt::LeftButton);
        EXPECT_GE(row_of(form, "Sol"), 0);
        table_of(form)->selectRow(row_of(form, "Vega (HR 7001)"));
        QTest::mouseClick(require<QPushButton>(form, "btn_remove"), Qt::LeftButton);
        EXPECT_EQ(row_of(form, "Vega (HR 7001)"), -1);
    }
    TonightForm reopened(db);
    EXPECT_EQ(row_of(reopened, "Vega (HR 7001)"), -1);
    EXPECT_EQ(observations::ObservingList(root.db_path()).entries().size(), 1u);
}

TEST_F(TonightFormTest, TheDefaultNightIsTheOneInProgressBeforeNoon) {
    const QTimeZone here = QTimeZone::systemTimeZone();
    const struct {
        QDateTime now;
        QDate night;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 18), QTime(2, 30), here), QDate(2026, 12, 17)},
        {QDateTime(QDate(2026, 12, 18), QTime(11, 59), here), QDate(2026, 12, 17)},
        {QDateTime(QDate(2026, 12, 18), QTime(12, 0), here), QDate(2026, 12, 18)},
        {QDateTime(QDate(2026, 12, 18), QTime(23, 10), here), QDate(2026, 12, 18)},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 40), here), QDate(2026, 12, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        set_fixed_now(c.now);
        TonightForm form(db);
        EXPECT_EQ(require<QDateEdit>(form, "date_edit")->date(), c.night);
    }
    set_fixed_now(QDateTime());
}

TEST_F(TonightFormTest, TheSearchAndTheSkyMapAddToTheList) {
    {
        TonightForm form(db);
        auto search = form.new_search_form();
        auto* results = require<QListWidget>(*search, "list_results");
        const auto found = results->findItems("Júpiter", Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty());
        results->setCurrentItem(found.first());
        QTest::mouseClick(require<QPushButton>(*search, "btn_select"), Qt::LeftButton);
    }
    sim::SolarSystem model = store::load_model(root.db_path());
    SkyMapForm map(model);
    auto* add = require<QPushButton>(map, "btn_add_tonight");
    QTest::mouseClick(add, Qt::LeftButton); // nothing picked yet
    ASSERT_EQ(prompts.count("warning"), 1);
    map.show_object_info({{"name", "Sirius (HR 2491)"},
                          {"type", "Estrella"},
                          {"ra", 6.75},
                          {"dec", -16.71},
                          {"mag", -1.44}});
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(prompts.count("information"), 2);
    EXPECT_TRUE(prompts.last().text.contains("ya está"));

    const auto entries = observations::ObservingList(root.db_path()).entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Jupiter");
    EXPECT_EQ(entries[1].name, "Sirius (HR 2491)");
    TonightForm form(db);
    EXPECT_GE(row_of(form, "Sirius (HR 2491)"), 0);
}

TEST_F(TonightFormTest, StartingASessionPrefillsTheWizardAndStoresWhereTheObjectStood) {
    InspectingTonightForm form(db);
    ASSERT_TRUE(form.add_by_name("Vega"));
    // In UTC, the summary's end of twilight is the session's date to the minute.
    choose(form, "Madrid", QDate(2026, 12, 16), "UTC");
    const QString summary = require<QLabel>(form, "lbl_summary")->text();
    const auto dusk =
        QRegularExpression("Fin del crepúsculo astronómico 16 ([0-9:]{5})").match(summary);
    ASSERT_TRUE(dusk.hasMatch()) << summary.toStdString();
    form.finish = true;
    QTest::mouseClick(require<QPushButton>(form, "btn_start_session"), Qt::LeftButton);
    ASSERT_TRUE(form.seen.has_value());
    EXPECT_EQ(form.seen->name, "Sesión 2026-12-16");
    EXPECT_EQ(form.seen->place, "Madrid");
    EXPECT_EQ(form.seen->object, "Vega (HR 7001)");
    EXPECT_EQ(form.seen->category, "Estrella");
    EXPECT_TRUE(form.seen->date.startsWith("2026-12-16 " + dusk.captured(1) + ":"))
        << form.seen->date.toStdString();

    SQLite::Database conn = db::open_database(root.db_path(), SQLite::OPEN_READONLY);
    SQLite::Statement q(conn, "SELECT o.jd, o.altitude_deg, o.azimuth_deg, b.object_name FROM "
                              "obs_observations o JOIN obs_objects b ON b.id = o.object_id");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(3).getString(), "Vega (HR 7001)");
    ASSERT_FALSE(q.getColumn(1).isNull());
    ASSERT_FALSE(q.getColumn(2).isNull());
    const auto [alt, az] = rough_alt_az(18.61, 38.78, 40.4168, -3.7038, q.getColumn(0).getDouble());
    EXPECT_NEAR(q.getColumn(1).getDouble(), alt, 1.0);
    EXPECT_NEAR(q.getColumn(2).getDouble(), az, 1.0);
    EXPECT_FALSE(q.executeStep());
}

TEST_F(TonightFormTest, AnUnknownFirstObjectIsStoredWithoutAPosition) {
    NewSessionWizard wizard(db);
    wizard.prefill({"", std::nullopt, "2026-12-16 20:00:00", "Nave nodriza", "Planeta", "",
                    std::nullopt, std::nullopt});
    wizard.set_sky(std::make_shared<planner::Sky>(root.db_path()));
    wizard.show();
    QTest::mouseClick(wizard.button(QWizard::NextButton), Qt::LeftButton);
    QTest::mouseClick(wizard.button(QWizard::FinishButton), Qt::LeftButton);
    SQLite::Database conn = db::open_database(root.db_path(), SQLite::OPEN_READONLY);
    SQLite::Statement q(conn, "SELECT altitude_deg IS NULL, azimuth_deg IS NULL FROM "
                              "obs_observations");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getInt(), 1);
    EXPECT_EQ(q.getColumn(1).getInt(), 1);
}

} // namespace

// A stored place outside the bounds is listed, and choosing it says why instead of computing:
// as the current place it used to freeze the window as it opened (an offset of 1e15 hours).
TEST_F(TonightFormTest, AHostilePlaceIsRefusedByNameInsteadOfComputed) {
    {
        SQLite::Database d(root.db_path(), SQLite::OPEN_READWRITE);
        d.exec("INSERT INTO observer_locations(name, country, lat, lon, tz) VALUES "
               "('T', 'X', 40, -3, 1e15), ('Lejos', 'X', 40, 1e300, 1), "
               "('Sin latitud', 'X', NULL, -3, 1), ('Polo', 'X', 1000, -3, 1)");
        d.exec("UPDATE observer_current SET name = 'T'");
    }
    TonightForm form(db);
    auto* cb_place = require<QComboBox>(form, "cb_place");
    auto* summary = require<QLabel>(form, "lbl_summary");
    EXPECT_EQ(cb_place->currentText(), "T");
    EXPECT_EQ(summary->text(),
              "El lugar «T» no se puede usar: la zona horaria 1e+15 está fuera de -14…14.");
    EXPECT_EQ(row_count(form), 0);
    const struct {
        const char* place;
        const char* message;
    } cases[] = {
        {"Lejos", "El lugar «Lejos» no se puede usar: la longitud 1e+300 está fuera de -180…180."},
        {"Sin latitud",
         "El lugar «Sin latitud» no se puede usar: le faltan la latitud o la longitud numéricas."},
        {"Polo", "El lugar «Polo» no se puede usar: la latitud 1000 está fuera de -90…90."},
    };
    for (const auto& c : cases) {
        choose(form, c.place, QDate(2026, 12, 16), "Europe/Madrid");
        EXPECT_EQ(summary->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(row_count(form), 0) << c.place;
    }
    EXPECT_TRUE(prompts.shown.empty());
    // A good place computes again.
    choose(form, "Madrid", QDate(2026, 12, 16), "Europe/Madrid");
    EXPECT_GE(row_of(form, "Sol"), 0);
    EXPECT_TRUE(summary->text().startsWith("Puesta del Sol ")) << summary->text().toStdString();
}

// The zone box takes what the companion's --tz takes: a typed word that is not a zone is refused
// in the summary, with the nearest names, instead of being computed as UTC.
TEST_F(TonightFormTest, ATypedZoneThatIsNoZoneIsRefusedWithTheNearestNames) {
    TonightForm form(db);
    choose(form, "Madrid", QDate(2026, 12, 16), "Europe/Madrid");
    auto* cb_zone = require<QComboBox>(form, "cb_zone");
    auto* summary = require<QLabel>(form, "lbl_summary");
    const struct {
        QString typed;
        QString message;
    } cases[] = {
        {"Madrid", "Zona horaria desconocida: «Madrid». Quizá: Europe/Madrid"},
        {"CEST", "Zona horaria desconocida: «CEST»."},
        {"XYZ+5", "Zona horaria desconocida: «XYZ+5»."},
        {QString(10000, QChar('Z')),
         "Zona horaria desconocida: «" + QString(40, QChar('Z')) + "…»."},
    };
    for (const auto& c : cases) {
        cb_zone->lineEdit()->setText(c.typed);
        emit cb_zone->lineEdit()->editingFinished();
        EXPECT_TRUE(summary->text().startsWith(c.message)) << summary->text().toStdString();
        EXPECT_TRUE(summary->text().endsWith("Elija una zona de la lista o escriba UTC+hh:mm."));
        EXPECT_EQ(row_count(form), 0);
    }
    // A fixed offset typed in is a zone.
    cb_zone->lineEdit()->setText("UTC+01:00");
    emit cb_zone->lineEdit()->editingFinished();
    EXPECT_TRUE(summary->text().startsWith("Puesta del Sol ")) << summary->text().toStdString();
    EXPECT_GE(row_of(form, "Sol"), 0);
    EXPECT_TRUE(prompts.shown.empty());
}

// The Earth is not a target: typed, it is refused with the reason and stays off the list; already
// on the list (written there by other means), it is left out of the night without a word.
// Madrid, the night of 17 December 2026: the Moon rose at 13:13 (13:13:34 by the companion, which
// computes the same noon-to-noon night). Mars's first set of the night is at 12:53, just after the
// night's noon, and its rise at 23:26: each says its day, and the set sorts as the instant it is,
// before the Moon's set at 02:01 on the 18th (as text "02:01" came first). Mercury is below the
// horizon all through the dark hours (it sets at 17:12 and rises at 07:59): greyed and said so;
// Mars is not.
TEST_F(TonightFormTest, TimesCarryTheirDayAndObjectsDownAllNightAreMarked) {
    TonightForm form(db);
    choose(form, "Madrid", QDate(2026, 12, 17), "Europe/Madrid");
    ASSERT_EQ(prompts.shown.size(), 0u);
    const int moon = row_of(form, "Luna");
    ASSERT_GE(moon, 0);
    const QString moonrise = cell(form, moon, Column::col_rise);
    EXPECT_EQ(day_of(moonrise), 17);
    EXPECT_NEAR(minutes_of(moonrise), 13 * 60 + 13, 1) << moonrise.toStdString();
    const QString summary = require<QLabel>(form, "lbl_summary")->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("Salida de la Luna ") + moonrise))
        << summary.toStdString();

    const int mars = row_of(form, "Marte");
    ASSERT_GE(mars, 0);
    const QString rise = cell(form, mars, Column::col_rise);
    const QString set = cell(form, mars, Column::col_set);
    EXPECT_EQ(day_of(rise), 17) << rise.toStdString();
    EXPECT_NEAR(minutes_of(rise), 23 * 60 + 26, 2) << rise.toStdString();
    EXPECT_EQ(day_of(set), 17) << set.toStdString();
    EXPECT_NEAR(minutes_of(set), 12 * 60 + 53, 2) << set.toStdString();
    QTableView* view = table_of(form);
    view->sortByColumn(Column::col_set, Qt::AscendingOrder);
    EXPECT_EQ(day_of(cell(form, row_of(form, "Luna"), Column::col_set)), 18);
    EXPECT_LT(row_of(form, "Marte"), row_of(form, "Luna"));

    const struct {
        const char* name;
        bool up;
    } cases[] = {{"Mercurio", false}, {"Sol", false}, {"Marte", true}, {"Luna", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int r = row_of(form, c.name);
        ASSERT_GE(r, 0);
        const QModelIndex name = view->model()->index(r, Column::col_name);
        const auto colour = name.data(Qt::ForegroundRole).value<QBrush>().color();
        const QModelIndex other = view->model()->index(r, Column::col_transit);
        if (c.up) {
            EXPECT_EQ(cell(form, r, Column::col_note), "");
            EXPECT_FALSE(name.data(Qt::ForegroundRole).isValid());
        } else {
            EXPECT_EQ(cell(form, r, Column::col_note), "No visible esta noche");
            EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), "No visible esta noche");
            // Greyed across the row, so the eye skips it.
            EXPECT_EQ(colour, QColor(0x9e, 0x9e, 0x9e));
            EXPECT_EQ(other.data(Qt::ForegroundRole), name.data(Qt::ForegroundRole));
        }
    }
}

// Names are typed as Spanish is written, in any case; a name not in the catalogue is refused
// saying so, with the near names when there are.
TEST_F(TonightFormTest, AccentedNamesAreFoundAndUnknownOnesExplained) {
    TonightForm form(db);
    for (const char* typed : {"Júpiter", "JÚPITER", "júpiter"}) {
        EXPECT_TRUE(form.add_by_name(QString::fromUtf8(typed))) << typed;
    }
    EXPECT_EQ(prompts.shown.size(), 0u);
    const auto entries = observations::ObservingList(root.db_path()).entries();
    ASSERT_EQ(entries.size(), 1u); // one object, however typed
    EXPECT_EQ(entries[0].name, "Jupiter");

    const struct {
        const char* typed;
        const char* suggested; // empty: none offered
    } cases[] = {{"M42", ""}, {"Satruno", "Saturno"}, {"Sirio", "Sirius"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int before = prompts.count("warning");
        EXPECT_FALSE(form.add_by_name(c.typed));
        ASSERT_EQ(prompts.count("warning"), before + 1);
        const QString text = prompts.last().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("«%1» no está en el catálogo").arg(c.typed)))
            << text.toStdString();
        if (*c.suggested == '\0') {
            EXPECT_FALSE(text.contains(QStringLiteral("¿Quería decir"))) << text.toStdString();
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("¿Quería decir ") + c.suggested))
                << text.toStdString();
        }
    }
}

TEST_F(TonightFormTest, TheEarthIsRefusedAsATarget) {
    TonightForm form(db);
    choose(form, "Madrid", QDate(2026, 12, 16), "Europe/Madrid");
    for (const char* typed : {"Tierra", " earth "}) {
        prompts.clear();
        EXPECT_FALSE(form.add_by_name(typed));
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.last().kind, "warning");
        EXPECT_EQ(prompts.last().text,
                  "La Tierra no puede ser un objetivo: es el lugar desde el que se observa.");
    }
    EXPECT_TRUE(observations::ObservingList(root.db_path()).entries().empty());
    EXPECT_EQ(row_of(form, "Tierra"), -1);

    observations::ObservingList(root.db_path()).add("Tierra");
    observations::ObservingList(root.db_path()).add("Vega (HR 7001)");
    prompts.clear();
    TonightForm reopened(db);
    choose(reopened, "Madrid", QDate(2026, 12, 16), "Europe/Madrid");
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(row_of(reopened, "Tierra"), -1);
    EXPECT_GE(row_of(reopened, "Vega (HR 7001)"), 0);
}

// The night of 2027-08-01 at Málaga is followed by the morning's total eclipse of the Sun: the
// line under the summary names it with what is seen from there and links to its details, which
// give the contacts on the chosen clock. A night without one shows no line.
TEST_F(TonightFormTest, NamesAnEclipseOfTheNightOrTheNextDay) {
    TonightForm form(db);
    choose(form, "Málaga", QDate(2027, 8, 1), "Europe/Madrid");
    auto* line = require<QLabel>(form, "lbl_eclipse");
    EXPECT_FALSE(line->isHidden());
    const QString text = line->text();
    EXPECT_TRUE(text.contains(QStringLiteral("Eclipse total de Sol (máximo 02 12:")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Total en Málaga: 1 min "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"detalles\""))) << text.toStdString();

    emit line->linkActivated(QStringLiteral("detalles"));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().title, "Eclipse");
    const QString details = prompts.last().text;
    // Totality begins about 08:48 UTC, 10:48 on the clock of Madrid in summer.
    EXPECT_TRUE(details.contains(QStringLiteral("Comienzo de la fase total o anular: "
                                                "2027-08-02 10:48:")))
        << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("Eclipse total de Sol. La totalidad")))
        << details.toStdString();

    choose(form, "Málaga", QDate(2027, 8, 10), "Europe/Madrid");
    EXPECT_TRUE(line->isHidden());
    EXPECT_TRUE(form.eclipse_details().isEmpty());
}

namespace {

// A long list: every listed object is drawn, and the legend names the first curves in order, no
// more than rows of its icon's height fill the screen (a legend of hundreds of rows would show a
// few and cost the rest).
TEST_F(TonightFormTest, EveryListedObjectIsDrawnAndTheLegendNamesWhatTheScreenHolds) {
    // Every star, planet and satellite of the seeded database.
    std::vector<std::string> names;
    {
        SQLite::Database file(root.db_path());
        for (const char* sql :
             {"SELECT name FROM stars WHERE name IS NOT NULL ORDER BY id",
              "SELECT name FROM system_orbits WHERE name NOT IN ('Tierra', 'Luna')",
              "SELECT name FROM satellites WHERE name <> 'Luna' ORDER BY id"}) {
            SQLite::Statement q(file, sql);
            while (q.executeStep()) {
                names.push_back(q.getColumn(0).getString());
            }
        }
    }
    observations::ObservingList list(root.db_path());
    for (const std::string& name : names) {
        list.add(QString::fromStdString(name));
    }
    TonightForm form(db);
    auto* plot = require<QCustomPlot>(form, "plot");
    // The Moon and every listed object: nothing is left out of the plot.
    ASSERT_EQ(plot->graphCount(), static_cast<int>(list.entries().size()) + 1);
    const int rows =
        plot->screen()->availableGeometry().height() / plot->legend->iconSize().height();
    ASSERT_LT(rows, plot->graphCount()) << "a list too short to fill the legend";
    ASSERT_EQ(plot->legend->itemCount(), rows);
    for (int i = 0; i < rows; ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->plottable(), plot->graph(i)) << i;
    }
}

} // namespace

// One sunrise and one sunset: "Esta Noche" gives the very instants that "Eventos Solares" stores
// for the same days and place, far from the meridian of Greenwich too.
TEST_F(TonightFormTest, TheSunsInstantsAreThoseOfTheEventsWindow) {
    const struct {
        const char* place;
        double lat_deg, lon_deg;
        const char* zone;
    } cases[] = {
        {"Madrid", 40.4168, -3.7038, "Europe/Madrid"},
        {"Barcelona", 41.3874, 2.1686, "UTC"},
    };
    const sim::SolarSystem model = store::load_model(root.db_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        // The rows the events window stores for the year.
        const std::vector<events::SunRow> rows =
            events::compute_year_events(2026, c.lat_deg, c.lon_deg, model,
                                        events::PhaseRows::ExactAndDaily)
                .sun_events;
        TonightForm form(db);
        choose(form, c.place, QDate(2026, 12, 16), c.zone);
        const int sun = row_of(form, "Sol");
        ASSERT_GE(sun, 0);
        QAbstractItemModel* m = table_of(form)->model();
        for (const int column : {Column::col_set, Column::col_rise}) {
            const QVariant shown = m->index(sun, column).data(Qt::UserRole + 1);
            ASSERT_TRUE(shown.isValid());
            const double jd = shown.toDouble();
            int matched = 0;
            for (const events::SunRow& r : rows) {
                const auto& stored = column == Column::col_rise ? r.sunrise_jd : r.sunset_jd;
                if (stored && std::fabs(*stored - jd) < 0.25) {
                    EXPECT_NEAR(*stored, jd, 0.5 / 86400.0);
                    ++matched;
                }
            }
            EXPECT_EQ(matched, 1) << column;
        }
    }
}
