#include "store/name_index.hpp"

#include "io/name_text.hpp"
#include "store/deep_sky_store.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <tuple>
#include <utility>

namespace store {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_small_word(std::string_view folded_word) {
    for (const std::string_view small : {"de", "del", "la", "el", "los", "las"}) {
        if (folded_word == small) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string name_key(std::string_view text) {
    // A single word (most names) has no blank to squeeze and no small word to leave out: it is
    // folded as it is.
    if (std::none_of(text.begin(), text.end(), [](char c) { return is_blank(c); })) {
        return io::folded_name(text);
    }
    std::string squeezed;
    squeezed.reserve(text.size());
    bool blank_pending = false;
    for (const char c : text) {
        if (is_blank(c)) {
            blank_pending = !squeezed.empty();
            continue;
        }
        if (blank_pending) {
            squeezed += ' ';
            blank_pending = false;
        }
        squeezed += c;
    }
    const std::string folded = io::folded_name(squeezed);
    // Common names are written with and without their articles and prepositions ("Galaxia
    // Andrómeda", "Galaxia de Andrómeda"): the key leaves them out, unless nothing else is left.
    std::string key;
    key.reserve(folded.size());
    std::size_t start = 0;
    while (start <= folded.size()) {
        std::size_t end = folded.find(' ', start);
        if (end == std::string::npos) {
            end = folded.size();
        }
        const std::string_view word = std::string_view(folded).substr(start, end - start);
        if (!is_small_word(word)) {
            if (!key.empty()) {
                key += ' ';
            }
            key += word;
        }
        start = end + 1;
    }
    return key.empty() ? folded : key;
}

NameIndex::NameIndex(NameIndex&& other) noexcept
    : entries_(std::move(other.entries_)), other_names_(std::move(other.other_names_)),
      keys_(std::move(other.keys_)), by_key_made_(false) {}

NameIndex::EntryId NameIndex::add(NamedEntry entry) {
    const auto id = static_cast<EntryId>(entries_.size());
    if (entry.label.empty()) {
        entry.label = entry.name;
    }
    entries_.push_back(std::move(entry));
    file(id, entries_.back().name, 0);
    return id;
}

void NameIndex::add_name(EntryId id, std::string_view other_name) {
    entries_.at(id); // throws for an id never given
    other_names_.emplace_back(other_name);
    file(id, other_name, static_cast<std::uint32_t>(other_names_.size()));
}

void NameIndex::file(EntryId id, std::string_view text, std::uint32_t other_name) {
    std::string key = name_key(text);
    if (key.empty()) {
        return;
    }
    const std::lock_guard lock(by_key_mutex_);
    keys_.push_back(Key{std::move(key), id, other_name});
    by_key_made_ = false;
}

const NameIndex::ByKey& NameIndex::by_key() const {
    const std::lock_guard lock(by_key_mutex_);
    if (!by_key_made_) {
        by_key_.clear();
        by_key_.reserve(keys_.size());
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            by_key_.emplace(keys_[i].key, i);
        }
        by_key_made_ = true;
    }
    return by_key_;
}

std::optional<NameIndex::EntryId>
NameIndex::find(std::string_view typed,
                const std::function<bool(const NamedEntry&)>& usable) const {
    const ByKey& index = by_key();
    const std::string key = name_key(typed);
    const auto [first, last] = index.equal_range(key);
    // Kind first, then how the name matched (0 the stored name as typed, 1 another name as
    // typed, 2 the stored name's key, 3 another name's key), then the order added.
    std::optional<std::tuple<int, int, EntryId>> best;
    for (auto found = first; found != last; ++found) {
        const Key* it = &keys_[found->second];
        const NamedEntry& e = entries_[it->id];
        if (usable && !usable(e)) {
            continue;
        }
        const bool stored = it->other_name == 0;
        const std::string& text = stored ? e.name : other_names_[it->other_name - 1];
        const bool exact = text == typed;
        const int how = exact ? (stored ? 0 : 1) : (stored ? 2 : 3);
        const std::tuple<int, int, EntryId> rank{static_cast<int>(e.kind), how, it->id};
        if (!best || rank < *best) {
            best = rank;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return std::get<2>(*best);
}

std::vector<NameIndex::EntryId> NameIndex::containing(std::string_view fragment) const {
    const std::string key = name_key(fragment);
    std::vector<bool> seen(entries_.size(), key.empty());
    for (const Key& k : keys_) {
        if (!seen[k.id] && k.key.find(key) != std::string::npos) {
            seen[k.id] = true;
        }
    }
    std::vector<EntryId> out;
    for (EntryId id = 0; id < entries_.size(); ++id) {
        if (seen[id]) {
            out.push_back(id);
        }
    }
    return out;
}

std::vector<std::string>
NameIndex::suggestions(std::string_view typed_text, std::size_t count,
                       const std::vector<std::string>& extra,
                       const std::function<bool(const NamedEntry&)>& usable) const {
    const std::string typed = name_key(typed_text.substr(0, 60));
    if (typed.empty() || count == 0) {
        return {};
    }
    // Rank 0 for a name that starts with the text, 1 for one that contains it, then 2 plus the
    // edit distance; a name that differs in more than about a third of the letters is none.
    const std::size_t most = (typed.size() + 1) / 3;
    std::vector<std::pair<std::size_t, const std::string*>> ranked;
    auto consider = [&](const std::string& label) {
        const std::string f = name_key(label);
        if (f.rfind(typed, 0) == 0) {
            ranked.emplace_back(0, &label);
        } else if (typed.size() >= 3 && f.find(typed) != std::string::npos) {
            ranked.emplace_back(1, &label);
        } else if (const std::size_t d = io::edit_distance(typed, f); d <= most) {
            ranked.emplace_back(2 + d, &label);
        }
    };
    for (const std::string& label : extra) {
        consider(label);
    }
    for (const NamedEntry& e : entries_) {
        if (!usable || usable(e)) {
            consider(e.label);
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [rank, label] : ranked) {
        if (std::find(out.begin(), out.end(), *label) == out.end()) {
            out.push_back(*label);
        }
        if (out.size() == count) {
            break;
        }
    }
    return out;
}

void add_stars(NameIndex& index, SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT name, ra_hours, dec_deg FROM stars "
                            "WHERE name IS NOT NULL ORDER BY id");
    while (q.executeStep()) {
        NamedEntry star;
        star.kind = NamedKind::star;
        star.name = q.getColumn(0).getString();
        star.ra_hours = q.getColumn(1).getDouble();
        star.dec_deg = q.getColumn(2).getDouble();
        const std::size_t paren = star.name.find(" (");
        if (paren == std::string::npos) {
            index.add(std::move(star)); // its label is its name
            continue;
        }
        star.label = star.name.substr(0, paren);
        const std::string short_name = star.label;
        index.add_name(index.add(std::move(star)), short_name);
    }
}

namespace {

// A common name without the word that says its kind, when that word opens a Spanish name or
// closes an English one ("Galaxia Andrómeda", "Orion Nebula"); empty when there is none.
std::string without_kind_word(const std::string& name) {
    static const char* const kind_words[] = {"Galaxia", "Galaxy",  "Nebulosa", "Nebula",
                                             "Cúmulo",  "Cluster", "galaxia",  "nebulosa"};
    for (const char* w : kind_words) {
        const std::string word = w;
        if (name.size() > word.size() + 1 && name.compare(0, word.size() + 1, word + " ") == 0) {
            return name.substr(word.size() + 1);
        }
        if (name.size() > word.size() + 1 &&
            name.compare(name.size() - word.size() - 1, std::string::npos, " " + word) == 0) {
            return name.substr(0, name.size() - word.size() - 1);
        }
    }
    return {};
}

std::string without_spaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

} // namespace

void add_deep_sky(NameIndex& index, const std::vector<DeepSkyObject>& objects) {
    // The Messier objects first: a name two rows share ("M 8" is a nebula and the cluster in it)
    // finds the one numbered in Messier's list.
    std::vector<const DeepSkyObject*> order;
    order.reserve(objects.size());
    for (const DeepSkyObject& o : objects) {
        order.push_back(&o);
    }
    std::stable_partition(order.begin(), order.end(),
                          [](const DeepSkyObject* o) { return o->messier.has_value(); });
    for (const DeepSkyObject* o : order) {
        NamedEntry entry;
        entry.kind = NamedKind::deep_sky;
        entry.name = deep_sky_name(*o);
        entry.ra_hours = o->ra_hours;
        entry.dec_deg = o->dec_deg;
        entry.common_name = o->name_es.empty() ? o->name_en : o->name_es;
        const std::string stored = entry.name;
        const NameIndex::EntryId id = index.add(std::move(entry));
        std::vector<std::string> others;
        for (const std::string* designation : {&stored, &o->designation, &o->other}) {
            if (!designation->empty()) {
                others.push_back(*designation);
                others.push_back(without_spaces(*designation));
            }
        }
        for (const std::string* common : {&o->name_es, &o->name_en}) {
            if (!common->empty()) {
                others.push_back(*common);
                others.push_back(without_kind_word(*common));
            }
        }
        std::vector<std::string> keys{name_key(stored)};
        for (const std::string& other : others) {
            std::string key = name_key(other);
            if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) {
                continue;
            }
            keys.push_back(std::move(key));
            index.add_name(id, other);
        }
    }
}

} // namespace store
