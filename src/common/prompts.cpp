#include "common/prompts.hpp"

#include <QFileDialog>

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
