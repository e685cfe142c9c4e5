#pragma once

#include <QStyledItemDelegate>

/// Item delegate of every grid over a database table: floating-point cells in fixed notation with
/// six decimals, trailing zeros and a trailing point stripped (2.5, 3, 0, -0); every other value as
/// the base delegate shows it.
///
/// A real cell (a REAL column, even when the cell is empty) is edited as text holding its full
/// value, so that no digit is lost on the way in or out: an unchanged text writes nothing, a typed
/// number ("," or "." as decimal separator) is stored as typed, an empty text stores NULL, and a
/// text that is not a number is refused in place with a short message while the old value stays.
/// A key column shown through a relation (a WholeTableModel's) is edited with a list of the
/// related rows' names, and an empty entry; the key of the chosen row is stored.
/// A UTC cell (a text column named "utc" or "..._utc") takes only a real instant, typed as
/// "AAAA-MM-DD HH:MM:SS", and stores it in that form with two digits per field; an impossible date
/// is refused in place, naming the column, and an empty text stores NULL.
/// Other integer and text cells edit as the base delegate edits them.
class FloatDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

/// The display rule of FloatDelegate for one double.
QString format_float_cell(double value);

/// The shortest text that reads back to the same double, always with "." ("0.006772",
/// "2461043.88543089", "1e-05").
QString round_trip_text(double value);

/// Whether the cell belongs to a column of reals: the column's declared type when the model is a
/// database table, else the type of the value it holds.
bool is_real_cell(const QModelIndex& index);

/// Whether the cell holds an instant as UTC text: a text column named "utc" or "..._utc".
bool is_utc_cell(const QModelIndex& index);

/// The short message shown when a real cell is given a text that is not a number.
QString not_a_number_message(const QString& text);
