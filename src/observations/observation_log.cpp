/*
 * Keeps an astronomy observing diary in an SQLite file: sessions, the objects seen in them,
 * observations with their equipment and sky position, copied pictures and stored spectra. Each
 * public method of ObservationLog opens its own connection from the stored path and busy timeout.
 * Queries use a read-only connection. Writes run inside one IMMEDIATE transaction, so a thrown
 * failure leaves no partial rows. Observations are always filed through object_for and
 * insert_observation, which also stores equipment. Deleting a session removes its rows first and
 * only then the picture files it alone named.
 */
#include "observations/observation_log.hpp"

#include "astro/time.hpp"
#include "database/data_folder.hpp"
#include "io/copy_file.hpp"
#include "store/cells.hpp"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace observations {

namespace {

// Thrown by update_session and add_observation when the session id matches no row.
const QString SESSION_GONE = QStringLiteral("la sesión ya no existe en la base de datos");

// Wraps a user-facing message as a std::runtime_error in UTF-8, so callers catch one exception
// type for every failure here.
std::runtime_error failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

// The file a stored picture path names (db::picture_file).
QString in_data_folder(const QString& stored) {
    return QString::fromStdString(db::picture_file(stored.toStdString()).string());
}

// Reads a column as text; a NULL column comes back as an empty QString, which callers treat as
// absent.
QString text_of(const SQLite::Column& column) {
    return QString::fromStdString(column.getString());
}

// The UTF-8 form every QString takes before it is bound to a statement.
std::string bytes(const QString& text) {
    return text.toStdString();
}

// The rows of a table that belong to a session: its own, and those of its observations. The
// session's id goes into both placeholders.
const std::string OF_SESSION = "(session_id = ?1 OR observation_id IN (SELECT id FROM "
                               "obs_observations WHERE session_id = ?1))";

/// The extension with its dot, lower case; empty for a name without one (or a hidden file's
/// leading dot).
QString extension_of(const QString& path) {
    // For example "M42.JPG" gives ".jpg", "a.tar.gz" gives ".gz", and ".hidden" gives empty,
    // because a dot at index 0 fails the dot > 0 test.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot).toLower() : QString();
}

// The message the observer reads when the picture cannot be copied.
QString copy_failure_text(const io::CopyError& e) {
    // Two kinds return a message without e.reason(). The other two fall through to the shared ":
    // reason" suffix.
    QString text;
    switch (e.kind()) {
    case io::CopyError::Kind::folder_not_created:
        return QStringLiteral("no se pudo crear la carpeta ") + e.path();
    case io::CopyError::Kind::source_unreadable:
        text = QStringLiteral("no se pudo leer la captura ") + e.path();
        break;
    case io::CopyError::Kind::target_in_the_way:
        return QStringLiteral("no se pudo reemplazar ") + e.path();
    case io::CopyError::Kind::target_unwritable:
        text = QStringLiteral("no se pudo escribir ") + e.path();
        break;
    }
    return text + QStringLiteral(": ") + e.reason();
}

// Never opened with OPEN_CREATE: an empty file would pass for the database on the next start.
SQLite::Database open_connection(const std::string& path, int timeout_ms, bool write) {
    // Read-only for queries; the busy timeout makes a locked file wait up to timeout_ms before
    // SQLite reports it busy.
    SQLite::Database conn =
        db::open_database(path, write ? SQLite::OPEN_READWRITE : SQLite::OPEN_READONLY);
    conn.setBusyTimeout(timeout_ms);
    return conn;
}

// The session's object of the observation's name, so that a second observation of "Marte" is
// filed under the first one's object; added when the session has none of that name.
std::int64_t object_for(SQLite::Database& conn, std::int64_t session,
                        const NewObservation& observation) {
    // ORDER BY id LIMIT 1 picks the oldest match when a session holds several objects of one name.
    SQLite::Statement find(conn, "SELECT id FROM obs_objects WHERE session_id = ? AND "
                                 "object_name = ? ORDER BY id LIMIT 1");
    find.bind(1, session);
    find.bind(2, bytes(observation.object_name));
    if (find.executeStep()) {
        return find.getColumn(0).getInt64();
    }
    // The observation's category is stored as the new object's description.
    SQLite::Statement q(
        conn, "INSERT INTO obs_objects(session_id, object_name, description) VALUES(?, ?, ?)");
    q.bind(1, session);
    q.bind(2, bytes(observation.object_name));
    q.bind(3, bytes(observation.category));
    q.exec();
    return conn.getLastInsertRowid();
}

// Widens to std::int64_t so the 64-bit bind overload is chosen; an empty optional binds NULL.
void bind_optional_id(SQLite::Statement& q, int i, const std::optional<long long>& v) {
    if (v) {
        q.bind(i, static_cast<std::int64_t>(*v));
    } else {
        q.bind(i);
    }
}

// Same as bind_optional_id for any type SQLite::Statement can bind directly, such as doubles and
// ints.
template <class T> void bind_optional(SQLite::Statement& q, int i, const std::optional<T>& v) {
    if (v) {
        q.bind(i, *v);
    } else {
        q.bind(i);
    }
}

// Stores what the observation was made with (the diary gains the columns first when it is older)
// and keeps its pieces as the combination offered next, with the formula already chosen.
void store_equipment(SQLite::Database& conn, std::int64_t observation,
                     const ObservationEquipment& e) {
    if (e.empty()) {
        return;
    }
    // Checked before the schema is touched or the row updated. The throw leaves the caller's
    // transaction uncommitted, so the new observation row is undone too.
    if (const std::string p = problem(e); !p.empty()) {
        throw failure(QString::fromStdString(p));
    }
    ensure_equipment_schema(conn);
    // Twelve placeholders: six piece ids, five measurements, then the observation id.
    SQLite::Statement q(conn, "UPDATE obs_observations SET telescope_id=?, binocular_id=?, "
                              "eyepiece_id=?, lens_id=?, filter_id=?, camera_id=?, "
                              "magnification=?, seeing=?, sky_nelm=?, sky_sqm=?, rating=? "
                              "WHERE id=?");
    bind_optional_id(q, 1, e.pieces.telescope_id);
    bind_optional_id(q, 2, e.pieces.binocular_id);
    bind_optional_id(q, 3, e.pieces.eyepiece_id);
    bind_optional_id(q, 4, e.pieces.lens_id);
    bind_optional_id(q, 5, e.pieces.filter_id);
    bind_optional_id(q, 6, e.pieces.camera_id);
    bind_optional(q, 7, e.magnification);
    bind_optional(q, 8, e.seeing);
    bind_optional(q, 9, e.sky_nelm);
    bind_optional(q, 10, e.sky_sqm);
    bind_optional(q, 11, e.rating);
    q.bind(12, observation);
    q.exec();
    // The offered combination changes only when a telescope or binocular was chosen; its formula
    // is taken from the stored current one rather than from this observation.
    if (e.pieces.telescope_id || e.pieces.binocular_id) {
        Combination next = e.pieces;
        next.formula = read_current(conn).formula;
        write_current(conn, next);
    }
}

// Must run inside the caller's transaction, since store_equipment may throw after the row is
// inserted.
std::int64_t insert_observation(SQLite::Database& conn, std::int64_t session,
                                std::int64_t object_id, const NewObservation& observation,
                                const std::optional<SkyPosition>& position = std::nullopt) {
    SQLite::Statement q(conn, "INSERT INTO obs_observations(session_id, object_id, description, "
                              "utc, jd, altitude_deg, azimuth_deg, ra_deg, dec_deg) "
                              "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.bind(1, session);
    q.bind(2, object_id);
    q.bind(3, bytes(observation.description));
    q.bind(4, bytes(observation.utc));
    q.bind(5, observation.jd);
    // Left empty, as before, unless the caller knows where the object stood.
    if (position) {
        q.bind(6, position->altitude_deg);
        q.bind(7, position->azimuth_deg);
    }
    // Coordinates are stored only as a pair; a lone right ascension or declination leaves both
    // NULL.
    if (observation.ra_deg && observation.dec_deg) {
        q.bind(8, *observation.ra_deg);
        q.bind(9, *observation.dec_deg);
    }
    q.exec();
    // The id is taken before store_equipment runs its own UPDATE, which does not change the last
    // insert rowid.
    const std::int64_t id = conn.getLastInsertRowid();
    store_equipment(conn, id, observation.equipment);
    return id;
}

// Binds the Julian Date of the instant a UTC text names, so that the row states one instant
// twice; empty when the text names none.
void bind_jd_of(SQLite::Statement& q, int index, const QString& utc) {
    // An unparsable text, or one naming an impossible date such as a 31st of February, binds NULL
    // rather than a wrong number.
    const auto t = astro::parse_utc(bytes(utc));
    if (t && astro::is_valid_calendar_time(*t)) {
        q.bind(index, astro::utc_to_jd(*t));
    } else {
        q.bind(index);
    }
}

void read_report_equipment(SQLite::Database& conn, std::vector<ReportObservation>& rows) {
    // One statement serves every row, reset and rebound each time. COALESCE puts a telescope name,
    // or else a binocular name, in row.telescope.
    SQLite::Statement q(
        conn, "SELECT o.telescope_id, o.binocular_id, o.eyepiece_id, o.lens_id, o.filter_id, "
              "o.camera_id, o.magnification, o.seeing, o.sky_nelm, o.sky_sqm, o.rating, "
              "COALESCE(t.name, b.name), e.name, l.name, f.name, c.name "
              "FROM obs_observations AS o "
              "LEFT JOIN eq_telescopes AS t ON t.id = o.telescope_id "
              "LEFT JOIN eq_binoculars AS b ON b.id = o.binocular_id "
              "LEFT JOIN eq_eyepieces AS e ON e.id = o.eyepiece_id "
              "LEFT JOIN eq_lenses AS l ON l.id = o.lens_id "
              "LEFT JOIN eq_filters AS f ON f.id = o.filter_id "
              "LEFT JOIN eq_cameras AS c ON c.id = o.camera_id WHERE o.id = ?");
    for (ReportObservation& row : rows) {
        q.reset();
        q.bind(1, row.id);
        // A row whose observation no longer exists keeps its equipment empty instead of stopping
        // the loop.
        if (!q.executeStep()) {
            continue;
        }
        ObservationEquipment& e = row.equipment;
        e.pieces.telescope_id = store::id_or_null(q.getColumn(0));
        e.pieces.binocular_id = store::id_or_null(q.getColumn(1));
        e.pieces.eyepiece_id = store::id_or_null(q.getColumn(2));
        e.pieces.lens_id = store::id_or_null(q.getColumn(3));
        e.pieces.filter_id = store::id_or_null(q.getColumn(4));
        e.pieces.camera_id = store::id_or_null(q.getColumn(5));
        e.magnification = store::real_or_null(q.getColumn(6));
        e.seeing = store::int_or_null(q.getColumn(7));
        e.sky_nelm = store::real_or_null(q.getColumn(8));
        e.sky_sqm = store::real_or_null(q.getColumn(9));
        e.rating = store::int_or_null(q.getColumn(10));
        row.telescope = text_of(q.getColumn(11));
        row.eyepiece = text_of(q.getColumn(12));
        row.lens = text_of(q.getColumn(13));
        row.filter = text_of(q.getColumn(14));
        row.camera = text_of(q.getColumn(15));
    }
}

} // namespace

ObservationLog::ObservationLog(std::string db_path, int busy_timeout_ms)
    : db_path_(std::move(db_path)), busy_timeout_ms_(busy_timeout_ms) {}

std::vector<SessionEntry> ObservationLog::sessions() const {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, false);
    // Highest id first, so the newest session leads the list.
    SQLite::Statement q(conn, "SELECT id, name FROM obs_sessions ORDER BY id DESC");
    std::vector<SessionEntry> out;
    while (q.executeStep()) {
        out.push_back({q.getColumn(0).getInt64(), text_of(q.getColumn(1))});
    }
    return out;
}

