// Grid cells: six decimals with the zeros stripped, never the view's locale.

#include "common/float_delegate.hpp"

#include <gtest/gtest.h>

#include <QLocale>
#include <QVariant>

TEST(FloatDelegateText, SixDecimalsStripped) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{2.5, "2.5"},
                 {3.0, "3"},
                 {1e-07, "0"},
                 {-1e-07, "-0"},
                 {2451545.123456789, "2451545.123457"},
                 {-11.26064, "-11.26064"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_float_cell(c.v).toStdString(), c.text);
    }
}

TEST(FloatDelegateText, NoCellFollowsTheViewsLocale) {
    const FloatDelegate delegate;
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    struct Case {
        QVariant value;
        const char* text;
    } cases[] = {{QVariant(118322), "118322"},
                 {QVariant(qlonglong(2461043)), "2461043"},
                 {QVariant(2461043.88543089), "2461043.885431"},
                 {QVariant(QStringLiteral("Alcalá")), "Alcalá"}};
    for (const auto& c : cases) {
        EXPECT_EQ(delegate.displayText(c.value, spanish).toStdString(), c.text);
    }
}
