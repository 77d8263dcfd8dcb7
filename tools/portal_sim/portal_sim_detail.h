#pragma once

// Helpers shared by the simulated portal's sources; not part of its interface.

#include <cstdint>
#include <string>
#include <string_view>

namespace tickmere::portal_sim::detail {

// splitmix64: tiny, fast and identical everywhere, unlike the standard distributions.
inline std::uint64_t next(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A whole number in [lo, hi].
inline std::int64_t uniform(std::uint64_t& state, std::int64_t lo, std::int64_t hi) {
    const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<std::int64_t>(next(state) % span);
}

// True with probability per_mille / 1000.
inline bool chance(std::uint64_t& state, int per_mille) {
    return uniform(state, 0, 999) < per_mille;
}

// "56,532,151", "-1,250"
std::string group_thousands(std::int64_t value);
// Hundredths as "1,234.50" / "-0.35".
std::string money(std::int64_t hundredths);
// Hundredths as "1234.50", without separators (for script and attribute values).
std::string plain_number(std::int64_t hundredths);
std::string html_escape(std::string_view text);

inline constexpr const char* em_dash = "\xE2\x80\x94";
inline constexpr const char* html_type = "text/html; charset=utf-8";

std::string ps_script(const std::string& token);
std::string not_found_page(const std::string& what);
std::string error_page(int status, const std::string& reason);
std::string no_table_page();

}  // namespace tickmere::portal_sim::detail
