#pragma once
// The observing log in the Open Astronomy Log (OAL) 2.1, the XML format observing logbooks and
// planners exchange: export of sessions with their places, targets, equipment and observations,
// and import of 2.0 and 2.1 files (including those of producers that bend the schema).

#include "database/database.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace observations::oal {

/// The schema's namespace (OAL 2.1, schema revision 2011-08-08), written into every export.
inline constexpr const char* NAMESPACE = "http://groups.google.com/group/openastronomylog";
/// The namespaces read: the schema's, that of older 2.0 files, and the one the schema's
/// repository used for a while.
const std::vector<QString>& known_namespaces();

/// The name written for the site of a session stored without a place (OAL sessions need one); an
/// import reads it back as no place.
inline const QString NO_SITE_NAME = QStringLiteral("Lugar sin indicar");

struct ExportOptions {
    /// The sessions to write, by id; empty: every session. The equipment is always written whole,
    /// the observing list's objects as targets too.
    std::vector<std::int64_t> sessions;
    QString observer_name = QStringLiteral("Observador");
};

struct ExportResult {
    QByteArray xml; ///< UTF-8
    int sessions = 0;
    int observations = 0;
    /// Observations left out because neither they nor their session say when they were made.
    int undated = 0;
};

/// The observing log of the database at db_path as an OAL 2.1 document, valid against its schema.
/// Throws std::invalid_argument naming an id of `sessions` that is not stored.
ExportResult export_log(const std::string& db_path, const ExportOptions& options = {});

/// A file that cannot be imported: what() names the element and the line.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// How many rows of one kind an import added, and how many it found already stored.
struct ImportCount {
    int added = 0;
    int existing = 0;
};

struct ImportSummary {
    ImportCount sites, sessions, targets, observations;
    ImportCount telescopes, eyepieces, lenses, filters, cameras;
    /// Elements skipped because they are not read, each "<name> (línea N)", in order.
    QStringList skipped;
    bool cancelled = false; ///< nothing was stored
};

/// Called with the share done (0 to 1); returning false cancels, leaving nothing stored.
using Progress = std::function<bool(double)>;

/// Reads an OAL 2.0 or 2.1 document and stores what the database does not hold yet, all in one
/// transaction: sites as places (matched by name and coordinates), sessions (by date and place),
/// targets as the sessions' objects (by name), the equipment (by name and values), and the
/// observations (by session, object and time), so that a second import adds nothing. Targets no
/// observation refers to join the observing list. Unknown elements are skipped and listed; the
/// misspelling `apparantFOV` of some producers is read as `apparentFOV`. Malformed XML, a
/// reference to an id the file does not hold, a missing required value or an absurd number throws
/// ImportError and stores nothing.
ImportSummary import_log(const std::string& db_path, const QByteArray& xml,
                         const Progress& progress = {});

/// The summary as the windows and the command line tell it, in Spanish, one line per kind.
QString summary_text(const ImportSummary& s);

} // namespace observations::oal
