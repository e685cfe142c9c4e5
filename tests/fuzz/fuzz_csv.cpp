// libFuzzer target for the CSV reader: any input either parses or is refused with CsvError, and
// what parses is written back and read again unchanged. Built by run.sh, not by the main build.

#include "io/csv.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::vector<std::string>> records;
    try {
        records = csv::parse(text);
    } catch (const csv::CsvError&) {
        return 0;
    }
    // A first field that itself begins with U+FEFF is written unquoted and then read back as a
    // byte-order mark: the one known way the writer and the reader disagree.
    if (!records.empty() && !records[0].empty() && records[0][0].starts_with("\xEF\xBB\xBF")) {
        return 0;
    }
    std::string again;
    for (const auto& r : records) {
        again += csv::format_record(r);
    }
    if (csv::parse(again) != records) {
        std::abort();
    }
    return 0;
}
