#include "planner/targets.hpp"

#include "database/database.hpp"
#include "io/name_text.hpp"
#include "planner/places_store.hpp"
#include "simulation/body_names.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace planner {

namespace {

using events::SkyTarget;

// A catalogue body's name without its designation: "Ceres" of "1 Ceres", "Halley" of
// "1P/Halley"; the whole name when it has none. What follows a designation is a name only when
// it has a lower-case letter: "AB" of "2025 AB" and "2020 F3" of "C/2020 F3" are designations.
std::string name_after_designation(const std::string& name) {
    auto named = [](const std::string& rest) {
        return std::any_of(rest.begin(), rest.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    };
    const std::size_t slash = name.find('/');
    if (slash != std::string::npos && named(name.substr(slash + 1))) {
        return name.substr(slash + 1);
    }
    const std::size_t space = name.find(' ');
    if (space != std::string::npos && space > 0 &&
        std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(space),
                    [](char c) { return c >= '0' && c <= '9'; }) &&
        named(name.substr(space + 1))) {
        return name.substr(space + 1);
    }
    return name;
}

} // namespace

ObserversBody::ObserversBody()
    : std::invalid_argument("La Tierra no puede ser un objetivo: es el lugar desde el que se "
                            "observa.") {}

bool is_observers_body(const std::string& name) {
    return same_ascii_ci(name, sim::body::EARTH) || same_ascii_ci(name, "Earth");
}

std::optional<SkyTarget> resolve_target(const events::SkyEphemeris& eph, const std::string& db_path,
                                        const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (is_observers_body(name)) {
        throw ObserversBody();
    }
    if (io::same_folded(name, sim::body::SUN) || io::same_folded(name, "Sun")) {
        return events::sun_target();
    }
    if (io::same_folded(name, sim::body::MOON) || io::same_folded(name, sim::body::MOON_EN)) {
        return events::moon_target();
    }
    const std::vector<std::string> bodies = eph.body_names();
    for (const auto& b : bodies) {
        if (b == name) {
            return events::body_target(b);
        }
    }
    // Typed with its accent or without, in any case: "Júpiter" finds the stored "Jupiter".
    const std::string folded = io::folded_name(name);
    for (const auto& b : bodies) {
        if (io::folded_name(b) == folded) {
            return events::body_target(b);
        }
    }
    for (const auto& b : bodies) {
        if (io::folded_name(name_after_designation(b)) == folded) {
            return events::body_target(b);
        }
    }
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT name, ra_hours, dec_deg FROM stars "
                            "WHERE name IS NOT NULL ORDER BY id");
    // Best match kind: 0 exact, 1 short name exact, 2 either ignoring case.
    std::optional<SkyTarget> found;
    int found_rank = 3;
    while (q.executeStep()) {
        const std::string full = q.getColumn(0).getString();
        const std::size_t paren = full.find(" (");
        const std::string short_name = paren == std::string::npos ? full : full.substr(0, paren);
        int rank = 3;
        if (full == name) {
            rank = 0;
        } else if (short_name == name) {
            rank = 1;
        } else if (io::folded_name(full) == folded || io::folded_name(short_name) == folded) {
            rank = 2;
        }
        if (rank < found_rank) {
            found_rank = rank;
            found =
                events::star_target(full, q.getColumn(1).getDouble(), q.getColumn(2).getDouble());
            if (rank == 0) {
                break;
            }
        }
    }
    return found;
}

std::vector<std::string> target_suggestions(const events::SkyEphemeris& eph,
                                            const std::string& db_path, const std::string& name,
                                            std::size_t count) {
    const std::string typed = io::folded_name(name.substr(0, 60));
    if (typed.empty() || count == 0) {
        return {};
    }
    std::vector<std::string> candidates = {sim::body::SUN, sim::body::MOON};
    for (const auto& b : eph.body_names()) {
        if (!is_observers_body(b)) {
            candidates.push_back(b);
        }
    }
    {
        SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "SELECT name FROM stars WHERE name IS NOT NULL ORDER BY id");
        while (q.executeStep()) {
            const std::string full = q.getColumn(0).getString();
            candidates.push_back(full.substr(0, full.find(" (")));
        }
    }
    // Rank 0 for a name that starts with the text, 1 for one that contains it, then 2 plus the
    // edit distance; a name that differs in more than about a third of the letters is none.
    const std::size_t most = (typed.size() + 1) / 3;
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (const std::string& c : candidates) {
        const std::string f = io::folded_name(c);
        std::size_t rank = 0;
        if (f.rfind(typed, 0) == 0) {
            rank = 0;
        } else if (typed.size() >= 3 && f.find(typed) != std::string::npos) {
            rank = 1;
        } else {
            const std::size_t d = io::edit_distance(typed, f);
            if (d > most) {
                continue;
            }
            rank = 2 + d;
        }
        ranked.emplace_back(rank, c);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [rank, c] : ranked) {
        if (std::find(out.begin(), out.end(), c) == out.end()) {
            out.push_back(c);
        }
        if (out.size() == count) {
            break;
        }
    }
    return out;
}

const std::vector<std::string>& observation_categories() {
    static const std::vector<std::string> categories = {
        "Planeta", "Estrella", "Cielo Profundo (DSO)", "Cometa", "Asteroide", "Luna"};
    return categories;
}

std::string observed_category(events::TargetKind kind) {
    switch (kind) {
    case events::TargetKind::Star:
        return "Estrella";
    case events::TargetKind::Moon:
        return "Luna";
    case events::TargetKind::Sun:
    case events::TargetKind::ModelBody:
        break;
    }
    return "Planeta";
}

std::string observed_category(const std::string& chart_type) {
    return observed_category(chart_type == "Estrella" ? events::TargetKind::Star
                                                      : events::TargetKind::ModelBody);
}

} // namespace planner
