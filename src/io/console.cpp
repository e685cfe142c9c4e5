#include "io/console.hpp"

#include <iostream>

namespace console {

namespace {

std::ostream* target = nullptr;

std::ostream& out() {
    return target ? *target : std::cout;
}

} // namespace

void report(std::string_view context, const std::exception& e) {
    report(context, std::string_view(e.what()));
}

void report(std::string_view context, std::string_view text) {
    out() << context << ": " << text << std::endl;
}

void redirect(std::ostream* stream) {
    target = stream;
}

} // namespace console
