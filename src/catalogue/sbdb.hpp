#pragma once
// Reading the answers of the JPL Small-Body Database service: pure functions from the body text to
// elements, candidate names and list records, so they can be tested and fuzzed without a network.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include "astro/magnitude.hpp"
#include "simulation/solar_system.hpp"

#include <optional>
#include <stdexcept>
#include <vector>

namespace sbdb {

/// An answer that cannot be read: not JSON, a required field missing, a value that is no number.
class AnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One object's orbit as the `catalog` table stores it. For e = 1 `a_au` holds the perihelion
/// distance q; for e > 1 it holds the (negative) semi-major axis; `ma_deg` is the mean anomaly at
/// `epoch_jd` in the form the propagator uses (reduced to [0, 360) only for closed orbits).
struct ObjectElements {
    QString name;       ///< "object" → "fullname"
    bool comet = false; ///< the service calls it a comet, or its designation is a comet's
    double a_au = 0.0;
    double e = 0.0;
    double i_deg = 0.0;
    double om_deg = 0.0;
    double w_deg = 0.0;
    double ma_deg = 0.0;
    double epoch_jd = 0.0;
    /// "phys_par" → H, G, M1, K1, each unknown when the answer has none.
    astro::Photometry photometry;

    /// The same orbit as the model's elements (the Sun's mass as the central mass).
    sim::OrbitalEl orbit() const;
};

/// Reads an "/sbdb.api" answer. Empty when it holds no "orbit" → "elements" (or an empty array).
/// Element values are numbers or text holding a number; an absent or null element counts as 0,
/// except that an absent "a" is taken from "q" and e, and an absent "ma" is derived from "tp".
/// Throws AnswerError for a body that is not a JSON object, a missing or unacceptable "object" →
/// "fullname" (see acceptable_name), a missing epoch, a value that is not a finite number, or an
/// orbit that cannot be placed (no e, a negative e, no size for the orbit).
std::optional<ObjectElements> read_object(const QByteArray& body);

/// The candidates of a filtered search: every "name" of "list", else the one "object" →
/// "fullname", else none. Throws AnswerError for a body that is not a JSON object.
QStringList read_candidates(const QByteArray& body);

/// One record of the numbered-asteroid list, both texts trimmed.
struct ListRecord {
    QString pdes;
    QString full;
};

/// Reads a "/sbdb_query.api" answer: the records of "data" (records that are not arrays of two
/// texts are skipped), or empty when the answer has no "data" array. Throws AnswerError for a
/// body that is not a JSON object.
std::optional<std::vector<ListRecord>> read_list(const QByteArray& body);

/// What identifies a small body inside its name: the catalogue number ("85" in "85 Io (A865 SA)",
/// "4" in "(4) Vesta", "73P-B" in "73P-B/Schwassmann-Wachmann") and the provisional designation
/// ("A865 SA", "2004 MN4" in "(2004 MN4)", "C/2019 Q4" in "C/2019 Q4 (Borisov)"). Either may be
/// empty.
struct BodyKeys {
    QString number;
    QString designation;
};
BodyKeys body_keys(const QString& name);

/// True when a catalogue row named `row_name` holds the body the service calls `full_name`: the
/// same full name, or the same number, or the same provisional designation. A shared word is not
/// enough ("22 Kalliope" is not "85 Io (A865 SA)").
bool same_body(const QString& row_name, const QString& full_name);

/// The longest object name accepted from the service, in characters.
inline constexpr int MAX_NAME_CHARS = 200;

/// True for a name the catalogue can take: not empty, at most MAX_NAME_CHARS characters, no
/// control characters and no line or paragraph separators.
bool acceptable_name(const QString& name);

/// True for a comet's designation at the start of a name: "1P/Halley", "73P-B/...", "C/2023 A3",
/// "P/2010 A2", "D/1993 F2", "X/1106 C1".
bool is_comet_designation(const QString& name);

/// The catalogue names already held locally, for the "already present" filter of the list.
class LocalNames {
public:
    /// Adds one catalogue name (trimmed and lower-cased here).
    void add(const QString& name);
    /// True when a list record (full name and designation) names an object already held: its
    /// lower-cased full name equals a local name, or does so with every parenthesis removed, or a
    /// local name starts with the designation and a space, or with the designation in
    /// parentheses and a space.
    bool contains(const QString& full, const QString& pdes) const;
    int size() const { return static_cast<int>(exact_.size()); }

private:
    void sort_if_needed() const;
    QSet<QString> exact_;
    QSet<QString> stripped_;
    mutable QStringList sorted_;
    mutable bool sorted_valid_ = true;
};

} // namespace sbdb
