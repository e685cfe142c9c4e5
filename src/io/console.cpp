#include "io/console.hpp"

#include <iostream>

namespace console {

void report(std::string_view context, const std::exception& e) {
    std::cout << context << ": " << e.what() << std::endl;
}

} // namespace console
