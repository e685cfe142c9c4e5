#include "common/date_field.hpp"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

#include <algorithm>

namespace {

class TypingOverSelection : public QObject {
public:
    TypingOverSelection(QDateTimeEdit* field, QLineEdit* editor)
        : QObject(field), field_(field), editor_(editor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            const QString selected = editor_->selectedText();
            // A selection holding a separator covers more than one section.
            const bool several = std::any_of(selected.cbegin(), selected.cend(),
                                             [](QChar c) { return !c.isDigit(); });
            if (text.size() != 1) {
                return QObject::eventFilter(watched, event);
            }
            if (text.front().isDigit() && several) {
                // The cursor at the selection's start makes that section current; selecting it
                // lets the key replace it as a key typed into a selected section does.
                editor_->setCursorPosition(editor_->selectionStart());
                field_->setSelectedSection(field_->currentSection());
            } else if (!text.front().isDigit() && !several) {
                // A full section moves on to the next one (selected) by itself; the separator
                // typed next would skip that section too.
                const int at = editor_->hasSelectedText() ? editor_->selectionStart()
                                                          : editor_->cursorPosition();
                if (at > 0 && editor_->text().at(at - 1) == text.front()) {
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDateTimeEdit* field_;
    QLineEdit* editor_;
};

} // namespace

void accept_typing_over_selection(QDateTimeEdit* field) {
    // Key events reach the field itself; its line edit holds the selection.
    auto* editor = field->findChild<QLineEdit*>();
    if (editor != nullptr) {
        field->installEventFilter(new TypingOverSelection(field, editor));
    }
}
