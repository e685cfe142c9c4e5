#include "common/float_delegate.hpp"

#include "common/date_text.hpp"
#include "common/sql_connection.hpp"
#include "io/number_text.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlRelation>
#include <QToolTip>
#include <QValidator>

#include <functional>
#include <utility>

namespace {

// The text the cell opened with, kept on the editor to tell an untouched cell from an edit.
constexpr const char* ORIGINAL_TEXT = "original_text";
// The same for the entry a key cell's list opened on.
constexpr const char* ORIGINAL_ROW = "original_row";

bool is_real(const QVariant& value) {
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// Accepts an empty text (NULL) or a text the cell's rule reads; anything else may be typed but not
// committed, so Enter leaves the editor open, the reason shows next to the cell and leaving the
// cell keeps the old value.
class CellTextValidator : public QValidator {
public:
    using Reads = std::function<bool(const QString&)>;
    using Refusal = std::function<QString(const QString&)>;

    CellTextValidator(QLineEdit* editor, Reads reads, Refusal refusal)
        : QValidator(editor), editor_(editor), reads_(std::move(reads)),
          refusal_(std::move(refusal)) {}

    State validate(QString& input, int& /*pos*/) const override {
        return input.trimmed().isEmpty() || reads_(input) ? Acceptable : Intermediate;
    }

    // Called by the item view when a commit is refused: says why, next to the cell.
    void fixup(QString& input) const override {
        QWidget* anchor = editor_->parentWidget() != nullptr ? editor_->parentWidget() : editor_;
        QToolTip::showText(editor_->mapToGlobal(QPoint(0, editor_->height())), refusal_(input),
                           anchor);
    }

private:
    QLineEdit* editor_;
    Reads reads_;
    Refusal refusal_;
};

QLineEdit* text_cell_editor(QWidget* parent, CellTextValidator::Reads reads,
                            CellTextValidator::Refusal refusal) {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setValidator(new CellTextValidator(editor, std::move(reads), std::move(refusal)));
    return editor;
}

// The relation of a key column, when the cell belongs to one.
const WholeTableModel* relational_model(const QModelIndex& index) {
    const auto* model = qobject_cast<const WholeTableModel*>(index.model());
    return model != nullptr && model->relation(index.column()).isValid() ? model : nullptr;
}

// One entry per related row, in the related table's order, its name (or its number when it has
// none) shown and its key kept; first an empty entry that stores no key.
void fill_related_rows(QComboBox& combo, const WholeTableModel& model, int column) {
    const QSqlRelation rel = model.relation(column);
    QSqlDriver* driver = model.database().driver();
    combo.addItem(QString(), QVariant());
    QSqlQuery q(model.database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                    .arg(driver->escapeIdentifier(rel.indexColumn(), QSqlDriver::FieldName),
                         driver->escapeIdentifier(rel.displayColumn(), QSqlDriver::FieldName),
                         driver->escapeIdentifier(rel.tableName(), QSqlDriver::TableName)))) {
        return;
    }
    while (q.next()) {
        const QString name = q.value(1).toString();
        combo.addItem(name.isEmpty() ? QStringLiteral("Nº %1").arg(q.value(0).toString()) : name,
                      q.value(0));
    }
}

} // namespace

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

QString round_trip_text(double value) {
    return QString::fromStdString(io::number_text(value));
}

bool is_real_cell(const QModelIndex& index) {
    // The declared type, so that an empty (NULL) cell of a real column still edits as a real (a
    // table model's record is its query's).
    if (const auto* query = qobject_cast<const QSqlQueryModel*>(index.model())) {
        const QSqlField field = query->record().field(index.column());
        if (field.isValid()) {
            return field.metaType().id() == QMetaType::Double;
        }
    }
    return is_real(index.data(Qt::EditRole));
}

bool is_utc_cell(const QModelIndex& index) {
    const auto* query = qobject_cast<const QSqlQueryModel*>(index.model());
    if (query == nullptr) {
        return false;
    }
    const QSqlField field = query->record().field(index.column());
    return field.isValid() && field.metaType().id() == QMetaType::QString &&
           (field.name() == QLatin1String("utc") || field.name().endsWith(QLatin1String("_utc")));
}

