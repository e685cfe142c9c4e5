#pragma once
// The observing list of "Esta Noche": the objects an observer means to look at, kept in the
// database with the rest of the user's data so it survives between runs. The table is created on
// the first addition: a database that never had a list is left exactly as it was.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace observations {

/// An entry of the observing list: an object by the name the model or the star table gives it.
struct ListedObject {
    std::int64_t id = 0;
    QString name;
};

/// The list in the database file at db_path; each call opens its own connection. Failures throw.
class ObservingList {
public:
    explicit ObservingList(std::string db_path);

    /// The entries in the order they were added; empty when no list was ever stored.
    std::vector<ListedObject> entries() const;
    /// Appends an object unless the list already holds that name; returns whether it was added.
    bool add(const QString& name);
    /// Removes one entry by id.
    void remove(std::int64_t id);

private:
    std::string db_path_;
};

} // namespace observations
