#pragma once
// Database failures reach the user as a Spanish reason, never as the engine's own (English)
// message.

#include <QString>

/// For a message of the database engine (SQLite or Qt SQL), the Spanish reason alone, e.g. "la
/// base de datos está ocupada por otra ventana o programa; inténtelo de nuevo." for "database is
/// locked": the engine's English never reaches the user. The reason starts in lower case, to
/// follow a prefix such as "No se pudo guardar: ". A message it does not know (the program's own
/// Spanish texts among them) is returned unchanged.
QString db_error_text(const QString& detail);
