#include "common/db_error_text.hpp"

namespace {

struct Reason {
    const char* pattern; // found anywhere in the engine's message, ignoring case
    const char* text;
};

// SQLite's own messages (sqlite3_errstr and the constraint texts), most specific first.
constexpr Reason REASONS[] = {
    {"database is locked", "la base de datos está ocupada por otra ventana o programa; inténtelo "
                           "de nuevo."},
    {"database table is locked", "la base de datos está ocupada por otra ventana o programa; "
                                 "inténtelo de nuevo."},
    {"readonly database", "la base de datos está abierta en solo lectura (o su archivo no "
                          "admite escritura); no se ha cambiado nada."},
    {"unable to open database", "no se pudo abrir el archivo de la base de datos."},
    {"database or disk is full", "no queda espacio en el disco para la base de datos."},
    {"disk i/o error", "error de disco al leer o escribir la base de datos."},
    {"malformed", "el archivo de la base de datos está dañado."},
    {"database schema has changed", "la base de datos ha cambiado mientras se leía; inténtelo de "
                                    "nuevo."},
    {"interrupted", "la operación se interrumpió; inténtelo de nuevo."},
    {"out of memory", "no hay memoria suficiente para la operación."},
    {"authorization denied", "la base de datos no permite esta operación."},
    {"not authorized", "la base de datos no permite esta operación."},
    {"file is not a database", "el archivo no es una base de datos válida."},
    {"unique constraint failed", "ya existe una fila con ese mismo valor."},
    {"foreign key constraint failed", "la fila está ligada a otras filas de la base de datos."},
    {"not null constraint failed", "falta un valor obligatorio."},
    {"check constraint failed", "un valor no cumple las reglas de la tabla."},
    {"datatype mismatch", "un valor no es del tipo esperado."},
    {"no such table", "la base de datos no tiene la estructura esperada."},
    {"no such column", "la base de datos no tiene la estructura esperada."},
    {"has no column named", "la base de datos no tiene la estructura esperada."},
};

} // namespace

QString db_error_text(const QString& detail) {
    for (const Reason& r : REASONS) {
        if (detail.contains(QLatin1String(r.pattern), Qt::CaseInsensitive)) {
            return QString::fromUtf8(r.text);
        }
    }
    return detail;
}
