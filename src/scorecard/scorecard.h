#pragma once
// The signal scorecard: the real scan engine run over recorded days, and for each signal event
// the price change that followed, against a baseline of the whole Top 100 at the same moments.
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "engine/scan_row.h"
#include "recording/recording_file.h"
#include "scanner/breakout_52week_types.h"

namespace tickmere::scorecard {

enum class event_kind { strong_watch, watch, volume_surge, new_breakout, near_high, top10 };

inline constexpr std::array<std::string_view, 6> event_names = {
    "Strong Watch", "Watch", "Volume Surge", "NEW BREAKOUT", "NEAR 52W HIGH", "Top 10 entry"};

// Minutes after the event; the last horizon is the day's last page.
inline constexpr std::array<int, 4> HORIZON_MINUTES = {5, 15, 30, 60};
inline constexpr std::array<std::string_view, 5> horizon_names = {"5 min", "15 min", "30 min",
                                                                  "60 min", "Day close"};
inline constexpr int TOP_ENTRY_RANK = 10;

// Price changes in percent of the event's price. Empty when count is 0.
struct figures {
    int count = 0;
    double rise_share = 0.0;  // percent of changes above 0
    double median = 0.0;
    double mean = 0.0;
    double best = 0.0;
    double worst = 0.0;
};

figures summarise(std::vector<double> changes);

struct line {
    event_kind kind;
    std::size_t horizon;  // index into horizon_names
    figures events;
    figures baseline;
};

// What one file (a day) gave.
struct day_summary {
    std::string day;  // the file's name without its extension: YYYY-MM-DD
    int pages = 0;
    int runs = 0;  // application runs that recorded into it
    std::array<int, 6> event_counts{};
    int skipped = 0;        // frames skipped as damaged or too large, pages the reader refused
    bool own_store = true;  // every page was judged by the store recorded with it
    time_point last_page{};
};

struct result {
    std::vector<line> lines;  // event kinds in order, each with its five horizons
    std::array<int, 6> event_counts{};
    int days = 0;
    int pages = 0;
    std::uintmax_t ignored_bytes = 0;  // cut-off frames at the ends of the files
    int skipped = 0;                   // as in day_summary, over all days
    std::vector<day_summary> per_day;  // in the order of the files
    // One line each for what the reader should know: a day scored with the store given instead
    // of its own, the first page skipped in a file and why.
    std::vector<std::string> notes;
};

// The edge of events over the Top 100 at the same moments: the share of rises minus the
// baseline's (percentage points) and the median minus the baseline's median. Empty when either
// has no figure.
struct edge {
    std::optional<double> rises;
    std::optional<double> median;
};
edge edge_of(const line& l);

// Called after every page with its scan's rows; the pages of one day in order. A new engine
// starts at each session start, as the application did.
using scan_observer = std::function<void(const recording::page&, const scan_outcome&)>;
// Called with the share of the input read so far (0..1); returning false stops the work, and
// score() then throws cancelled.
using progress_function = std::function<bool(double)>;

class cancelled : public std::runtime_error {
  public:
    cancelled() : std::runtime_error("The scorecard was cancelled") {}
};

// Runs the engine over one recording, each page judged by the 52-week store recorded with it,
// or by store when the file holds none. Throws recording_error. Returns the bytes ignored at the
// file's end.
std::uintmax_t replay(const std::filesystem::path& file, const breakout_52week::week52_map& store,
                      const scan_observer& observe, const progress_function& progress = {});

// Scores the recordings, each one a day; store stands in for pages recorded without theirs.
// threads 0 parses the pages on every core, 1 on the calling thread alone; the result is the same.
// Throws recording_error for a file that is not a recording of a format this reads.
result score(const std::vector<std::filesystem::path>& files,
             const breakout_52week::week52_map& store, const progress_function& progress = {},
             int threads = 0);

// What every figure means, in plain words: the window's help and the README say the same.
std::string definitions();

// The console's lines after the table: one count line per day, then the notes.
std::string day_lines(const result& r);

// Why out may not be written when scoring inputs, or "" when it may: it is one of them, or it
// reads as a recording already.
std::string refuse_output(const std::filesystem::path& out,
                          const std::vector<std::filesystem::path>& inputs);

// The 52-week store given, or else the one of the data folder the recording sits in
// (recordings/../data/52week_highs.json), or else the user's; an empty map when none is there.
// The path read goes to used (empty when none).
breakout_52week::week52_map load_store(const std::optional<std::filesystem::path>& given,
                                       const std::filesystem::path& first_recording,
                                       std::filesystem::path* used = nullptr);

// The column headings and the text cells of every line, shared by the console, CSV and window.
std::vector<std::string> headings();
std::vector<std::vector<std::string>> cells(const result& r);

std::string console_table(const result& r);
std::string csv_text(const result& r);

}  // namespace tickmere::scorecard
