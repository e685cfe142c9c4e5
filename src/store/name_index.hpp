#pragma once
// Names as an observer types them, resolved through one index built once: every entry (a body of
// the model or a table, a star) under its stored name and any other names it is known by, each
// key folded the one way (io::folded_name, blanks trimmed and runs of them made one), so a
// lookup is one probe of a hash table instead of a scan of the stars per name.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace SQLite {
class Database;
}

namespace store {

/// What an entry names. Kinds listed first win a name shared with a later kind.
enum class NamedKind {
    body,     ///< a body of the model or of a table of orbits
    star,     ///< a star of the stars table: a fixed direction
    deep_sky, ///< a galaxy, nebula or cluster of the dsos table: a fixed direction
};

/// Which table of orbits a body comes from; `model` when only the model's name is known.
enum class BodyTable { model, planets, satellites, catalogue };

/// One thing a name can mean.
struct NamedEntry {
    NamedKind kind = NamedKind::body;
    std::string name;  ///< as stored: what a lookup answers and what the log files
    std::string label; ///< what a suggestion offers (a name that finds this entry again)
    BodyTable table = BodyTable::model;
    std::string catalogue_class;   ///< catalogue rows: the stored class ("asteroid", "comet")
    std::optional<double> a_au, e; ///< catalogue rows: the orbit's size and eccentricity
    double ra_hours = 0.0;         ///< stars and deep-sky objects: J2000.0
    double dec_deg = 0.0;          ///< stars and deep-sky objects: J2000.0
    std::string common_name;       ///< deep-sky objects: the Spanish name, else the English one
};

/// The key a name is filed under: io::folded_name of the text with blanks (space, tab, CR, LF)
/// trimmed and each run of them inside made one space ("  Júpiter " and "jupiter" give one key).
std::string name_key(std::string_view text);

/// Entries and the names that find them. Built once (add, add_name), then read: a const index
/// may be shared between threads.
class NameIndex {
public:
    using EntryId = std::uint32_t;

    NameIndex() = default;
    /// Moved only while no other thread reads it.
    NameIndex(NameIndex&& other) noexcept;
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    /// A new entry, found by its stored name; its label defaults to that name.
    EntryId add(NamedEntry entry);
    /// One more name that finds the entry (a name without its designation, another catalogue's
    /// designation, a common name). An empty key is ignored.
    void add_name(EntryId id, std::string_view other_name);

    std::size_t size() const { return entries_.size(); }
    const NamedEntry& entry(EntryId id) const { return entries_.at(id); }

    /// The entry a typed name means, among those `usable` accepts (all when empty): of the first
    /// kind (NamedKind order) with an entry under the name's key, the one whose stored name is
    /// exactly the text typed, else whose other name is, else whose stored name has that key,
    /// else whose other name has it; ties go to the entry added first. None when no key matches.
    std::optional<EntryId> find(std::string_view typed,
                                const std::function<bool(const NamedEntry&)>& usable = {}) const;

    /// The entries with a name whose key contains the key of `fragment` (every entry for an
    /// empty fragment), each once, in the order added.
    std::vector<EntryId> containing(std::string_view fragment) const;

    /// Up to `count` labels near a typed name, nearest first, among the entries `usable` accepts
    /// and the `extra` labels (offered first on a tie): those whose key starts with the text's,
    /// then (three letters or more typed) those that contain it, then those within about a third
    /// of the letters of it (io::edit_distance). Each label once.
    std::vector<std::string>
    suggestions(std::string_view typed, std::size_t count, const std::vector<std::string>& extra,
                const std::function<bool(const NamedEntry&)>& usable = {}) const;

private:
    struct Key {
        std::string key;
        EntryId id;
        std::uint32_t other_name; ///< index into other_names_ + 1; 0 for the stored name
    };
    using ByKey = std::unordered_multimap<std::string_view, std::size_t>;
    void file(EntryId id, std::string_view text, std::uint32_t other_name);
    /// Each key to its places in keys_, made on the first lookup after an addition (hashing
    /// every key once costs a fraction of sorting them).
    const ByKey& by_key() const;

    std::deque<NamedEntry> entries_; ///< a deque: the entries never move as it grows
    std::vector<std::string> other_names_;
    std::vector<Key> keys_; ///< in the order filed
    mutable ByKey by_key_;  ///< views of keys_'s texts: remade whenever keys_ changed
    mutable bool by_key_made_ = true;
    mutable std::mutex by_key_mutex_;
};

/// Adds every named star of the stars table (in id order) under its full name ("Sirius (α
/// CMa)") and its name before " (" ("Sirius"), which is also its label. Throws the database
/// error.
void add_stars(NameIndex& index, SQLite::Database& db);

struct DeepSkyObject;

/// Adds the deep-sky objects (store::read_deep_sky), the Messier objects first, each under
/// store::deep_sky_name ("M 31", "NGC 7000"), which is also its label, and found as well by its
/// designations with and without the space ("NGC 224", "NGC224", "M31"), its English and Spanish
/// names, and those names without the word of their kind ("Andrómeda" of "Galaxia Andrómeda",
/// "Orion" of "Orion Nebula").
void add_deep_sky(NameIndex& index, const std::vector<DeepSkyObject>& objects);

} // namespace store
