#include "engine/sector_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/market_breadth.h"

namespace tickmere::sector_map {
namespace {

scan_row row(const char* symbol, const char* sector, double current, double change,
             std::int64_t volume) {
    scan_row r;
    r.symbol = symbol;
    r.current = current;
    r.change_percent = change;
    r.volume = volume;
    r.details.sector = sector;
    return r;
}

row_map small_page() {
    row_map rows;
    for (const scan_row& r : {
             row("MTL", "0801", 100.0, 2.0, 1000),    // 100,000 at +2%
             row("HCAR", "0801", 50.0, -1.0, 1000),   // 50,000 at -1%
             row("INDU", "0801", 10.0, 0.0, 500),     // 5,000, unchanged
             row("ATLH", "0801", 1.0, 1.0, 100),      // 100: fourth by value, no leader
             row("PSMC", "0801", 20.0, 4.0, 0),       // rose, traded nothing
             row("LUCK", "0804", 200.0, -2.0, 2000),  // 400,000 at -2%
             row("ODD", "0804", 10.0, std::numeric_limits<double>::quiet_NaN(), 100),
             row("MTL-JUN", "JUN", 101.0, 1.5, 10),  // a code the list does not name
             row("BARE", "", 10.0, 5.0, 100'000),    // no sector: left out
         }) {
        rows.put(r.symbol, r);
    }
    return rows;
}

TEST(SectorMapTest, SectorsOfASmallPageWithNamesWeightsAndLeaders) {
    const std::vector<market_watch::sector_name> names = {
        {"0801", "AUTOMOBILE ASSEMBLER"}, {"0804", "CEMENT"}, {"0807", "CHEMICAL"}};
    const std::vector<sector> got = summarise(small_page(), names);
    ASSERT_EQ(got.size(), 3U);

    // Most money first; the list's sector without rows has no tile.
    EXPECT_EQ(got[0].name, "CEMENT");
    EXPECT_EQ(got[0].listed, 2);
    EXPECT_EQ(got[0].decliners, 1);
    EXPECT_EQ(got[0].unchanged, 1);  // NaN counts as unchanged and weighs nothing
    EXPECT_DOUBLE_EQ(got[0].value, 401'000.0);
    EXPECT_NEAR(got[0].weighted_change, -800'000.0 / 401'000.0, 1e-12);

    const sector& autos = got[1];
    EXPECT_EQ(autos.code, "0801");
    EXPECT_EQ(autos.name, "AUTOMOBILE ASSEMBLER");
    EXPECT_EQ((std::array{autos.listed, autos.advancers, autos.decliners, autos.unchanged}),
              (std::array{5, 3, 1, 1}));
    EXPECT_DOUBLE_EQ(autos.value, 155'100.0);
    // (200,000 - 50,000 + 0 + 100) / 155,100: the money decides, not the count of risers.
    EXPECT_NEAR(autos.weighted_change, 150'100.0 / 155'100.0, 1e-12);
    EXPECT_EQ(autos.leaders, (std::vector<leader>{
                                 {"MTL", 2.0, 100'000.0},
                                 {"HCAR", -1.0, 50'000.0},
                                 {"INDU", 0.0, 5'000.0},
                             }));

    EXPECT_EQ(got[2].code, "JUN");
    EXPECT_EQ(got[2].name, "JUN");

    // Without the page's list every sector goes by its code; the figures are the same.
    const std::vector<sector> bare = summarise(small_page(), {});
    ASSERT_EQ(bare.size(), got.size());
    for (std::size_t i = 0; i < bare.size(); ++i) {
        EXPECT_EQ(bare[i].name, bare[i].code);
        EXPECT_EQ(bare[i].value, got[i].value);
    }
    EXPECT_TRUE(summarise(row_map{}, names).empty());

    // The filter's choices: each sector once, by name.
    EXPECT_EQ(sector_choices(small_page(), names),
              (std::vector<market_watch::sector_name>{
                  {"0801", "AUTOMOBILE ASSEMBLER"}, {"0804", "CEMENT"}, {"JUN", "JUN"}}));
}

// The sectors' money adds up to the whole page's, less the rows that carry no sector.
TEST(SectorMapTest, SectorValuesAddUpToTheBreadthTotal) {
    const row_map rows = small_page();
    double sectors = 0.0;
    for (const sector& s : summarise(rows, {})) {
        sectors += s.value;
    }
    EXPECT_DOUBLE_EQ(sectors + 1'000'000.0, market_breadth::measure(rows).value);
}

double area(const tile& t) {
    return t.width * t.height;
}

double overlap(const tile& a, const tile& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0.0;
}

struct layout_case {
    const char* name;
    std::vector<double> sizes;
    double width;
    double height;
    double worst_aspect;  // no tile longer than this many times its width
};

class SquarifyTest : public ::testing::TestWithParam<layout_case> {};

// Each tile's area is its share of the box; tiles stay inside it, cover it and never overlap.
TEST_P(SquarifyTest, TilesShareTheBoxByTheirSizes) {
    const layout_case& c = GetParam();
    const std::vector<tile> tiles = squarify(c.sizes, c.width, c.height);
    ASSERT_EQ(tiles.size(), c.sizes.size());
    double total = 0.0;
    for (double s : c.sizes) {
        total += s;
    }
    const double box = c.width * c.height;
    const double eps = box * 1e-9;
    double covered = 0.0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const tile& t = tiles[i];
        EXPECT_NEAR(area(t), box * c.sizes[i] / total, eps) << i;
        EXPECT_GE(t.x, -eps);
        EXPECT_GE(t.y, -eps);
        EXPECT_LE(t.x + t.width, c.width + 1e-9);
        EXPECT_LE(t.y + t.height, c.height + 1e-9);
        EXPECT_LE(std::max(t.width / t.height, t.height / t.width), c.worst_aspect + 1e-9) << i;
        covered += area(t);
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_LE(overlap(t, tiles[j]), eps) << i << " and " << j;
        }
    }
    EXPECT_NEAR(covered, box, eps);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SquarifyTest,
    ::testing::Values(
        layout_case{"classic", {6, 6, 4, 3, 2, 2, 1}, 6, 4, 3.0},
        layout_case{"one", {42}, 300, 200, 1.5},
        layout_case{"four_equal_in_a_square", {1, 1, 1, 1}, 100, 100, 1.0},
        layout_case{"tall_box", {50, 20, 10, 10, 5, 5}, 120, 700, 3.0},
        // A market's shape: one sector holds most of the money, a long tail holds little.
        layout_case{"long_tail",
                    {900, 400, 250, 120, 80, 60, 40, 30, 20, 15, 10, 8, 5, 3, 2, 1, 1, 0.5},
                    1000,
                    600,
                    8.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SquarifyTest, HandWorkedFirstRowAndEmptyCases) {
    // 24 units of area in a 6 x 4 box: the two 6s stand in a column 3 wide along the short side.
    const std::vector<tile> tiles = squarify({6, 6, 4, 3, 2, 2, 1}, 6, 4);
    EXPECT_EQ(tiles[0], (tile{0, 0, 3, 2}));
    EXPECT_EQ(tiles[1], (tile{0, 2, 3, 2}));
    // The 4 and the 3 then lie in a row across the top of the 3 x 4 box left.
    EXPECT_NEAR(tiles[2].y, 0.0, 1e-12);
    EXPECT_NEAR(tiles[3].x, tiles[2].x + tiles[2].width, 1e-12);

    // Trailing sizes that are not positive, and boxes with no room, give empty tiles.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<tile> tail = squarify({5, 5, 0, nan}, 10, 10);
    EXPECT_NEAR(area(tail[0]) + area(tail[1]), 100.0, 1e-9);
    EXPECT_EQ(tail[2], tile{});
    EXPECT_EQ(tail[3], tile{});
    EXPECT_EQ(squarify({5, 5}, 0, 10), (std::vector<tile>(2)));
    EXPECT_EQ(squarify({0}, 10, 10), (std::vector<tile>(1)));
    EXPECT_TRUE(squarify({}, 10, 10).empty());
}

}  // namespace
}  // namespace tickmere::sector_map