std::vector<SessionWhen> ObservationLog::session_times() const {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, false);
    SQLite::Statement q(conn, "SELECT id, date_jd, location_id, date_utc FROM obs_sessions ORDER "
                              "BY id DESC");
    std::vector<SessionWhen> out;
    while (q.executeStep()) {
        SessionWhen when;
        when.id = q.getColumn(0).getInt64();
        // A stored numeric date_jd is used as is. Otherwise the date is computed from date_utc,
        // and when both fail date_jd stays unset.
        if (q.getColumn(1).isFloat() || q.getColumn(1).isInteger()) {
            when.date_jd = q.getColumn(1).getDouble();
        } else if (const auto t = astro::parse_utc(q.getColumn(3).getString());
                   t && astro::is_valid_calendar_time(*t)) {
            when.date_jd = astro::utc_to_jd(*t); // a row written without its Julian Date
        }
        // A NULL or non-integer location leaves location_id unset.
        if (q.getColumn(2).isInteger()) {
            when.location_id = q.getColumn(2).getInt64();
        }
        out.push_back(when);
    }
    return out;
}

std::vector<ObjectEntry> ObservationLog::objects() const {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, false);
    // Sorted by name, not by session, so one name can appear once for each session that filed it.
    SQLite::Statement q(conn, "SELECT rowid, object_name FROM obs_objects ORDER BY object_name");
    std::vector<ObjectEntry> out;
    while (q.executeStep()) {
        out.push_back({q.getColumn(0).getInt64(), text_of(q.getColumn(1))});
    }
    return out;
}

