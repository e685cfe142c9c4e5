#include "common/float_delegate.hpp"

QString format_float_cell(double value) {
    QString text = QString::number(value, 'f', 6);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

QString FloatDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        return format_float_cell(value.toDouble());
    }
    return QStyledItemDelegate::displayText(value, locale);
}
