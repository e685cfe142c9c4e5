// The oppositions window driven offscreen.
#include "astro/time.hpp"
#include "common/eliding_combo.hpp"
#include "forms/oppositions_form.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::ScriptedPrompts;
using testing_support::SeededDb;

double jd_2025() {
    astro::CalendarTime t;
    t.year = 2025;
    t.month = 7;
    return astro::utc_to_jd(t);
}

class OppositionsFormTest : public testing::Test {
protected:
    // The window and its widgets by name.
    void SetUp() override {
        form = std::make_unique<OppositionsForm>(jd_2025());
        form->show();
        cb_obj = require<QComboBox>(*form, "cb_obj");
        txt_year = require<QLineEdit>(*form, "txt_year");
        btn_calculate = require<QPushButton>(*form, "btn_calculate");
        table = require<QTableWidget>(*form, "table");
    }
    void run(const QString& body, const QString& year) {
        cb_obj->setCurrentIndex(cb_obj->findText(body));
        txt_year->setText(year);
        QTest::mouseClick(btn_calculate, Qt::LeftButton);
    }
    QString cell(int r, int c) const {
        const auto* item = table->item(r, c);
        return item ? item->text() : QString();
    }

    SeededDb fx;
    ScriptedPrompts prompts;
    std::unique_ptr<OppositionsForm> form;
    QComboBox* cb_obj = nullptr;
    QLineEdit* txt_year = nullptr;
    QPushButton* btn_calculate = nullptr;
    QTableWidget* table = nullptr;
};

} // namespace

TEST_F(OppositionsFormTest, ListsTheBodiesButTheSunTheEarthAndItsMoon) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Cálculo de Oposiciones y Conjunciones"));
    EXPECT_EQ(txt_year->text(), QStringLiteral("2025"));
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Fecha/Hora (UTC)"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Evento"));
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Distancia (UA)"));
    EXPECT_EQ(cb_obj->itemText(0), QStringLiteral("Mercurio"));
    EXPECT_EQ(cb_obj->count(), static_cast<int>(form->sim.bodies().size()) - 2);
    for (const char* hidden : {"Sol", "Tierra", "Luna", "Moon", "Luna (Tierra)"}) {
        EXPECT_EQ(cb_obj->findText(hidden), -1) << hidden;
    }
    // Shown by their Spanish names; the stored name goes into the computation.
    const struct {
        const char* shown;
        const char* stored;
    } listed[] = {{"Marte", "Marte"}, {"Plutón", "Pluton"}, {"Io", "Io"}, {"Titán", "Titan"}};
    for (const auto& l : listed) {
        const int i = cb_obj->findText(QString::fromUtf8(l.shown));
        ASSERT_GE(i, 0) << l.shown;
        EXPECT_EQ(cb_obj->itemData(i).toString(), l.stored);
    }
}

// Hundreds of catalogue bodies and names of any length: the list stays within the screen.
TEST_F(OppositionsFormTest, TheObjectListStaysWithinTheScreen) {
    const QString long_name(300, QLatin1Char('x'));
    for (int i = 0; i < 400; ++i) {
        cb_obj->addItem(long_name + QString::number(i), long_name);
    }
    form->show();
    const QSize screen = form->screen()->availableGeometry().size();
    EXPECT_LT(cb_obj->width(), screen.width() / 2);
    EXPECT_NE(dynamic_cast<ElidingComboBox*>(cb_obj), nullptr);
    EXPECT_EQ(cb_obj->itemData(cb_obj->count() - 1, Qt::ToolTipRole).toString(), long_name + "399");
    cb_obj->showPopup();
    const QWidget* popup = cb_obj->view()->window();
    EXPECT_LE(popup->height(), screen.height() / 2);
    EXPECT_LE(popup->width(), screen.width());
    cb_obj->hidePopup();
}

TEST_F(OppositionsFormTest, FillsTheTableWithLabelledLineUps) {
    run("Marte", " 2025 ");
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_EQ(table->rowCount(), 1);
    // The published opposition is at 02:32 UTC.
    EXPECT_TRUE(cell(0, 0).startsWith(QStringLiteral("2025-01-16 02:3")))
        << cell(0, 0).toStdString();
    EXPECT_EQ(cell(0, 1), QStringLiteral("Oposición"));
    // Four decimals; 0.644 AU is the figure of the published ephemerides.
    EXPECT_EQ(cell(0, 2).size(), 6);
    EXPECT_NEAR(cell(0, 2).toDouble(), 0.644, 0.0005);

    run("Venus", "2025");
    ASSERT_GE(table->rowCount(), 1);
    int inferior = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (cell(r, 1) == "Conjunción inferior") {
            ++inferior;
            EXPECT_TRUE(cell(r, 0).startsWith("2025-03-23")) << cell(r, 0).toStdString();
            EXPECT_EQ(cell(r, 2).size(), 6);
            EXPECT_NEAR(cell(r, 2).toDouble(), 0.281, 0.0005);
        } else {
            EXPECT_EQ(cell(r, 1), QStringLiteral("Conjunción superior"));
        }
    }
    EXPECT_EQ(inferior, 1);
}

TEST_F(OppositionsFormTest, RefusalsKeepThePreviousTable) {
    run("Marte", "2025");
    ASSERT_EQ(table->rowCount(), 1);
    struct Case {
        const char* body;
        const char* year;
        const char* text_start;
    } cases[] = {
        {"Marte", "", "Año inválido."},
        {"Marte", "2o25", "Año inválido."},
        {"Marte", "0", "El año 0 no se puede calcular"},
        {"Marte", "9999", "El año 9999 no se puede calcular"},
        {"Vulcano", "2025", "No se encontró la Tierra o el objeto."},
    };
    cb_obj->addItem(QStringLiteral("Vulcano"), QStringLiteral("Vulcano")); // not in the model
    for (const auto& c : cases) {
        prompts.clear();
        run(QString::fromUtf8(c.body), QString::fromUtf8(c.year));
        ASSERT_EQ(prompts.shown.size(), 1U) << c.year;
        EXPECT_EQ(prompts.last().kind, "warning");
        EXPECT_EQ(prompts.last().title, "Error");
        EXPECT_TRUE(prompts.last().text.startsWith(QString::fromUtf8(c.text_start)))
            << prompts.last().text.toStdString();
        EXPECT_EQ(table->rowCount(), 1);
        EXPECT_EQ(cell(0, 1), QStringLiteral("Oposición"));
    }

    // No body chosen: nothing happens.
    prompts.clear();
    cb_obj->clear();
    txt_year->setText("2025");
    QTest::mouseClick(btn_calculate, Qt::LeftButton);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(table->rowCount(), 1);
}
