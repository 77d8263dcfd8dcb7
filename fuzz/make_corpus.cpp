// Writes the seed corpus of the fuzz programs from the simulated portal's pages, and with a
// second folder the pages that once broke the application as saved reproducers:
//     make_fuzz_corpus <folder> [<regressions folder>]
// (the committed ones are fuzz/corpus and fuzz/regressions)
// A small market keeps the pages, and so every mutation of them, short.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "portal_sim/portal_sim.h"
#include "recording/recording_file.h"
#include "scanner/breakout_52week_store.h"

namespace fs = std::filesystem;
namespace b52 = tickmere::breakout_52week;

namespace {

void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::cout << file.string() << " " << bytes.size() << " bytes" << std::endl;
}

// Company and home pages run to tens of KB, which would slow every mutation; the seeds are the
// part around what the readers look for, and the run's -max_len keeps inputs near that size.
constexpr std::size_t window = 6000;

std::string around(const std::string& page, std::string_view marker) {
    const std::size_t at = page.find(marker);
    const std::size_t from = at == std::string::npos || at < window / 2 ? 0 : at - window / 2;
    return page.substr(from, window);
}

std::string with_selector(char selector, std::string_view rest) {
    return std::string(1, selector) + std::string(rest);
}

// Each hostile page goes to the fuzz program of its reader; the deep stores to both JSON ones.
void write_hostile(const fs::path& regressions) {
    for (const auto& page : tickmere::portal_sim::hostile_pages()) {
        const char* target =
            page.path.rfind("/company/", 0) == 0 ? "fuzz_company_page" : "fuzz_market_watch";
        write(regressions / target / ("hostile_" + page.name + ".html"), page.body);
    }
    const std::string deep_store = tickmere::portal_sim::deeply_nested_json(30'000);
    write(regressions / "fuzz_week52_store" / "hostile_nested_30000.json", deep_store);
    write(regressions / "fuzz_my_stocks" / "hostile_nested_30000.json",
          std::string(30'000, '[') + std::string(30'000, ']'));
}

// Seeds just inside and just past the nesting bound, so mutations work near it.
void write_deep_seeds(const fs::path& root) {
    std::string spans;
    for (int i = 0; i < 520; ++i) {
        spans += "<span>";
    }
    const std::string table = "<table class=\"tbl\"><tr><th>S</th></tr><tr>" +
                              std::string("<td>X</td>") + "<td>1</td><td>1</td><td>1</td>" +
                              "<td>1</td><td>1</td><td>1</td><td>1</td><td>1</td><td>1</td>" +
                              "<td>1</td></tr></table>";
    write(root / "fuzz_market_watch" / "deep_past_the_bound.html", spans + table);
    write(root / "fuzz_market_watch" / "deep_inside_the_bound.html",
          spans.substr(0, 6 * 500) + table);
    write(root / "fuzz_company_page" / "deep_past_the_bound.html",
          spans + "52-WEEK RANGE 1.00 - 2.00");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cout << "usage: make_fuzz_corpus <folder> [<regressions folder>]" << std::endl;
        return 2;
    }
    const fs::path root = argv[1];
    if (argc == 3) {
        write_hostile(argv[2]);
    }
    tickmere::portal_sim::market_model model(7, 12);

    write(root / "fuzz_market_watch" / "portal_market_watch.html", model.market_watch_page());
    for (int i = 0; i < 5; ++i) {
        model.advance();
    }
    write(root / "fuzz_market_watch" / "portal_market_watch_later.html", model.market_watch_page());
    write(root / "fuzz_market_watch" / "portal_home_token.html",
          around(model.home_page("Ab3_Zx9-Qw8Er7Ty6Ui5Op4As3Df2Gh1Jk0Lz9Xc8Vb"), "window.__ps"));

    const std::vector<std::string> symbols = model.symbols();
    b52::week52_map store;
    for (std::size_t i = 0; i < symbols.size() && i < 2; ++i) {
        const std::string page = model.company_page(symbols[i]);
        write(root / "fuzz_company_page" / ("portal_company_" + std::to_string(i) + ".html"),
              around(page, "52-WEEK RANGE"));
        write(root / "fuzz_company_page" / ("portal_company_" + std::to_string(i) + "_head.html"),
              page.substr(0, window));
    }
    for (std::size_t i = 0; i < symbols.size() && i < 4; ++i) {
        store.set(b52::week52_record{symbols[i], model.week_low(symbols[i]),
                                     model.week_high(symbols[i]), "2025-01-15T10:23:45.123456",
                                     "OK"});
    }
    write(root / "fuzz_week52_store" / "portal_store.json", b52::serialize_cache(store));
    // A hand-edited member that is not a record keeps its place and value.
    store.set("NOTE", b52::json::parse(R"({"week_low": "12", "tags": [1, 2.5, null, true]})"));
    store.set(b52::week52_record{"MANUAL1", 0.5, 1e16, "2025-01-15T10:23:45", "MANUAL"});
    write(root / "fuzz_week52_store" / "portal_store_mixed.json", b52::serialize_cache(store));

    // A recording of three pages: one standalone frame, then two against the previous page.
    {
        const fs::path folder = root / "fuzz_recording" / "day";
        const auto when = tickmere::time_point(std::chrono::seconds(1741600000));
        tickmere::recording::recorder rec(folder, 1000);
        tickmere::portal_sim::market_model small(3, 4);
        for (int i = 0; i < 3; ++i) {
            rec.append(small.market_watch_page(), when + std::chrono::seconds(30 * i));
        }
        const fs::path made = tickmere::recording::day_file(folder, when);
        std::ifstream in(made, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        write(root / "fuzz_recording" / "three_pages.tmrec", bytes);
        fs::remove_all(folder);
    }

    // The cleaners' seeds: selector byte, then the text or the number's bytes.
    const struct {
        const char* name;
        char selector;
        std::string_view rest;
    } cleaner_seeds[] = {
        {"text_thousands", 0, "1,234,567.50"},
        {"text_percent", 0, " +2.35% "},
        {"text_currency", 0, "Rs. 1,250.50 - Rs.1,400"},
        {"text_nbsp", 0, "\xC2\xA0-12.5\xC2\xA0"},
        {"text_big", 0, "9999999999999999999999.5"},
        {"strip_unicode", 1, "\xE2\x80\x83 text \xE3\x80\x80"},
        {"repair_broken", 2, "ok \xC3\x28 \xED\xA0\x80 \xF4\x90\x80\x80 end\xE2\x82"},
        {"double_value", 3, std::string_view("\x9a\x99\x99\x99\x99\x51\x93\x40", 8)},
        {"int_value", 4, std::string_view("\x00\x00\x00\x00\x00\x00\x00\x80", 8)},
    };
    for (const auto& seed : cleaner_seeds) {
        write(root / "fuzz_number_cleaners" / seed.name, with_selector(seed.selector, seed.rest));
    }
    write_deep_seeds(root);
    return 0;
}
