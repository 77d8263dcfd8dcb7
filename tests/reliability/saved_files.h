#pragma once
// Two different contents of each file that must survive a crash, and a look at the temporary
// files a writer leaves beside its target.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scan_row.h"
#include "scanner/breakout_52week_types.h"

namespace tickmere::test {

// A store of `records` well-formed records as a full update leaves it; variants 0 and 1 share
// the symbols but differ in every value, so each byte layout belongs to one variant only.
breakout_52week::week52_map store_variant(int variant, int records = 500);

// Two different My Stocks lists (10 and 7 symbols).
std::vector<std::string> my_stocks_variant(int variant);

// One scan's rows for the daily log: `rows` rows, each a whole record on one line.
std::vector<scan_row> log_batch(int rows = 1000);

// The temporary files of an atomic write of target still lying in its folder.
std::vector<std::filesystem::path> temporaries_beside(const std::filesystem::path& target);

}  // namespace tickmere::test
