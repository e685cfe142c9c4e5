// Builds the prepared objects.db from the catalogue text sources:
//   build_catalogue SOURCE_DIR OUT_FILE
#include "catalogue.hpp"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: build_catalogue SOURCE_DIR OUT_FILE\n";
        return 2;
    }
    try {
        const auto n = catalogue::build_prepared_database(argv[1], argv[2]);
        std::cout << argv[2] << ": " << n.stars << " stars, " << n.lines << " lines, "
                  << n.asteroids << " asteroids, " << n.comets << " comets, " << n.dsos
                  << " deep-sky objects, " << n.milky_way_points << " Milky Way points\n";
    } catch (const std::exception& e) {
        std::cerr << "build_catalogue: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
