// The dark theme keeps controls readable: spin and date arrows, check box outlines and disabled
// widgets stand out from the background, and the spectrum plot follows the theme.
#include "app/main_window.hpp"
#include "forms/spectroscopy_form.hpp"
#include "support/require.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace {

// The lightest pixel (HSL lightness, 0 to 255) inside rect of the widget as drawn.
int lightest(QWidget* w, QRect rect = {}) {
    const QImage image = w->grab().toImage();
    if (rect.isNull()) {
        rect = image.rect();
    }
    int best = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            best = std::max(best, QColor(image.pixel(x, y)).lightness());
        }
    }
    return best;
}

class DarkTheme : public testing::Test {
protected:
    void SetUp() override { qApp->setStyleSheet(dark_style_sheet()); }
    void TearDown() override { qApp->setStyleSheet({}); }
};

TEST_F(DarkTheme, ArrowsOutlinesAndDisabledStatesStandOut) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* date = new QDateTimeEdit;
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    auto* unchecked = new QCheckBox; // no text: only the indicator is drawn
    auto* enabled = new QPushButton(QStringLiteral("Guardar"));
    auto* disabled = new QPushButton(QStringLiteral("Guardar"));
    disabled->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(date), static_cast<QWidget*>(unchecked),
                       static_cast<QWidget*>(enabled), static_cast<QWidget*>(disabled)}) {
        layout->addWidget(w);
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // The background is #2b2b2b (lightness 43): arrows and outlines must be far lighter.
    const QRect arrows(date->width() - 16, 2, 14, date->height() - 4);
    EXPECT_GE(lightest(date, arrows), 200) << "date arrows";
    EXPECT_GE(lightest(unchecked, QRect(0, 0, 20, unchecked->height())), 150) << "check box";
    // A disabled button is visibly dimmer than an enabled one.
    EXPECT_GE(lightest(enabled), 230);
    EXPECT_LE(lightest(disabled), 140);
}

TEST(SpectrumPlotTheme, PlotColoursFollowTheTheme) {
    testing_support::SeededDb root;
    const struct {
        bool dark;
        QColor background;
        QColor ink;
    } cases[] = {
        {true, QColor(0x2b, 0x2b, 0x2b), QColor(0xe6, 0xe6, 0xe6)},
        {false, QColor(Qt::white), QColor(Qt::black)},
    };
    for (const auto& c : cases) {
        qApp->setStyleSheet(c.dark ? dark_style_sheet() : QString());
        SpectroscopyForm form;
        auto* canvas = require<QCustomPlot>(form, "canvas");
        const QImage plot = canvas->toPixmap(200, 100).toImage();
        EXPECT_EQ(QColor(plot.pixel(3, 3)), c.background) << c.dark;
        for (QCPAxis* axis : {canvas->xAxis, canvas->yAxis}) {
            EXPECT_EQ(axis->basePen().color(), c.ink) << c.dark;
            EXPECT_EQ(axis->tickLabelColor(), c.ink) << c.dark;
            EXPECT_EQ(axis->labelColor(), c.ink) << c.dark;
        }
    }
    qApp->setStyleSheet({});
}

} // namespace
