#include "planner/targets.hpp"

#include "database/database.hpp"
#include "io/name_text.hpp"
#include "planner/places_store.hpp"
#include "simulation/body_names.hpp"
#include "store/deep_sky_store.hpp"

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

namespace {

bool usable_target(const store::NamedEntry& e) {
    return e.kind != store::NamedKind::body || !is_observers_body(e.name);
}

} // namespace

TargetNames::TargetNames(const events::SkyEphemeris& eph, const std::string& db_path)
    : db_path_(db_path) {
    for (const std::string& b : eph.body_names()) {
        store::NamedEntry body;
        body.name = b;
        const auto id = index_.add(std::move(body));
        if (const std::string short_name = name_after_designation(b); short_name != b) {
            index_.add_name(id, short_name);
        }
    }
    {
        SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
        store::add_stars(index_, db);
    }
}

const store::NameIndex& TargetNames::deep_sky() const {
    std::call_once(deep_sky_once_,
                   [this] { store::add_deep_sky(deep_sky_, store::read_deep_sky(db_path_)); });
    return deep_sky_;
}

std::optional<SkyTarget> TargetNames::resolve(const std::string& typed) const {
    const auto first = typed.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto last = typed.find_last_not_of(" \t\r\n");
    const std::string name = typed.substr(first, last - first + 1);
    if (is_observers_body(name)) {
        throw ObserversBody();
    }
    if (io::same_folded(name, sim::body::SUN) || io::same_folded(name, "Sun")) {
        return events::sun_target();
    }
    if (io::same_folded(name, sim::body::MOON) || io::same_folded(name, sim::body::MOON_EN)) {
        return events::moon_target();
    }
    const store::NameIndex* in = &index_;
    auto id = in->find(name);
    if (!id) {
        in = &deep_sky();
        id = in->find(name);
    }
    if (!id) {
        return std::nullopt;
    }
    const store::NamedEntry& e = in->entry(*id);
    switch (e.kind) {
    case store::NamedKind::body:
        return events::body_target(e.name);
    case store::NamedKind::deep_sky:
        return events::deep_sky_target(e.name, e.ra_hours, e.dec_deg);
    case store::NamedKind::star:
        break;
    }
    return events::star_target(e.name, e.ra_hours, e.dec_deg);
}

std::vector<std::string> TargetNames::suggestions(const std::string& name,
                                                  std::size_t count) const {
    std::vector<std::string> near =
        index_.suggestions(name, count, {sim::body::SUN, sim::body::MOON}, usable_target);
    if (near.size() < count) {
        for (std::string& more : deep_sky().suggestions(name, count - near.size(), {})) {
            near.push_back(std::move(more));
        }
    }
    return near;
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
    case events::TargetKind::DeepSky:
        return "Cielo Profundo (DSO)";
    case events::TargetKind::Sun:
    case events::TargetKind::ModelBody:
        break;
    }
    return "Planeta";
}

std::string observed_category(const std::string& chart_type) {
    if (chart_type == "Estrella") {
        return observed_category(events::TargetKind::Star);
    }
    if (chart_type == DEEP_SKY_CHART_TYPE) {
        return observed_category(events::TargetKind::DeepSky);
    }
    return observed_category(events::TargetKind::ModelBody);
}

} // namespace planner