std::vector<LastObservation> ObservationLog::last_observations() const {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, false);
    // Per object name, the latest Julian Date among its observations. An observation without a jd,
    // or an object without observations, falls back to its session's date_jd. For example, an
    // object seen at 2460000.5 and one whose session has date_jd 2460001.5 give 2460001.5.
    SQLite::Statement q(conn, "SELECT o.object_name, MAX(COALESCE(b.jd, s.date_jd)) FROM "
                              "obs_objects o LEFT JOIN obs_observations b ON b.object_id = o.id "
                              "LEFT JOIN obs_sessions s ON s.id = o.session_id "
                              "WHERE o.object_name IS NOT NULL GROUP BY o.object_name "
                              "ORDER BY o.object_name");
    std::vector<LastObservation> out;
    while (q.executeStep()) {
        LastObservation l;
        l.object_name = text_of(q.getColumn(0));
        // NULL when neither an observation nor the session supplied a date; jd then stays unset.
        if (!q.getColumn(1).isNull()) {
            l.jd = q.getColumn(1).getDouble();
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::optional<SessionDetails> ObservationLog::session(std::int64_t id) const {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, false);
    SQLite::Statement q(conn, "SELECT name, date_utc, notes FROM obs_sessions WHERE id=?");
    q.bind(1, id);
    // An unknown id gives nullopt rather than an exception.
    if (!q.executeStep()) {
        return std::nullopt;
    }
    return SessionDetails{text_of(q.getColumn(0)), text_of(q.getColumn(1)),
                          text_of(q.getColumn(2))};
}

std::int64_t ObservationLog::create_session(const NewSession& session,
                                            const std::optional<NewObservation>& first,
                                            const std::optional<SkyPosition>& first_position) {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, true);
    // IMMEDIATE takes the write lock at once, so the busy timeout applies here rather than partway
    // through the inserts.
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement q(conn, "INSERT INTO obs_sessions(name, location_id, date_utc, date_jd, "
                              "notes) VALUES(?, ?, ?, ?, ?)");
    q.bind(1, bytes(session.name));
    if (session.location_id) {
        q.bind(2, *session.location_id);
    } else {
        q.bind(2);
    }
    q.bind(3, bytes(session.date_utc));
    // date_jd is bound as given, not derived from date_utc as update_session derives it.
    q.bind(4, session.date_jd);
    q.bind(5, bytes(session.notes));
    q.exec();
    const std::int64_t id = conn.getLastInsertRowid();
    if (first) {
        // An explicit first_position wins over the one carried by the observation. The session row
        // and its first observation commit together or not at all.
        insert_observation(conn, id, object_for(conn, id, *first), *first,
                           first_position ? first_position : first->position);
    }
    tx.commit();
    return id;
}

