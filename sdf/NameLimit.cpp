/*
 * Shortens an over-long name to a prefix plus an underscore and 16 hex digits of its hash.
 */
#include "sdf/NameLimit.h"

#include <cstdint>
#include <cstdio>

namespace qvx::SDF {

std::string NameWithinLimit(std::string_view name)
{
    if (name.size() <= kLongestName) return std::string(name);
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char tail[18];
    std::snprintf(tail, sizeof tail, "_%016llx", static_cast<unsigned long long>(hash));
    // 127 minus the 17-byte tail keeps 110 bytes, so a shortened name is at most 127 bytes long.
    std::size_t keep = kLongestName - (sizeof tail - 1);
    // Not within a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return std::string(name.substr(0, keep)) + tail;
}

}  // namespace qvx::SDF
