#include "common/eliding_combo.hpp"

#include <QAbstractItemView>
#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
    // Sized for a few words rather than for its longest entry: a name of thousands of characters
    // would otherwise make the window wider than any screen.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(MIN_CONTENTS_LENGTH);
    view()->setTextElideMode(Qt::ElideRight);
    // The box's own tooltip follows the current entry also when a window fills the box under a
    // signal blocker (no currentIndexChanged then): the first insertion makes an entry current.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                set_tooltips(first, last);
                setToolTip(currentText());
            });
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

bool ElidingComboBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        setToolTip(currentText()); // whatever made the entry current
    }
    return QComboBox::event(event);
}

void ElidingComboBox::set_tooltips(int first, int last) {
    for (int row = first; row <= last; ++row) {
        if (itemData(row, Qt::ToolTipRole).isNull()) {
            setItemData(row, itemText(row), Qt::ToolTipRole);
        }
    }
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
    // QComboBox's own painting, with the current text elided to the room its style gives it.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, room.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