void ObservationLog::update_session(std::int64_t id, const SessionDetails& details) {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, true);
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement q(
        conn, "UPDATE obs_sessions SET name=?, date_utc=?, date_jd=?, notes=? WHERE id=?");
    q.bind(1, bytes(details.name));
    q.bind(2, bytes(details.date_utc));
    bind_jd_of(q, 3, details.date_utc);
    q.bind(4, bytes(details.notes));
    q.bind(5, id);
    // exec returns the number of changed rows; zero means no session has this id, and the throw
    // leaves the transaction uncommitted.
    if (q.exec() == 0) {
        throw failure(SESSION_GONE);
    }
    tx.commit();
}

StoredObservation ObservationLog::add_observation(std::int64_t session,
                                                  const NewObservation& observation,
                                                  const std::optional<QString>& picture) {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, true);
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);

    // Checked inside the transaction, so the session cannot vanish between this check and the
    // inserts.
    SQLite::Statement exists(conn, "SELECT 1 FROM obs_sessions WHERE id=?");
    exists.bind(1, session);
    if (!exists.executeStep()) {
        throw failure(SESSION_GONE);
    }

    StoredObservation stored;
    stored.object_id = object_for(conn, session, observation);
    stored.observation_id =
        insert_observation(conn, session, stored.object_id, observation, observation.position);

    // Taken back, like the rows, by any failure before the commit.
    io::FileCopy files;
    if (picture) {
        const QString ext = extension_of(*picture);
        // Named after both ids, so each observation gets its own file. For observation 12 of
        // object 3 and source "M42.JPG" this gives PICTURES_FOLDER + "/obs_12_3.jpg".
        stored.picture_path = PICTURES_FOLDER + QStringLiteral("/obs_") +
                              QString::number(stored.observation_id) + QStringLiteral("_") +
                              QString::number(stored.object_id) + ext;
        try {
            files.make_folder(in_data_folder(PICTURES_FOLDER));
            files.copy(*picture, in_data_folder(stored.picture_path));
        } catch (const io::CopyError& e) {
            // The copy error becomes the same runtime_error type as other failures, and the
            // observation rows are rolled back with it.
            throw failure(copy_failure_text(e));
        }
        SQLite::Statement img(conn, "INSERT INTO obs_images(session_id, object_id, observation_id, "
                                    "path, format) VALUES(?, ?, ?, ?, ?)");
        img.bind(1, session);
        img.bind(2, stored.object_id);
        img.bind(3, stored.observation_id);
        img.bind(4, bytes(stored.picture_path));
        // The format is the extension without its dot, for example "jpg"; it is empty for a source
        // without an extension.
        img.bind(5, bytes(ext.mid(1)));
        img.exec();
    }
    tx.commit();
    // Kept only after the commit succeeded, so the copied file and its row exist together.
    files.keep();
    return stored;
}

