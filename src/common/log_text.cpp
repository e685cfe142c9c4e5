#include "common/log_text.hpp"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

QString escape_control(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
                          u == 0x200E || u == 0x200F || u == 0x061C;
        if (u == '\n') {
            out += QLatin1String("\\n");
        } else if (u == '\r') {
            out += QLatin1String("\\r");
        } else if (u == '\t') {
            out += QLatin1String("\\t");
        } else if (c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029 || bidi) {
            out += QStringLiteral("\\u{%1}").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

void append_log_line(QTextEdit* log, const QString& text) {
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    if (!log->document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(escape_control(text));
    // Keep the newest line in view, as append does.
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
}
