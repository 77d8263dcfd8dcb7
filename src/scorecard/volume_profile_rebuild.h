#pragma once
// The volume profile made again from the recorded days: every recorded page, in order, fed as
// the application fed its scans, so the profile equals the one kept while scanning those pages.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/volume_profile.h"

namespace tickmere::volume_profile {

struct rebuilt {
    profile held;           // the recorded days' sessions
    std::vector<int> days;  // the sessions held, oldest first
    int files = 0;          // day files read
    int pages = 0;          // pages taken in
    // One line for each day file that could not be read, and why; its day is not in held.
    std::vector<std::string> notes;
};

// Called with the share of the input read so far (0..1); returning false stops the rebuild.
using rebuild_progress = std::function<bool(double)>;

// Reads the newest keep_days recording days of folder, oldest first (threads as for the
// scorecard: 0 parses on every core). None when progress stopped it.
std::optional<rebuilt> rebuild_from_recordings(const std::filesystem::path& folder,
                                               std::size_t keep_days,
                                               const rebuild_progress& progress = {},
                                               int threads = 0);

}  // namespace tickmere::volume_profile
