// The oppositions window driven offscreen.
#include "astro/time.hpp"
#include "forms/oppositions_form.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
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
    for (const char* listed : {"Marte", "Pluton", "Io", "Titan"}) {
        EXPECT_GE(cb_obj->findText(listed), 0) << listed;
    }
}

TEST_F(OppositionsFormTest, FillsTheTableWithLabelledLineUps) {
    run("Marte", " 2025 ");
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("2025-01-16 03:00:00"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("Oposición"));
    // Four decimals; the precise theory's distance at that hour (0.642 AU is the published
    // figure at the published instant).
    EXPECT_EQ(cell(0, 2).size(), 6);
    EXPECT_NEAR(cell(0, 2).toDouble(), 0.6437, 0.0005);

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
    cb_obj->addItem(QStringLiteral("Vulcano")); // a name the model does not have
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
