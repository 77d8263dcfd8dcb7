/*
 * Builds its contents from the variant and the loop index alone, with no clock or random source,
 * so a separate process that asks for the same variant gets the same data to save or compare. The
 * search for leftover temporary files goes by name only and opens none of them.
 */
#include "saved_files.h"

#include <cstdio>

namespace tickmere::test {

breakout_52week::week52_map store_variant(int variant, int records) {
    breakout_52week::week52_map map;
    for (int i = 0; i < records; ++i) {
        char symbol[24];
        std::snprintf(symbol, sizeof symbol, "SYM%03d", i);
        // The index spreads the records and the variant shifts them all: record 2 has base 12.74
        // in variant 0 and 12.79 in variant 1.
        const double base = 10.0 + i * 1.37 + variant * 0.05;
        char stamp[64];
        // The variant picks the month, and one digit follows the fixed "0", so it must stay
        // between 0 and 8.
        std::snprintf(stamp, sizeof stamp, "2025-0%d-15T10:%02d:%02d.%06d", 1 + variant, i % 60,
                      (i * 7) % 60, 123456 + i);
        map.set(breakout_52week::week52_record{symbol, base * 0.61, base * 1.83, stamp,
                                               variant == 0 ? "OK" : "OLD CACHE"});
    }
    return map;
}

std::vector<std::string> my_stocks_variant(int variant) {
    if (variant == 0) {
        return {"OGDC", "PPL", "HUBC", "LUCK", "ENGRO", "MCB", "UBL", "PSO", "FFC", "SYS"};
    }
    return {"TRG", "PAEL", "KEL", "WTL", "FCCL", "MLCF", "NBP"};
}

std::vector<scan_row> log_batch(int rows) {
    std::vector<scan_row> out;
    for (int i = 0; i < rows; ++i) {
        scan_row r;
        r.rank = i + 1;
        char symbol[24];
        std::snprintf(symbol, sizeof symbol, "SYM%03d", i);
        r.symbol = symbol;
        r.current = 10.0 + i * 0.25;
        r.change_percent = 1.5;
        r.percent_move = 1.5;
        r.volume = 1000;
        r.reason = "Stable volume, price change up";
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::filesystem::path> temporaries_beside(const std::filesystem::path& target) {
    const std::string prefix = "." + target.filename().string() + ".";
    std::vector<std::filesystem::path> found;
    // A folder that cannot be opened yields an empty result, not an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // The strict size test demands at least one character between the prefix and ".tmp", and
        // keeps size() - 4 from wrapping on short names.
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

}  // namespace tickmere::test
