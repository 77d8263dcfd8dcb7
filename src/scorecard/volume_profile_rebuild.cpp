/*
 * Feeds the newest recorded days, oldest first, through one scan_feed and hands back the profile
 * it built. Each day file gets its own page_stream, which parses the pages and returns them in
 * order; the feed lives across all files. A file that fails part way has its sessions dropped and
 * a note added, and the work goes on with the next file.
 */
#include "scorecard/volume_profile_rebuild.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/path_text.h"
#include "core/text_format.h"
#include "engine/scan_engine.h"
#include "recording/recording_file.h"
#include "scorecard/scorecard_pages.h"

namespace tickmere::volume_profile {

namespace fs = std::filesystem;

std::optional<rebuilt> rebuild_from_recordings(const fs::path& folder, std::size_t keep_days,
                                               const rebuild_progress& progress, int threads) {
    std::vector<std::string> days = recording::recorded_days(folder);  // newest first
    // The list is newest first, so cutting its tail drops the oldest days; this must come before
    // the reversal.
    if (days.size() > keep_days) {
        days.resize(keep_days);
    }
    std::reverse(days.begin(), days.end());
    double total = 0.0;
    std::vector<double> sizes;
    for (const std::string& day : days) {
        std::error_code ec;
        const auto size = fs::file_size(folder / (day + recording::FILE_EXTENSION), ec);
        // A size that cannot be read counts as 0 and only makes the progress less exact.
        sizes.push_back(ec ? 0.0 : static_cast<double>(size));
        total += sizes.back();
    }

    rebuilt out;
    scan_feed feed;
    double done = 0.0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const fs::path file = folder / (days[i] + recording::FILE_EXTENSION);
        std::set<int> fed;  // the sessions this file gave pages to
        int pages = 0;
        try {
            scorecard::page_stream stream({file}, threads);
            while (auto d = stream.next()) {
                if (d->what == scorecard::decoded::kind::file_end) {
                    break;
                }
                // A page the reader refused gave the application no scan either.
                if (d->refusal.empty()) {
                    feed.start_scan(d->page.time);
                    fed.insert(feed.day());
                    // Written down per file, so that the catch below knows which sessions to drop.
                    for (const market_watch::market_quote& quote : d->table.rows) {
                        feed.observe(text_format::upper(quote.symbol), quote.volume);
                    }
                    feed.end_scan(SYMBOL_MEMORY_LIMIT);
                    ++pages;
                }
                // The day being recorded grows while it is read.
                const double share =
                    total > 0.0 ? (done + static_cast<double>(d->offset)) / total : 1.0;
                // With a total of 100 bytes noted at the start and 110 read, the share would be
                // 1.1, so it is capped at 1. Returning here destroys the stream, which stops and
                // joins its threads.
                if (progress && !progress(std::min(share, 1.0))) {
                    return std::nullopt;
                }
                // The page is moved away, so this must be the last use of d.
                stream.dispose(std::move(*d));
            }
            ++out.files;
            out.pages += pages;
        } catch (const std::exception& e) {
            // Half a day would replace a whole stored one: the day is left out.
            feed.held().drop_sessions(std::vector<int>(fed.begin(), fed.end()));
            out.notes.push_back(path_text::utf8(file) + ": " + e.what());
        }
        done += sizes[i];
    }
    // Moved out of the feed first; the sessions are then asked of out.held, as the feed's own
    // profile is no longer valid to read.
    out.held = std::move(feed.held());
    out.days = out.held.sessions();
    return out;
}

}  // namespace tickmere::volume_profile
