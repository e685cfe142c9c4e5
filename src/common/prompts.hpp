#pragma once
// Every message box and file dialog of the program goes through this one interface, so tests can
// install a scripted implementation that records what was shown and answers dialogs.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    /// Yes/No question; returns the button chosen.
    virtual QMessageBox::StandardButton
    question(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
             QMessageBox::StandardButton default_button = QMessageBox::No) = 0;
    /// A box offering the given buttons, in order; returns the index of the one chosen, or -1
    /// when the box was closed without choosing (Escape chooses the last button).
    virtual int choose(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text, const QStringList& buttons) = 0;
    /// Empty when cancelled.
    virtual QString open_file(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) = 0;
    /// Empty when cancelled.
    virtual QString save_file(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) = 0;
};

/// The real dialogs.
class QtPrompts : public Prompts {
public:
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

/// The prompts in force: the Qt ones unless a test installed others.
Prompts& prompts();
/// Installs p (not owned) for the rest of the run, or the Qt prompts again when p is null.
void set_prompts(Prompts* p);