SessionContents ObservationLog::contents(std::int64_t session) const {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, false);
    SessionContents out;
    // Counts only observations made directly in the session.
    SQLite::Statement made(conn, "SELECT COUNT(*) FROM obs_observations WHERE session_id = ?");
    made.bind(1, session);
    made.executeStep();
    out.observations = made.getColumn(0).getInt();
    // Images are counted both when filed on the session and when filed on one of its observations;
    // OF_SESSION binds the id once as ?1.
    SQLite::Statement images(conn, "SELECT COUNT(*) FROM obs_images WHERE " + OF_SESSION);
    images.bind(1, session);
    images.executeStep();
    out.images = images.getColumn(0).getInt();
    return out;
}

std::vector<QString> ObservationLog::delete_session(std::int64_t session) {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, true);
    std::vector<QString> pictures;
    {
        SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
        // Both the picture path and the bmp_path are gathered before the rows go, because
        // afterwards nothing names them.
        SQLite::Statement named(conn, "SELECT path, bmp_path FROM obs_images WHERE " + OF_SESSION);
        named.bind(1, session);
        while (named.executeStep()) {
            for (int c = 0; c < 2; ++c) {
                const QString path = text_of(named.getColumn(c));
                if (!path.isEmpty()) {
                    pictures.push_back(path);
                }
            }
        }
        // Children first, the session last.
        const std::string deletes[] = {
            "DELETE FROM obs_spectra_points WHERE spectrum_id IN (SELECT id FROM obs_spectra "
            "WHERE " +
                OF_SESSION + ")",
            "DELETE FROM obs_spectra WHERE " + OF_SESSION,
            "DELETE FROM obs_images WHERE " + OF_SESSION,
            "DELETE FROM obs_observations WHERE session_id = ?1",
            "DELETE FROM obs_objects WHERE session_id = ?1",
            "DELETE FROM obs_sessions WHERE id = ?1",
        };
        // Each statement names the session only as ?1, so a single bind serves every entry in the
        // list.
        for (const std::string& sql : deletes) {
            SQLite::Statement q(conn, sql);
            q.bind(1, session);
            q.exec();
        }
        tx.commit();
    }

    // The files go only once the rows are gone for good, and only the copies this program made: a
    // picture elsewhere is the user's own, and a copy that another image row still names stays.
    const QString folder = QDir(in_data_folder(PICTURES_FOLDER)).canonicalPath() + QLatin1Char('/');
    std::vector<QString> removed;
    // Prepared once and reset for each path. It runs after the commit, so it sees only rows of
    // other sessions.
    SQLite::Statement still(conn, "SELECT 1 FROM obs_images WHERE path = ?1 OR bmp_path = ?1");
    for (const QString& path : pictures) {
        const QString file = QFileInfo(in_data_folder(path)).canonicalFilePath();
        // The file must exist and lie inside the pictures folder. The trailing slash on folder
        // stops a sibling such as "pictures2/x.jpg" from matching "pictures/".
        if (file.isEmpty() || folder.size() == 1 || !file.startsWith(folder)) {
            continue;
        }
        still.reset();
        still.bind(1, bytes(path));
        if (still.executeStep()) {
            continue;
        }
        // A file that cannot be removed is left out of the returned list, so callers learn which
        // files actually went.
        if (QFile::remove(file)) {
            removed.push_back(path);
        }
    }
    return removed;
}

