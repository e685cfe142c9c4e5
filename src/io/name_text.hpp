#pragma once
// Names as a user types them: compared without case and without the Spanish accents, and how far
// apart two are, for suggestions. UTF-8 in and out; no locale involved.

#include <cstddef>
#include <string>
#include <string_view>

namespace io {

/// The name in lower case with the accents of the Latin-1 letters taken off ("Júpiter",
/// "JUPITER" and "jupiter" all give "jupiter"; "Ñ" gives "n"). Other bytes stay as they are.
std::string folded_name(std::string_view name);

/// Whether two names are one once folded.
bool same_folded(std::string_view a, std::string_view b);

/// Levenshtein distance of two short texts, byte by byte.
std::size_t edit_distance(std::string_view a, std::string_view b);

} // namespace io
