#include "common/prompts.hpp"

#include <QFileDialog>
#include <QPushButton>

namespace {
Prompts* installed = nullptr;
} // namespace

void QtPrompts::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtPrompts::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtPrompts::critical(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

QMessageBox::StandardButton QtPrompts::question(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button) {
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

int QtPrompts::choose(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text, const QStringList& buttons) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (int k = 0; k < buttons.size(); ++k) {
        // The first button acts, the last one gives up: the roles keep the platform's order.
        const auto role = k == buttons.size() - 1 && buttons.size() > 1 ? QMessageBox::RejectRole
                                                                        : QMessageBox::AcceptRole;
        added.push_back(box.addButton(buttons[k], role));
    }
    if (!added.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(added.front()));
        box.setEscapeButton(added.back());
    }
    box.exec();
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

QString QtPrompts::open_file(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtPrompts::save_file(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

Prompts& prompts() {
    static QtPrompts qt;
    return installed != nullptr ? *installed : qt;
}

void set_prompts(Prompts* p) {
    installed = p;
}
