// Number fields typed by people: users in Spanish locales type a decimal comma, others a point;
// both read the same, and the numbers shown back keep the point.
#include "app/main_window.hpp"
#include "forms/search_form.hpp"
#include "forms/spectroscopy_form.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

class DecimalFieldsTest : public testing::Test {
protected:
    void SetUp() override {
        {
            // Three asteroids on either side of a = 2.25 AU and e = 0.15.
            SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO catalog(name, class, a_au, e, i_deg, Omega_deg, arg_peri_deg, "
                    "M0_deg, epoch_jd) VALUES"
                    "('qqBajo', 'asteroid', 2.24, 0.14, 1, 2, 3, 4, 2451545.0),"
                    "('qqJusto', 'asteroid', 2.25, 0.15, 1, 2, 3, 4, 2451545.0),"
                    "('qqAlto', 'asteroid', 2.26, 0.16, 1, 2, 3, 4, 2451545.0)");
        }
        window = std::make_unique<MainWindow>();
        auto* timer = require<QTimer>(*window, "timer");
        timer->stop();
    }
    void TearDown() override {
        window.reset();
        qApp->setStyleSheet({});
    }

    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
};

TEST_F(DecimalFieldsTest, CommaOrPointInEveryNumberField) {
    struct Case {
        const char* field;
        const char* typed;
        bool accepted;
        double value;       // calibration fields: the number read
        QStringList listed; // search bounds: the asteroids kept
    } cases[] = {
        {"λ1", "434,05", true, 434.05, {}},
        {"λ1", "434.05", true, 434.05, {}},
        {"λ2", " -1,5e2 ", true, -150.0, {}},
        {"x1", "+0,25", true, 0.25, {}},
        {"x2", "0,5", true, 0.5, {}},
        {"λ1", "1.234,5", false, 0, {}}, // thousands separators are not a number
        {"λ1", "434,05 nm", false, 0, {}},
        {"a_min", "2,25", true, 0, {"qqAlto", "qqJusto"}},
        {"a_max", "2,25", true, 0, {"qqBajo", "qqJusto"}},
        {"a_max", "2.25", true, 0, {"qqBajo", "qqJusto"}},
        {"e_max", "0,15", true, 0, {"qqBajo", "qqJusto"}},
        {"e_max", "0,1,5", false, 0, {"qqAlto", "qqBajo", "qqJusto"}}, // no bound at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.typed);
        prompts.clear();
        const QString field = QString::fromUtf8(c.field);
        if (field.startsWith('x') || field.startsWith(QStringLiteral("λ"))) {
            // The other three points are chosen so that the fitted line gives the typed number
            // back exactly: b = λ1, a = λ2, a = 1 / x2, a = -1 / x1.
            SpectroscopyForm form;
            auto* txt_x1 = require<QLineEdit>(form, "txt_x1");
            auto* txt_l1 = require<QLineEdit>(form, "txt_l1");
            auto* txt_x2 = require<QLineEdit>(form, "txt_x2");
            auto* txt_l2 = require<QLineEdit>(form, "txt_l2");
            auto* btn_calc = require<QPushButton>(form, "btn_calc");
            auto* lbl_a = require<QLabel>(form, "lbl_a");
            auto* lbl_b = require<QLabel>(form, "lbl_b");
            txt_x1->setText(field == "x1" ? c.typed : "0");
            txt_l1->setText(field == "λ1" ? c.typed : "0");
            txt_x2->setText(field == "x2" ? c.typed : field == "x1" ? "0" : "1");
            txt_l2->setText(field == "λ2" ? c.typed : field == "λ1" ? "0" : "1");
            QTest::mouseClick(btn_calc, Qt::LeftButton);
            if (!c.accepted) {
                ASSERT_EQ(prompts.count("warning"), 1);
                EXPECT_TRUE(prompts.last().text.contains(QString::fromUtf8(c.field) + ": «"))
                    << prompts.last().text.toStdString();
                EXPECT_FALSE(form.calibrated());
                continue;
            }
            EXPECT_TRUE(prompts.shown.empty());
            const double read = field == "λ1"   ? form.cal_b
                                : field == "λ2" ? form.cal_a
                                : field == "x2" ? 1 / form.cal_a
                                                : -1 / form.cal_a;
            EXPECT_EQ(read, c.value);
            EXPECT_FALSE(lbl_a->text().contains(',')) << lbl_a->text().toStdString();
            EXPECT_FALSE(lbl_b->text().contains(',')) << lbl_b->text().toStdString();
            continue;
        }
        SearchForm form(window.get());
        auto* txt_name = require<QLineEdit>(form, "txt_name");
        auto* chk_filters = require<QCheckBox>(form, "chk_filters");
        auto* bound = require<QLineEdit>(form, field == "a_min"   ? "txt_amin"
                                               : field == "a_max" ? "txt_amax"
                                                                  : "txt_emax");
        auto* btn_apply = require<QPushButton>(form, "btn_apply");
        auto* list_results = require<QListWidget>(form, "list_results");
        txt_name->setText("qq");
        chk_filters->setChecked(true);
        bound->setText(c.typed);
        QTest::mouseClick(btn_apply, Qt::LeftButton);
        QStringList listed;
        for (int i = 0; i < list_results->count(); ++i) {
            listed << list_results->item(i)->text();
        }
        EXPECT_EQ(listed, c.listed);
        EXPECT_TRUE(prompts.shown.empty());
    }
}

} // namespace
