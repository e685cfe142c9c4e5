#pragma once
// A Prompts implementation for tests: records every box and dialog, answers from a script, and
// never blocks. Installed on construction, removed on destruction.

#include "common/prompts.hpp"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace testing_support {

struct ShownPrompt {
    QString kind; ///< "information", "warning", "critical", "question", "choose", "open_file",
                  ///< "save_file"
    QString title;
    QString text; ///< the message, or the caption of a file dialog
    QString dir;
    QString filter;
    /// For a question: the buttons offered and the one that Enter would press.
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QStringList choice_buttons; ///< the buttons offered by a "choose" box
};

class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts();
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    /// Answers for the next questions, in order; with none queued a question answers No.
    std::deque<QMessageBox::StandardButton> answers;
    /// Button texts for the next "choose" boxes, in order; a text not offered, or none queued,
    /// closes the box without a choice.
    std::deque<QString> choices;
    /// Called as each "choose" box is shown, before it is answered (to change the world meanwhile,
    /// as a user would before pressing "Reintentar").
    std::function<void()> on_choose;
    /// File names for the next file dialogs, in order; with none queued a dialog is cancelled.
    std::deque<QString> files;
    /// Everything shown so far, in order.
    std::vector<ShownPrompt> shown;

    /// The last prompt shown; fails the test when there is none.
    const ShownPrompt& last() const;
    /// The number of prompts of one kind.
    int count(const QString& kind) const;
    void clear() { shown.clear(); }

    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override;
    int choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
               const QStringList& buttons) override;
    QString open_file(QWidget* parent, const QString& caption, const QString& dir,
                      const QString& filter) override;
    QString save_file(QWidget* parent, const QString& caption, const QString& dir,
                      const QString& filter) override;
};

} // namespace testing_support