QString not_a_number_message(const QString& text) {
    return QStringLiteral("«%1» no es un número; escriba, por ejemplo, 0,25 o 0.25.")
        .arg(text.trimmed());
}

QString FloatDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    if (is_real(value)) {
        return format_float_cell(value.toDouble());
    }
    (void)locale;
    // The view's locale would group digits in Spanish ("118.322" for a Hipparcos number).
    return QStyledItemDelegate::displayText(value, QLocale::c());
}

QWidget* FloatDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    if (const auto* model = relational_model(index)) {
        auto* combo = new QComboBox(parent);
        fill_related_rows(*combo, *model, index.column());
        return combo;
    }
    if (is_utc_cell(index)) {
        const QString field = index.model()->headerData(index.column(), Qt::Horizontal).toString();
        return text_cell_editor(
            parent, [](const QString& text) { return parse_typed_utc(text).has_value(); },
            [field](const QString& text) { return date_refusal(field, text.trimmed()); });
    }
    if (!is_real_cell(index)) {
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // A spin box would round the value to its decimals; the text keeps every digit.
    return text_cell_editor(
        parent,
        [](const QString& text) { return io::parse_decimal(text.toStdString()).has_value(); },
        not_a_number_message);
}

void FloatDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (const auto* model = relational_model(index); model != nullptr && combo != nullptr) {
        // By key, not by name: two sessions may share a name. A key that points nowhere selects
        // nothing, and nothing is written unless a row is chosen.
        const QVariant key = model->stored_value(index.row(), index.column());
        int found = -1;
        for (int i = 0; i < combo->count() && found < 0; ++i) {
            const QVariant item = combo->itemData(i);
            if (key.isNull() ? item.isNull() : (!item.isNull() && item == key)) {
                found = i;
            }
        }
        combo->setCurrentIndex(found);
        combo->setProperty(ORIGINAL_ROW, found);
        return;
    }
    auto* line = qobject_cast<QLineEdit*>(editor);
    const bool utc = is_utc_cell(index);
    if (line == nullptr || !(utc || is_real_cell(index))) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QVariant value = index.data(Qt::EditRole);
    QString text;
    if (value.isNull() || !value.isValid()) {
        text.clear();
    } else if (utc) {
        text = value.toString();
    } else if (is_real(value)) {
        text = round_trip_text(value.toDouble());
    } else {
        text = value.toString(); // a whole number or a text that an older version let in
    }
    line->setText(text);
    line->setProperty(ORIGINAL_TEXT, text);
}

void FloatDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (relational_model(index) != nullptr && combo != nullptr) {
        if (combo->currentIndex() < 0 ||
            combo->currentIndex() == combo->property(ORIGINAL_ROW).toInt()) {
            return; // nothing chosen, or the same row: nothing is written
        }
        model->setData(index, combo->currentData(), Qt::EditRole);
        return;
    }
    auto* line = qobject_cast<QLineEdit*>(editor);
    const bool utc = is_utc_cell(index);
    if (line == nullptr || !(utc || is_real_cell(index))) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString text = line->text();
    if (text == line->property(ORIGINAL_TEXT).toString()) {
        return; // untouched: nothing is written
    }
    if (utc) {
        if (text.trimmed().isEmpty()) {
            model->setData(index, QVariant(QMetaType::fromType<QString>()), Qt::EditRole);
        } else if (const auto typed = parse_typed_utc(text)) {
            // Stored in the one form every other stored instant has.
            model->setData(index, typed->text, Qt::EditRole);
        }
        return;
    }
    if (text.trimmed().isEmpty()) {
        model->setData(index, QVariant(QMetaType::fromType<double>()), Qt::EditRole);
        return;
    }
    const auto value = io::parse_decimal(text.toStdString());
    if (!value) {
        return; // refused by the validator; the old value stays
    }
    const QVariant old = index.data(Qt::EditRole);
    if (is_real(old) && !old.isNull() && old.toDouble() == *value) {
        return; // the same number written another way: nothing to store
    }
    model->setData(index, *value, Qt::EditRole);
}
