#include "support/scripted_prompts.hpp"

#include <gtest/gtest.h>

namespace testing_support {

ScriptedPrompts::ScriptedPrompts() {
    set_prompts(this);
}

ScriptedPrompts::~ScriptedPrompts() {
    set_prompts(nullptr);
}

const ShownPrompt& ScriptedPrompts::last() const {
    static const ShownPrompt none;
    if (shown.empty()) {
        ADD_FAILURE() << "no prompt was shown";
        return none;
    }
    return shown.back();
}

int ScriptedPrompts::count(const QString& kind) const {
    int n = 0;
    for (const auto& p : shown) {
        n += p.kind == kind ? 1 : 0;
    }
    return n;
}

void ScriptedPrompts::information(QWidget*, const QString& title, const QString& text) {
    shown.push_back({"information", title, text, {}, {}, {}, QMessageBox::NoButton, {}});
}

void ScriptedPrompts::warning(QWidget*, const QString& title, const QString& text) {
    shown.push_back({"warning", title, text, {}, {}, {}, QMessageBox::NoButton, {}});
}

void ScriptedPrompts::critical(QWidget*, const QString& title, const QString& text) {
    shown.push_back({"critical", title, text, {}, {}, {}, QMessageBox::NoButton, {}});
}

QMessageBox::StandardButton ScriptedPrompts::question(QWidget*, const QString& title,
                                                      const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton default_button) {
    shown.push_back({"question", title, text, {}, {}, buttons, default_button, {}});
    if (answers.empty()) {
        return QMessageBox::No;
    }
    const auto a = answers.front();
    answers.pop_front();
    return a;
}

int ScriptedPrompts::choose(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                            const QStringList& buttons) {
    shown.push_back({"choose", title, text, {}, {}, {}, QMessageBox::NoButton, buttons});
    if (on_choose) {
        on_choose();
    }
    if (choices.empty()) {
        return -1;
    }
    const QString choice = choices.front();
    choices.pop_front();
    return static_cast<int>(buttons.indexOf(choice));
}

QString ScriptedPrompts::open_file(QWidget*, const QString& caption, const QString& dir,
                                   const QString& filter) {
    shown.push_back({"open_file", {}, caption, dir, filter, {}, QMessageBox::NoButton, {}});
    if (files.empty()) {
        return {};
    }
    QString f = files.front();
    files.pop_front();
    return f;
}

QString ScriptedPrompts::save_file(QWidget*, const QString& caption, const QString& dir,
                                   const QString& filter) {
    shown.push_back({"save_file", {}, caption, dir, filter, {}, QMessageBox::NoButton, {}});
    if (files.empty()) {
        return {};
    }
    QString f = files.front();
    files.pop_front();
    return f;
}

} // namespace testing_support
