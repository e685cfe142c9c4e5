#include "forms/new_session_wizard.hpp"

#include "common/clock.hpp"
#include "forms/observation_log_support.hpp"
#include "observations/equipment_store.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using obslog_test::scalar;

namespace {

class NewSessionWizardTest : public testing::Test {
protected:
    NewSessionWizardTest() {
        set_fixed_now(QDateTime(QDate(2025, 3, 7), QTime(21, 30, 0), Qt::UTC));
    }
    ~NewSessionWizardTest() override { set_fixed_now({}); }

    void click(NewSessionWizard& w, QWizard::WizardButton which) {
        QAbstractButton* b = w.button(which);
        ASSERT_TRUE(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }

    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    QString db = QString::fromStdString(root.db_path());
};

TEST_F(NewSessionWizardTest, UntouchedWizardStoresTheDefaultSessionAlone) {
    NewSessionWizard w(db);
    const obslog_test::WizardWidgets f(w);
    ASSERT_TRUE(f.found());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Asistente de Nueva Observación");
    EXPECT_EQ(f.txt_name->text(), "Sesión " + now_local().date().toString("yyyy-MM-dd"));
    EXPECT_EQ(f.txt_date->text(), "2025-03-07 21:30:00");
    ASSERT_GT(f.cb_loc->count(), 0);
    EXPECT_EQ(f.cb_cat->currentText(), "Planeta");

    click(w, QWizard::NextButton);
    ASSERT_EQ(w.currentPage(), f.page2);
    click(w, QWizard::FinishButton);

    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(prompts.last().title, "Éxito");
    EXPECT_EQ(prompts.last().text, "Sesión de observación guardada correctamente.");

    SQLite::Database conn = db::open_database(root.db_path(), SQLite::OPEN_READONLY);
    SQLite::Statement s(conn,
                        "SELECT name, location_id, date_utc, date_jd, notes FROM obs_sessions");
    ASSERT_TRUE(s.executeStep());
    EXPECT_EQ(QString::fromStdString(s.getColumn(0).getString()), f.txt_name->text());
    EXPECT_EQ(s.getColumn(1).getInt64(),
              scalar(root.db_path(), "SELECT id FROM observer_locations ORDER BY name LIMIT 1"));
    EXPECT_EQ(s.getColumn(2).getString(), "2025-03-07 21:30:00");
    EXPECT_NEAR(s.getColumn(3).getDouble(), 2460742.3958333, 1e-6);
    EXPECT_EQ(s.getColumn(4).getString(), "");
    EXPECT_FALSE(s.executeStep());
    EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_objects"), 0);
    EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_observations"), 0);
}

TEST_F(NewSessionWizardTest, NextFollowsNonEmptyNameAndDate) {
    NewSessionWizard w(db);
    const obslog_test::WizardWidgets f(w);
    ASSERT_TRUE(f.found());
    w.show();
    QAbstractButton* next = w.button(QWizard::NextButton);
    EXPECT_TRUE(next->isEnabled()); // prefilled texts count as filled

    f.txt_name->clear();
    EXPECT_FALSE(next->isEnabled());
    QTest::keyClicks(f.txt_name, "x");
    EXPECT_TRUE(next->isEnabled());
    f.txt_name->setText("   ");
    EXPECT_TRUE(next->isEnabled()); // blanks are text

    f.txt_date->clear();
    EXPECT_FALSE(next->isEnabled());
    QTest::keyClicks(f.txt_date, "7");
    EXPECT_TRUE(next->isEnabled());
    w.close();
}

TEST_F(NewSessionWizardTest, OnlyARealDateIsStored) {
    struct Case {
        const char* typed;
        const char* stored; // nullptr: refused
        double jd;
    } cases[] = {
        {"2025-03-07 21:30:00", "2025-03-07 21:30:00", 2460742.3958333335},
        {"2025-3-7 21:30:0", "2025-03-07 21:30:00", 2460742.3958333335},
        {"  2024-02-29 00:00:00 ", "2024-02-29 00:00:00", 2460369.5},
        {"2000-01-01 12:00:00", "2000-01-01 12:00:00", 2451545.0},
        {"2026-02-30 22:00:00", nullptr, 0},
        {"2025-02-29 10:00:00", nullptr, 0}, // not a leap year
        {"2025-04-31 10:00:00", nullptr, 0},
        {"2025-13-01 10:00:00", nullptr, 0},
        {"2025-00-10 10:00:00", nullptr, 0},
        {"2025-03-07 24:00:00", nullptr, 0},
        {"2025-03-07 21:60:00", nullptr, 0},
        {"2025-03-07 21:30:60", nullptr, 0},
        {"0000-01-01 00:00:00", nullptr, 0},
        {"7/3/2025", nullptr, 0},
        {"2025-03-07", nullptr, 0},
        {"2025-03-07 21:30:00Z", nullptr, 0},
        {"mañana por la noche", nullptr, 0},
        {"   ", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        obslog_test::exec(root.db_path(), "DELETE FROM obs_sessions; DELETE FROM obs_objects; "
                                          "DELETE FROM obs_observations;");
        prompts.shown.clear();
        NewSessionWizard w(db);
        const obslog_test::WizardWidgets f(w);
        ASSERT_TRUE(f.found());
        w.show();
        f.txt_date->setText(c.typed);
        QAbstractButton* next = w.button(QWizard::NextButton);
        if (c.stored) {
            click(w, QWizard::NextButton);
            f.txt_obj->setText("M42");
            click(w, QWizard::FinishButton);
            ASSERT_EQ(w.result(), QDialog::Accepted);
            SQLite::Database conn = db::open_database(root.db_path(), SQLite::OPEN_READONLY);
            SQLite::Statement s(conn, "SELECT s.date_utc, s.date_jd, o.utc, o.jd FROM obs_sessions "
                                      "s JOIN obs_observations o ON o.session_id = s.id");
            ASSERT_TRUE(s.executeStep());
            EXPECT_EQ(s.getColumn(0).getString(), c.stored);
            EXPECT_NEAR(s.getColumn(1).getDouble(), c.jd, 1e-9);
            EXPECT_EQ(s.getColumn(2).getString(), c.stored);
            EXPECT_EQ(s.getColumn(3).getDouble(), s.getColumn(1).getDouble());
            continue;
        }
        // Refused at Next (an empty date already keeps Next disabled), and again at Finish.
        if (next->isEnabled()) {
            click(w, QWizard::NextButton);
            EXPECT_EQ(w.currentPage(), f.page1);
            ASSERT_EQ(prompts.shown.size(), 1u);
        }
        w.accept();
        EXPECT_TRUE(w.isVisible());
        ASSERT_FALSE(prompts.shown.empty());
        for (const auto& shown : prompts.shown) {
            EXPECT_EQ(shown.kind, "warning");
            EXPECT_EQ(shown.title, "Atención");
            EXPECT_TRUE(shown.text.startsWith("Fecha (UTC): ")) << shown.text.toStdString();
            EXPECT_TRUE(shown.text.contains("AAAA-MM-DD HH:MM:SS")) << shown.text.toStdString();
        }
        if (!QString(c.typed).trimmed().isEmpty()) {
            EXPECT_TRUE(prompts.last().text.contains(QString(c.typed).trimmed()));
        }
        EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_sessions"), 0);
        EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_observations"), 0);
        w.close();
    }
}

TEST_F(NewSessionWizardTest, FirstObjectAndObservationFollowTheSession) {
    struct Case {
        const char* object;
        const char* date;
        bool stores_object;
    } cases[] = {
        {"  M42 ", "2025-03-07 21:30:00", true},
        {"Júpiter", "2025-03-08 01:15:00", true},
        {"   ", "2025-03-07 21:30:00", false},
        {"", "2025-03-07 21:30:00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        obslog_test::exec(root.db_path(), "DELETE FROM obs_sessions; DELETE FROM obs_objects; "
                                          "DELETE FROM obs_observations;");
        NewSessionWizard w(db);
        const obslog_test::WizardWidgets f(w);
        ASSERT_TRUE(f.found());
        w.show();
        f.txt_name->setText("Noche en la sierra");
        f.txt_date->setText(c.date);
        f.txt_notes->setPlainText("Seeing: 3/5");
        click(w, QWizard::NextButton);
        f.txt_obj->setText(c.object);
        f.cb_cat->setCurrentText("Cielo Profundo (DSO)");
        f.txt_desc->setPlainText("  Nebulosa brillante\n");
        click(w, QWizard::FinishButton);
        ASSERT_EQ(w.result(), QDialog::Accepted);

        SQLite::Database conn = db::open_database(root.db_path(), SQLite::OPEN_READONLY);
        SQLite::Statement s(conn, "SELECT id, date_utc, date_jd, notes FROM obs_sessions");
        ASSERT_TRUE(s.executeStep());
        const long long session = s.getColumn(0).getInt64();
        EXPECT_EQ(s.getColumn(1).getString(), c.date);
        EXPECT_DOUBLE_EQ(s.getColumn(2).getDouble(), parse_typed_utc(c.date)->jd);
        EXPECT_EQ(s.getColumn(3).getString(), "Seeing: 3/5");

        SQLite::Statement o(conn,
                            "SELECT b.session_id, b.object_name, b.description, "
                            "b.category_id IS NULL, o.session_id, o.description, o.utc, o.jd "
                            "FROM obs_observations o JOIN obs_objects b ON b.id = o.object_id");
        if (!c.stores_object) {
            EXPECT_FALSE(o.executeStep());
            EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_objects"), 0);
            continue;
        }
        ASSERT_TRUE(o.executeStep());
        EXPECT_EQ(o.getColumn(0).getInt64(), session);
        EXPECT_EQ(QString::fromStdString(o.getColumn(1).getString()), QString(c.object).trimmed());
        EXPECT_EQ(o.getColumn(2).getString(), "Cielo Profundo (DSO)");
        EXPECT_EQ(o.getColumn(3).getInt(), 1);
        EXPECT_EQ(o.getColumn(4).getInt64(), session);
        EXPECT_EQ(o.getColumn(5).getString(), "  Nebulosa brillante\n"); // as typed
        EXPECT_EQ(o.getColumn(6).getString(), c.date);
        EXPECT_DOUBLE_EQ(o.getColumn(7).getDouble(), parse_typed_utc(c.date)->jd);
        EXPECT_FALSE(o.executeStep());
    }
}

TEST_F(NewSessionWizardTest, WithoutLocationsTheSessionHasNoPlace) {
    obslog_test::exec(root.db_path(), "DELETE FROM observer_locations;");
    NewSessionWizard w(db);
    const obslog_test::WizardWidgets f(w);
    ASSERT_TRUE(f.found());
    w.show();
    EXPECT_EQ(f.cb_loc->count(), 0);
    click(w, QWizard::NextButton);
    click(w, QWizard::FinishButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_sessions WHERE location_id IS NULL"),
              1);
}

TEST_F(NewSessionWizardTest, LockedDatabaseStoresNothingAndKeepsTheWizardOpen) {
    NewSessionWizard w(db);
    const obslog_test::WizardWidgets f(w);
    ASSERT_TRUE(f.found());
    w.busy_timeout_ms = 50;
    w.show();
    f.txt_name->setText("Perseidas");
    click(w, QWizard::NextButton);
    f.txt_obj->setText("Saturno");
    {
        obslog_test::WriteLock other_window(root.db_path());
        click(w, QWizard::FinishButton);
    }
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.currentPage(), f.page2);
    EXPECT_EQ(f.txt_obj->text(), "Saturno");
    EXPECT_EQ(f.txt_name->text(), "Perseidas");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_TRUE(prompts.last().text.startsWith("Error al guardar la sesión: "));
    EXPECT_TRUE(prompts.last().text.contains("ocupada por otra ventana o programa"))
        << prompts.last().text.toStdString();
    EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_sessions"), 0);
    EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_objects"), 0);

    // Once the other window is done, finishing again stores all three rows.
    click(w, QWizard::FinishButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_sessions"), 1);
    EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_objects"), 1);
    EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_observations"), 1);
}

} // namespace

namespace {

// The first observation carries the equipment too, the combination used last offered first; a
// bad value keeps the wizard open with nothing stored.
TEST_F(NewSessionWizardTest, TheFirstObservationCarriesTheEquipment) {
    observations::EquipmentStore store(root.db_path());
    observations::Combination last;
    last.binocular_id = store.add(observations::Binocular{0, "Celestron", 10, 50, 6.5});
    store.set_current(last);
    NewSessionWizard w(db);
    const obslog_test::WizardWidgets f(w);
    ASSERT_TRUE(f.found());
    w.show();
    EXPECT_EQ(require<QComboBox>(w, "cb_telescope")->currentText(),
              "Prismáticos Celestron (10×50)");
    EXPECT_EQ(require<QLineEdit>(w, "txt_magnification")->text(), "10");
    click(w, QWizard::NextButton);
    f.txt_obj->setText("M45");
    auto* sky = require<QLineEdit>(w, "txt_sky");
    sky->setText("12"); // no naked eye sees stars of 12th magnitude
    w.accept();
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().text,
              "la magnitud límite a simple vista debe estar entre -2 y 9 (se ha escrito 12)");
    EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_sessions"), 0);
    sky->setText("6.1");
    w.accept();
    EXPECT_EQ(scalar(root.db_path(), "SELECT COUNT(*) FROM obs_sessions"), 1);
    EXPECT_EQ(scalar(root.db_path(), "SELECT binocular_id FROM obs_observations"),
              *last.binocular_id);
    EXPECT_EQ(scalar(root.db_path(), "SELECT sky_nelm * 10 FROM obs_observations"), 61);
}

} // namespace
