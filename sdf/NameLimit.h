#pragma once
// The PDF/A-1 to -3 limit on the length of names, and the shorter name conversion writes for
// a longer one. The parser and the content rewrite both shorten names this way, so a
// resource and the content naming it still agree.

#include <cstddef>
#include <string>
#include <string_view>

namespace qvx::SDF {

inline constexpr std::size_t kLongestName = 127;

// name (decoded bytes) itself when it fits the limit; otherwise its first bytes, cut where no
// UTF-8 sequence breaks, and a hash of the whole, so distinct names stay distinct.
std::string NameWithinLimit(std::string_view name);

}  // namespace qvx::SDF
