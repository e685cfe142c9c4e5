#pragma once
// The observation log's rows: sessions, their objects and observations, the pictures attached to
// observations and the spectra taken of them. Every read and write of these tables goes through
// ObservationLog, so that a session, an observation with its picture, or a deleted session with
// everything recorded in it is stored, or removed, whole.

#include "database/database.hpp"
#include "observations/equipment_store.hpp"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace observations {

/// Where pictures attached to observations are copied, relative to the data folder
/// (db::data_dir), and so stored. Deleting a session removes the copies made there for it.
inline const QString PICTURES_FOLDER = QStringLiteral("images/observations");

/// A session as lists show it.
struct SessionEntry {
    std::int64_t id = 0;
    QString name;
};

/// An observed object as lists show it (a spectrum is stored against one).
struct ObjectEntry {
    std::int64_t id = 0;
    QString name;
};

/// An observed object's name with the instant of its latest observation (UTC Julian Date): the
/// observation's own, else its session's; none when neither is stored.
struct LastObservation {
    QString object_name;
    std::optional<double> jd;
};

/// The fields of a session that the observer edits.
struct SessionDetails {
    QString name;
    QString date_utc;
    QString notes;
};

/// When and where a session was held, as stored.
struct SessionWhen {
    std::int64_t id = 0;
    /// The stored Julian Date, else that of the stored UTC date; none when the row has neither.
    std::optional<double> date_jd;
    std::optional<std::int64_t> location_id; ///< none when the row names no place
};

/// A session to create.
struct NewSession {
    QString name;
    std::optional<std::int64_t> location_id; ///< none: stored empty
    QString date_utc;                        ///< "AAAA-MM-DD HH:MM:SS"
    double date_jd = 0.0;
    QString notes;
};

/// Where an object stands in an observer's sky: altitude above the horizon and azimuth from the
/// north through the east, degrees.
struct SkyPosition {
    double altitude_deg = 0.0;
    double azimuth_deg = 0.0;
};

/// An observation to add: the object it is of, and what was seen when.
struct NewObservation {
    QString object_name;
    QString category; ///< stored as the object's description
    QString description;
    QString utc; ///< "AAAA-MM-DD HH:MM:SS"
    double jd = 0.0;
    /// Where the object stood in the observer's sky, when known.
    std::optional<SkyPosition> position;
    /// Its right ascension and declination, degrees, when known (a chart's object gives them).
    std::optional<double> ra_deg;
    std::optional<double> dec_deg;
    /// What it was made with, and the sky; stored (and kept as the combination offered next)
    /// when not empty.
    ObservationEquipment equipment;
};

/// The rows an added observation got.
struct StoredObservation {
    std::int64_t object_id = 0;
    std::int64_t observation_id = 0;
    QString picture_path; ///< the copy, relative to the working folder; empty without a picture
};

/// How much of a session a deletion takes with it.
struct SessionContents {
    int observations = 0;
    int images = 0; ///< the session's own and those of its observations
};

/// What the report of a session shows.
struct ReportSession {
    QString name;
    QString date_utc;
    QString notes;
    QString place; ///< the location's name; empty without one
};

struct ReportObservation {
    std::int64_t id = 0;
    QString object_name;
    QString category;
    QString utc;
    QString description;
    std::vector<QString> picture_paths; ///< as stored, in the order they were attached
    /// What it was made with: the values, and the names of the pieces still stored (empty for
    /// none or one deleted since).
    ObservationEquipment equipment;
    QString telescope; ///< the telescope's or the binoculars' name
    QString eyepiece;
    QString lens;
    QString filter;
    QString camera;
};

struct SessionReportData {
    std::optional<ReportSession> session; ///< none when no session has the id
    /// The observations of the session whose object is stored, in the order they were made.
    std::vector<ReportObservation> observations;
};

/// What is stored with a spectrum besides its points.
struct NewSpectrum {
    std::int64_t session_id = 0;
    std::int64_t object_id = 0;
    std::int64_t observation_id = 0; ///< stored only when greater than 0
    QString source_path;
    std::int64_t center_row = 0;
    double calibration_a = 0.0;
    double calibration_b = 0.0;
    QString utc; ///< "AAAA-MM-DD HH:MM:SS"
};

struct SpectrumPoint {
    double x = 0.0;
    double intensity = 0.0;
    double wavelength_nm = 0.0;
};

/// The observation log in the database file at db_path, which must exist: nothing here creates
/// it. Each operation opens a connection of its own for its duration, waiting up to
/// busy_timeout_ms for another connection's lock, so windows holding their own connections to the
/// file take turns with it. Every write takes the write lock up front and commits whole or leaves
/// nothing. Failures throw std::exception: SQLite's own for the database, a Spanish text for the
/// log's own rules.
class ObservationLog {
public:
    explicit ObservationLog(std::string db_path, int busy_timeout_ms = db::BUSY_TIMEOUT_MS);

    /// Every session, newest (highest id) first.
    std::vector<SessionEntry> sessions() const;
    /// Every observed object of every session, by name.
    std::vector<ObjectEntry> objects() const;
    /// Each object name of the log once, with its latest observation (names as stored: a caller
    /// compares them as it sees fit).
    std::vector<LastObservation> last_observations() const;
    /// One session's editable fields; none when no session has the id.
    std::optional<SessionDetails> session(std::int64_t id) const;
    /// When and where each session was held, newest (highest id) first.
    std::vector<SessionWhen> session_times() const;

    /// Stores a session and, when given, its first object and observation (with where the object
    /// stood then, when known: first_position, else the observation's own); returns the session's
    /// id.
    std::int64_t create_session(const NewSession& session,
                                const std::optional<NewObservation>& first = std::nullopt,
                                const std::optional<SkyPosition>& first_position = std::nullopt);
    /// Replaces a session's name, date and notes, and its Julian Date with the date's (empty for a
    /// text that names no instant). Throws when the session is no longer stored.
    void update_session(std::int64_t id, const SessionDetails& details);

    /// Stores the observation in `session` against the session's object of that name (the first
    /// one, added when the session has none yet) and, when `picture` names a file, a copy
    /// of it in PICTURES_FOLDER as "obs_<observation id>_<object id><extension in lower case>"
    /// with its image row. Either all of it is stored, or nothing: no row, no copy, no folder, a
    /// file the copy replaced back in place. Throws when the session is no longer stored, and
    /// with "no se pudo leer la captura <path>: <reason>" (or a like text for the folder and the
    /// copy) when the picture cannot be copied.
    StoredObservation add_observation(std::int64_t session, const NewObservation& observation,
                                      const std::optional<QString>& picture = std::nullopt);

    /// The observations and images a deletion of the session would take with it.
    SessionContents contents(std::int64_t session) const;
    /// Deletes the session with its objects, observations, images (its own and its observations')
    /// and spectra with their points, in one transaction. Then removes the picture files those
    /// image rows named that are copies in PICTURES_FOLDER no other image row still names; a
    /// picture elsewhere is the user's own and stays. Returns the files removed.
    std::vector<QString> delete_session(std::int64_t session);

    /// The session's header values and its observations with their pictures (the stored paths:
    /// db::picture_file names their files), for the report.
    SessionReportData read_session_report_data(std::int64_t session) const;

    /// Stores a spectrum and its points, in order; returns the spectrum's id.
    std::int64_t store_spectrum(const NewSpectrum& spectrum,
                                const std::vector<SpectrumPoint>& points);

private:
    std::string db_path_;
    int busy_timeout_ms_;
};

} // namespace observations
