#include "scorecard/scorecard.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text_format.h"
#include "portal_sim/portal_sim.h"
#include "recording/recording_file.h"
#include "scanner/breakout_52week_store.h"
#include "support/test_support.h"

namespace tickmere::scorecard {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct quote_line {
    std::string symbol;
    double price;
    long long volume;
};

// A market-watch page as the portal lays it out: a heading row, then eleven cells per symbol
// with the price in the eighth, the change in the tenth and the volume in the eleventh.
std::string page(const std::vector<quote_line>& quotes) {
    std::string html = "<html><body><table class=\"tbl\"><tr><th>SYMBOL</th></tr>";
    for (const auto& q : quotes) {
        html += "<tr><td>" + q.symbol + "</td>";
        for (int cell = 1; cell < 7; ++cell) {
            html += "<td>-</td>";
        }
        html += "<td>" + text_format::fixed2(q.price) + "</td><td>0</td><td>0.00</td><td>" +
                text_format::thousands(q.volume) + "</td></tr>";
    }
    return html + "</table></body></html>";
}

// Pages at minutes 0, 5, 15, 30, 60 and 90. Ten steady symbols AA..JJ fill the Top 10 by volume;
// KK jumps from 11th to 1st at minute 5 with a volume surge; AA comes near its 52-week high of
// 100 at minute 5; BB crosses its high of 50.5 at minute 15 and falls back near it at minute 90.
class hand_made_day : public ::testing::Test {
  protected:
    void SetUp() override {
        const int minutes[] = {0, 5, 15, 30, 60, 90};
        const double aa[] = {95.0, 99.5, 99.8, 99.6, 99.9, 99.7};
        const double bb[] = {50.0, 50.0, 51.0, 51.0, 52.0, 50.0};
        const double kk[] = {10.0, 10.0, 11.0, 9.0, 12.0, 10.5};
        local_fields f;
        f.year = 2025;
        f.month = 3;
        f.day = 10;
        f.hour = 10;
        start = from_local(f);
        recording::recorder rec(tmp.path(), 20);
        for (int p = 0; p < 6; ++p) {
            std::vector<quote_line> quotes;
            const std::string names[] = {"AA", "BB", "CC", "DD", "EE",
                                         "FF", "GG", "HH", "II", "JJ"};
            for (int i = 0; i < 10; ++i) {
                const double price = i == 0 ? aa[p] : i == 1 ? bb[p] : 50.0;
                quotes.push_back({names[i], price, 2'000'000 - i * 100'000});
            }
            quotes.push_back({"KK", kk[p], p == 0 ? 1'000'000 : 5'000'000});
            quotes.push_back({"LL", 20.0, 900'000});
            rec.append(page(quotes), start + std::chrono::minutes(minutes[p]));
        }
        store.set({"AA", 60.0, 100.0, "2025-03-09T18:00:00", "OK"});
        store.set({"BB", 30.0, 50.5, "2025-03-09T18:00:00", "OK"});
    }

    const line& find(event_kind kind, std::size_t horizon) const {
        for (const auto& l : scored.lines) {
            if (l.kind == kind && l.horizon == horizon) {
                return l;
            }
        }
        throw std::logic_error("no line");
    }

    fs::path file() const { return tmp.path() / "2025-03-10.tmrec"; }

    test::temp_folder tmp;
    time_point start;
    breakout_52week::week52_map store;
    result scored;
};

double change(double from, double to) {
    return (to - from) / from * 100.0;
}

void expect_single(const figures& f, double value) {
    EXPECT_EQ(f.count, 1);
    EXPECT_DOUBLE_EQ(f.median, value);
    EXPECT_DOUBLE_EQ(f.mean, value);
    EXPECT_DOUBLE_EQ(f.best, value);
    EXPECT_DOUBLE_EQ(f.worst, value);
    EXPECT_DOUBLE_EQ(f.rise_share, value > 0 ? 100.0 : 0.0);
}

TEST_F(hand_made_day, each_event_is_measured_at_the_first_page_at_or_after_each_horizon) {
    scored = score({file()}, store);
    EXPECT_EQ(scored.days, 1);
    EXPECT_EQ(scored.pages, 6);
    EXPECT_EQ(scored.lines.size(), 30u);

    // KK at minute 5 (price 10): +5 and +15 min land on minutes 15 and 30, +30 on 60, +60 and
    // the day's close on 90.
    const double kk_later[] = {11.0, 9.0, 12.0, 10.5, 10.5};
    for (std::size_t h = 0; h < 5; ++h) {
        SCOPED_TRACE(horizon_names[h]);
        expect_single(find(event_kind::volume_surge, h).events, change(10.0, kk_later[h]));
        expect_single(find(event_kind::top10, h).events, change(10.0, kk_later[h]));
    }
    EXPECT_EQ(scored.event_counts[static_cast<std::size_t>(event_kind::volume_surge)], 1);
    EXPECT_EQ(scored.event_counts[static_cast<std::size_t>(event_kind::top10)], 1);

    // BB crosses 50.5 at minute 15 (price 51): minutes 30, 30, 60, 90 and the close.
    const double bb_later[] = {51.0, 51.0, 52.0, 50.0, 50.0};
    for (std::size_t h = 0; h < 5; ++h) {
        expect_single(find(event_kind::new_breakout, h).events, change(51.0, bb_later[h]));
    }

    // Two near events: AA at minute 5 and BB at minute 90, which has no later page to measure.
    EXPECT_EQ(scored.event_counts[static_cast<std::size_t>(event_kind::near_high)], 2);
    const double aa_later[] = {99.8, 99.6, 99.9, 99.7, 99.7};
    for (std::size_t h = 0; h < 5; ++h) {
        expect_single(find(event_kind::near_high, h).events, change(99.5, aa_later[h]));
    }
}

TEST_F(hand_made_day, the_baseline_takes_every_top_symbol_at_the_events_moments) {
    scored = score({file()}, store);
    // At minute 5 (the surge), 5 minutes on: AA 99.5 -> 99.8, BB 50 -> 51, KK 10 -> 11, the
    // other nine flat.
    const figures& b = find(event_kind::volume_surge, 0).baseline;
    EXPECT_EQ(b.count, 12);
    EXPECT_DOUBLE_EQ(b.rise_share, 3.0 / 12.0 * 100.0);
    EXPECT_DOUBLE_EQ(b.median, 0.0);
    EXPECT_DOUBLE_EQ(b.mean, (change(99.5, 99.8) + change(50.0, 51.0) + change(10.0, 11.0)) / 12.0);
    EXPECT_DOUBLE_EQ(b.best, change(10.0, 11.0));
    EXPECT_DOUBLE_EQ(b.worst, 0.0);
}

TEST(Scorecard, summarises_changes_with_the_middle_pair_for_an_even_count) {
    const figures f = summarise({3.0, -1.0, 0.0, 2.0});
    EXPECT_EQ(f.count, 4);
    EXPECT_DOUBLE_EQ(f.rise_share, 50.0);
    EXPECT_DOUBLE_EQ(f.median, 1.0);
    EXPECT_DOUBLE_EQ(f.mean, 1.0);
    EXPECT_DOUBLE_EQ(f.best, 3.0);
    EXPECT_DOUBLE_EQ(f.worst, -1.0);
    EXPECT_EQ(summarise({}).count, 0);
}

TEST_F(hand_made_day, the_table_and_csv_show_the_figures_and_dashes_where_none) {
    scored = score({file()}, store);
    const std::string csv = csv_text(scored);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "Event,After,Count,Rises,Median,Mean,Best,Worst,Top 100 Count,Top 100 Rises,"
              "Top 100 Median,Top 100 Mean,Top 100 Best,Top 100 Worst,Edge Rises,Edge Median");
    EXPECT_NE(csv.find("Volume Surge,5 min,1,100.00%,+10.00%,+10.00%,+10.00%,+10.00%,12,"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("Volume Surge,15 min,1,0.00%,-10.00%,"), std::string::npos) << csv;
    // The edge: one rise of +10% against 3 rises in 12 and a median of 0.
    EXPECT_NE(csv.find("+10.00%,+0.00%,+75.00 pts,+10.00%" + std::string(text_format::line_end) +
                       "Volume Surge,15 min"),
              std::string::npos)
        << csv;
    const std::string table = console_table(scored);
    EXPECT_NE(table.find("NEW BREAKOUT"), std::string::npos);
}

TEST_F(hand_made_day, progress_rises_to_the_end_and_a_false_answer_cancels) {
    std::vector<double> seen;
    score({file()}, store, [&](double share) {
        seen.push_back(share);
        return true;
    });
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
    EXPECT_THROW(score({file()}, store, [](double) { return false; }), cancelled);
}

TEST(Scorecard, the_store_beside_the_recording_is_found_when_none_is_given) {
    test::temp_folder tmp;
    const fs::path root = tmp.path() / "Vantrell" / "Tickmere";
    test::write_file(root / "data" / "52week_highs.json",
                     R"({"AA": {"symbol": "AA", "week_low": 1.0, "week_high": 2.0, )"
                     R"("updated_at": "", "status": "OK"}})");
    fs::path used;
    const auto map = load_store(std::nullopt, root / "recordings" / "2025-03-10.tmrec", &used);
    EXPECT_EQ(used, root / "data" / "52week_highs.json");
    ASSERT_TRUE(map.record("AA"));
    EXPECT_DOUBLE_EQ(map.record("AA")->week_high, 2.0);
    EXPECT_THROW(load_store(tmp.path() / "none.json", root / "x.tmrec"), std::runtime_error);
}

// Ten steady symbols and BB at the given price, for days built page by page.
std::string bb_page(double bb, long long bb_volume = 500'000) {
    std::vector<quote_line> quotes;
    const std::string names[] = {"AA", "CC", "DD", "EE", "FF", "GG", "HH", "II", "JJ", "MM"};
    for (int i = 0; i < 10; ++i) {
        quotes.push_back({names[i], 50.0, 2'000'000 - i * 100'000});
    }
    quotes.push_back({"BB", bb, bb_volume});
    return page(quotes);
}

time_point at(int hour, int minute) {
    local_fields f;
    f.year = 2025;
    f.month = 3;
    f.day = 10;
    f.hour = hour;
    f.minute = minute;
    return from_local(f);
}

breakout_52week::week52_map bb_store(double high) {
    breakout_52week::week52_map map;
    map.set({"BB", 30.0, high, "2025-03-09T18:00:00", "OK"});
    return map;
}

std::size_t index_of(event_kind k) {
    return static_cast<std::size_t>(k);
}

const line& line_of(const result& r, event_kind kind, std::size_t horizon) {
    return r.lines.at(index_of(kind) * horizon_names.size() + horizon);
}

// BB stays at 51 through the morning; at noon the store's high for it falls from 60 to 50.5.
// Only the page after the change sees a breakout, and only with each page's own store.
TEST(Scorecard, each_page_is_judged_by_the_store_recorded_with_it) {
    test::temp_folder tmp;
    const auto morning = bb_store(60.0);
    const auto afternoon = bb_store(50.5);
    {
        recording::recorder rec(tmp.path(), 20);
        const auto* store = &morning;
        std::uint64_t version = 1;
        recording::store_source source{version,
                                       [&] { return breakout_52week::serialize_cache(*store); }};
        const int minutes[] = {50, 55, 60, 65, 70};
        const double bb[] = {51.0, 51.0, 51.0, 52.0, 52.0};
        for (int i = 0; i < 5; ++i) {
            if (minutes[i] == 60) {
                store = &afternoon;
                source.version = 2;
            }
            rec.append(bb_page(bb[i]), at(11, 0) + std::chrono::minutes(minutes[i]), &source);
        }
    }
    const fs::path file = tmp.path() / "2025-03-10.tmrec";
    const result own = score({file}, {}, {}, 1);
    EXPECT_EQ(own.event_counts[index_of(event_kind::new_breakout)], 1);
    expect_single(line_of(own, event_kind::new_breakout, 0).events, change(51.0, 52.0));
    EXPECT_TRUE(own.per_day.at(0).own_store);
    EXPECT_TRUE(own.notes.empty());

    // The same pages as a format 1 file, which holds no store: the one given judges them all.
    std::string bytes = test::read_file(file);
    bytes.replace(bytes.find("format 2 app"), 12, "format 1 app");
    std::string pages_only;
    {
        recording::reader r(file);
        test::temp_folder v1;
        recording::recorder rec(v1.path(), 20);
        while (auto p = r.next()) {
            rec.append(p->text, p->time);
        }
        pages_only = test::read_file(v1.path() / "2025-03-10.tmrec");
    }
    pages_only.replace(pages_only.find("format 2 app"), 12, "format 1 app");
    test::write_file(file, pages_only);
    const result old = score({file}, morning, {}, 1);
    EXPECT_EQ(old.pages, 5);
    EXPECT_EQ(old.event_counts[index_of(event_kind::new_breakout)], 0);
    EXPECT_FALSE(old.per_day.at(0).own_store);
    ASSERT_EQ(old.notes.size(), 1u);
    EXPECT_EQ(old.notes[0],
              "2025-03-10: recorded without its 52-week store (recording format 1); "
              "scored with the current store");
}

// A run ends at 10:05 and the next starts at 10:30: the surge at 10:05 has no 5 to 60 minute
// figure, as the next pages belong to another run, but it still has the day's close.
TEST(Scorecard, horizons_stop_at_the_end_of_the_run) {
    test::temp_folder tmp;
    {
        recording::recorder rec(tmp.path(), 20);
        rec.append(bb_page(20.0), at(10, 0));
        rec.append(bb_page(21.0, 5'000'000), at(10, 5));
    }
    {
        recording::recorder rec(tmp.path(), 20);
        rec.append(bb_page(22.0, 5'000'000), at(10, 30));
        rec.append(bb_page(23.0, 5'000'000), at(11, 0));
    }
    const result r = score({tmp.path() / "2025-03-10.tmrec"}, {}, {}, 1);
    ASSERT_EQ(r.per_day.size(), 1u);
    EXPECT_EQ(r.per_day[0].runs, 2);
    EXPECT_EQ(r.per_day[0].pages, 4);
    EXPECT_EQ(r.event_counts[index_of(event_kind::volume_surge)], 1);
    for (std::size_t h = 0; h < HORIZON_MINUTES.size(); ++h) {
        EXPECT_EQ(line_of(r, event_kind::volume_surge, h).events.count, 0) << horizon_names[h];
    }
    expect_single(line_of(r, event_kind::volume_surge, 4).events, change(21.0, 23.0));
}

// Simulated days of 80 pages of 200 symbols, each with its own store, from day_offset on.
std::vector<fs::path> simulated_days(const fs::path& folder, int days, int day_offset = 0) {
    std::vector<fs::path> files;
    for (int d = day_offset; d < day_offset + days; ++d) {
        portal_sim::market_model model(3 + static_cast<std::uint64_t>(d), 200);
        breakout_52week::week52_map store;
        for (const auto& q : model.quotes()) {
            store.set({q.symbol, static_cast<double>(q.week_low) / 100.0,
                       static_cast<double>(q.prior_week_high) / 100.0, "2025-03-09T18:00:00",
                       "OK"});
        }
        const std::string text = breakout_52week::serialize_cache(store);
        const recording::store_source source{1, [&] { return std::string(text); }};
        recording::recorder rec(folder, 20);
        for (int i = 0; i < 80; ++i) {
            rec.append(model.market_watch_page(), at(10 + d * 24, 0) + i * 30s, &source);
        }
        files.push_back(recording::day_file(folder, at(10 + d * 24, 0)));
    }
    return files;
}

// Two simulated days, one with a damaged frame: every core gives the CSV of the one thread.
TEST(Scorecard, every_core_gives_the_bytes_of_one_thread) {
    test::temp_folder tmp;
    std::vector<fs::path> files = simulated_days(tmp.path(), 2);
    std::string bytes = test::read_file(files[1]);
    bytes[bytes.size() / 3] ^= 0x10;
    test::write_file(files[1], bytes);

    const result one = score(files, {}, {}, 1);
    const result all = score(files, {}, {}, 8);
    EXPECT_EQ(one.pages, all.pages);
    EXPECT_EQ(one.days, 2);
    EXPECT_GT(one.skipped, 0);
    EXPECT_EQ(one.skipped, all.skipped);
    EXPECT_GT(one.event_counts[index_of(event_kind::new_breakout)], 0);
    EXPECT_EQ(csv_text(one), csv_text(all));
    EXPECT_EQ(day_lines(one), day_lines(all));
    EXPECT_NE(day_lines(one).find(files[1].string() + ": "), std::string::npos) << day_lines(one);
}

// Several days scored at once still fail on the first bad file in their order, and a cancel
// stops them all; the same with one thread.
TEST(Scorecard, many_days_fail_in_file_order_and_cancel_on_every_thread_count) {
    test::temp_folder tmp;
    std::vector<fs::path> files = simulated_days(tmp.path(), 3);
    const fs::path broken = tmp.path() / "2025-04-01.tmrec";
    test::write_file(broken, "not a recording at all");
    const fs::path also_broken = tmp.path() / "2025-04-02.tmrec";
    test::write_file(also_broken, "nor this");
    std::vector<fs::path> with_broken = {files[0], broken, files[1], also_broken, files[2]};
    for (const int threads : {1, 8, 12}) {
        SCOPED_TRACE(threads);
        std::string failure;
        try {
            score(with_broken, {}, {}, threads);
        } catch (const recording::recording_error& e) {
            failure = e.what();
        }
        EXPECT_NE(failure.find("2025-04-01"), std::string::npos) << failure;
        int calls = 0;
        EXPECT_THROW(score(
                         files, {}, [&](double) { return ++calls < 3; }, threads),
                     cancelled);
        EXPECT_EQ(calls, 3);
        double last = 0.0;
        bool rising = true;
        score(
            files, {},
            [&](double share) {
                rising = rising && share >= last;
                last = share;
                return true;
            },
            threads);
        EXPECT_TRUE(rising);
        EXPECT_DOUBLE_EQ(last, 1.0);
    }
}

TEST(Scorecard, the_csv_is_never_written_over_a_recording) {
    test::temp_folder tmp;
    const fs::path input = tmp.path() / "2025-03-10.tmrec";
    recording::recorder(tmp.path(), 20).append(bb_page(1.0), at(10, 0));
    const fs::path other = tmp.path() / "old-day.bin";
    fs::copy_file(input, other);
    test::write_file(tmp.path() / "earlier.csv", "Event,After\r\n");
    struct output_case {
        fs::path out;
        std::string refusal;  // "" when it may be written
    };
    const output_case cases[] = {
        {input, "is one of the recordings being scored"},
        {tmp.path() / "." / "2025-03-10.tmrec", "is one of the recordings being scored"},
        {other, "is a recording; the CSV is not written over it"},
        {tmp.path() / "new.tmrec", "is named as a recording"},
        {tmp.path() / "earlier.csv", ""},
        {tmp.path() / "new.csv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out.string());
        const std::string why = refuse_output(c.out, {input});
        if (c.refusal.empty()) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_EQ(why.rfind(c.out.string(), 0), 0u) << why;
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        }
    }
}

// A page the market-watch reader refuses is skipped with its count; the note names the file
// and the page, and the pages around it still count.
TEST(Scorecard, a_page_the_reader_refuses_is_skipped_and_named) {
    test::temp_folder tmp;
    {
        recording::recorder rec(tmp.path(), 20);
        rec.append(bb_page(20.0), at(10, 0));
        std::string heavy = "<html><body>";
        for (int i = 0; i < 250'000; ++i) {
            heavy += "<p>";
        }
        rec.append(heavy, at(10, 1));
        rec.append(bb_page(21.0), at(10, 2));
    }
    const fs::path file = tmp.path() / "2025-03-10.tmrec";
    const result r = score({file}, {}, {}, 1);
    EXPECT_EQ(r.pages, 2);
    EXPECT_EQ(r.skipped, 1);
    ASSERT_FALSE(r.notes.empty());
    EXPECT_EQ(r.notes.back(), file.string() + " page 2 skipped: Page has too many elements");
}

}  // namespace
}  // namespace tickmere::scorecard