SessionReportData ObservationLog::read_session_report_data(std::int64_t session) const {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, false);
    SessionReportData out;

    SQLite::Statement head(conn, "SELECT s.name, s.date_utc, s.notes, l.name "
                                 "FROM obs_sessions AS s "
                                 "LEFT JOIN observer_locations AS l ON l.id = s.location_id "
                                 "WHERE s.id = ?");
    head.bind(1, session);
    // An unknown session leaves out.session at its default, and the observation list below comes
    // back empty.
    if (head.executeStep()) {
        out.session = ReportSession{text_of(head.getColumn(0)), text_of(head.getColumn(1)),
                                    text_of(head.getColumn(2)), text_of(head.getColumn(3))};
    }

    // The inner join drops any observation whose object row is missing. ORDER BY o.id keeps the
    // diary order.
    SQLite::Statement obs(conn, "SELECT o.id, b.object_name, b.description, o.utc, o.description "
                                "FROM obs_observations AS o "
                                "JOIN obs_objects AS b ON b.id = o.object_id "
                                "WHERE o.session_id = ? ORDER BY o.id");
    obs.bind(1, session);
    while (obs.executeStep()) {
        ReportObservation row;
        row.id = obs.getColumn(0).getInt64();
        row.object_name = text_of(obs.getColumn(1));
        row.category = text_of(obs.getColumn(2));
        row.utc = text_of(obs.getColumn(3));
        row.description = text_of(obs.getColumn(4));
        out.observations.push_back(std::move(row));
    }

    // An older diary without the equipment columns or tables reports observations without
    // equipment.
    if (has_equipment_columns(conn) && has_equipment_tables(conn)) {
        read_report_equipment(conn, out.observations);
    }

    SQLite::Statement images(conn,
                             "SELECT path FROM obs_images WHERE observation_id=? ORDER BY id");
    // One reused statement per observation gathers its pictures in insertion order.
    for (ReportObservation& row : out.observations) {
        images.reset();
        images.bind(1, row.id);
        while (images.executeStep()) {
            row.picture_paths.push_back(text_of(images.getColumn(0)));
        }
    }
    return out;
}

std::int64_t ObservationLog::store_spectrum(const NewSpectrum& spectrum,
                                            const std::vector<SpectrumPoint>& points) {
    SQLite::Database conn = open_connection(db_path_, busy_timeout_ms_, true);
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);

    SQLite::Statement head(conn, "INSERT INTO obs_spectra (session_id, object_id, observation_id, "
                                 "source_path, center_row, calibration_a, calibration_b, utc, jd) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);");
    head.bind(1, spectrum.session_id);
    head.bind(2, spectrum.object_id);
    // An observation_id of zero or below stores NULL, so the spectrum belongs only to the session
    // and object.
    if (spectrum.observation_id > 0) {
        head.bind(3, spectrum.observation_id);
    } else {
        head.bind(3);
    }
    head.bind(4, bytes(spectrum.source_path));
    head.bind(5, spectrum.center_row);
    head.bind(6, spectrum.calibration_a);
    head.bind(7, spectrum.calibration_b);
    head.bind(8, bytes(spectrum.utc));
    // jd is derived from the same utc text, or NULL when that text names no valid instant.
    bind_jd_of(head, 9, spectrum.utc);
    head.exec();
    const std::int64_t id = conn.getLastInsertRowid();

    SQLite::Statement point(conn, "INSERT INTO obs_spectra_points (spectrum_id, x, intensity, "
                                  "wavelength_nm) VALUES (?, ?, ?, ?);");
    // Header and points share the transaction, so a failure on any point leaves no spectrum at
    // all; reset after each exec lets the statement run again with new values.
    for (const SpectrumPoint& p : points) {
        point.bind(1, id);
        point.bind(2, p.x);
        point.bind(3, p.intensity);
        point.bind(4, p.wavelength_nm);
        point.exec();
        point.reset();
    }
    tx.commit();
    return id;
}

} // namespace observations
