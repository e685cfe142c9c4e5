#pragma once

#include <QStyledItemDelegate>

/// Item delegate of every grid over a database table: floating-point cells in fixed notation with
/// six decimals, trailing zeros and a trailing point stripped (2.5, 3, 0, -0); every other value as
/// the base delegate shows it. Editing is unchanged.
class FloatDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override;
};

/// The display rule of FloatDelegate for one double.
QString format_float_cell(double value);
