#pragma once
// The signal scorecard: the real scan engine run over recorded days, and for each signal event
// the price change that followed, against a baseline of the whole Top 100 at the same moments.
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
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

struct result {
    std::vector<line> lines;  // event kinds in order, each with its five horizons
    std::array<int, 6> event_counts{};
    int days = 0;
    int pages = 0;
    std::uintmax_t ignored_bytes = 0;  // cut-off frames at the ends of the files
};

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

// Runs the engine over one recording with the given 52-week store. Throws recording_error.
// Returns the bytes ignored at the file's end.
std::uintmax_t replay(const std::filesystem::path& file, const breakout_52week::week52_map& store,
                      const scan_observer& observe, const progress_function& progress = {});

// Scores the recordings, each one a day. Throws recording_error for a file that is not a
// recording of this format.
result score(const std::vector<std::filesystem::path>& files,
             const breakout_52week::week52_map& store, const progress_function& progress = {});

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
