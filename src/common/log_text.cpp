#include "common/log_text.hpp"

#include "io/control_text.hpp"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

void append_log_line(QTextEdit* log, const QString& text) {
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    if (!log->document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(QString::fromStdString(io::escape_controls(text.toStdString(), false)));
    // Keep the newest line in view, as append does.
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
}
