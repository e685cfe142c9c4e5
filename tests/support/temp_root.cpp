#include "support/temp_root.hpp"

#include "database/data_folder.hpp"
#include "database/database.hpp"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace testing_support {

TempAppRoot::TempAppRoot() {
    std::string templ = (std::filesystem::temp_directory_path() / "astralda-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    root_ = templ;
    db::set_app_root(root_);
    db::set_data_dir(root_ / "data");
    // Whatever a test writes by a relative name lands in the root too.
    previous_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
}

TempAppRoot::~TempAppRoot() {
    std::error_code ec;
    std::filesystem::current_path(previous_cwd_, ec);
    db::set_app_root({});
    db::set_data_dir({});
    std::filesystem::remove_all(root_, ec);
}

std::string TempAppRoot::db_path() const {
    return (root_ / "data" / "objects.db").string();
}

SeededDb::SeededDb() {
    db::ensure_database();
}

} // namespace testing_support
