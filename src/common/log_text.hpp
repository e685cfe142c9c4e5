#pragma once
// Lines of the import logs. Text that comes from outside (names and messages of a web service) is
// shown as it is written: never as markup, and never split into lines of its own.

#include <QString>

class QTextEdit;

/// Appends one line of plain text to a log box: markup is shown literally and control characters
/// escaped, so that one call is always exactly one line.
void append_log_line(QTextEdit* log, const QString& text);
