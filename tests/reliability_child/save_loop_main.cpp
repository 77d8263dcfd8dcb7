// Saves one of the files that must survive a crash over and over, alternating its two contents,
// until it is killed. A fresh process per run, as after a real crash: nothing is shared with the
// test that starts it. Arguments: "store", "my_stocks" or "log" (appends one scan's rows to the
// daily log each time), and the variant the file holds now (for "log", a number of appends
// after which it ends by itself).
// Writes "r" to standard output when ready and "s" after each finished save.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>

#include "core/app_paths.h"
#include "core/my_stocks_file.h"
#include "database/logger.h"
#include "saved_files.h"
#include "scanner/breakout_52week_store.h"

namespace {

void say(char c) {
    (void)!::write(STDOUT_FILENO, &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tickmere;
    if (argc != 3) {
        return 2;
    }
    const std::string kind = argv[1];
    int which = std::atoi(argv[2]) == 0 ? 0 : 1;
    if (kind != "store" && kind != "my_stocks" && kind != "log") {
        return 2;
    }
    if (kind == "log") {
        const std::vector<scan_row> batch = test::log_batch();
        const time_point at = from_local({2025, 1, 15, 10, 0, 0, 0});
        say('r');
        // A count instead of the variant: that many appends, then a normal end.
        const int count = std::atoi(argv[2]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int n = 0; count > 0 ? n < count : std::chrono::steady_clock::now() < deadline; ++n) {
            logger::save_market_snapshot(batch, at);
            say('s');
        }
        return 0;
    }
    const bool store = kind == "store";
    // Only the file this run saves, so the child is ready sooner.
    std::array<breakout_52week::week52_map, 2> maps;
    std::array<std::vector<std::string>, 2> lists;
    for (int i = 0; i < 2; ++i) {
        if (store) {
            maps[i] = test::store_variant(i);
        } else {
            lists[i] = test::my_stocks_variant(i);
        }
    }
    const auto my_stocks_file = app_paths::my_stocks_file();
    say('r');
    // A bound, so a child that is somehow never killed cannot outlive its test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        which ^= 1;
        if (store) {
            breakout_52week::save_cache(maps[which]);
        } else {
            my_stocks::save_my_stocks(my_stocks_file, lists[which]);
        }
        say('s');
    }
    return 0;
}
