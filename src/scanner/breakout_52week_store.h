#pragma once
// The 52-week store: one JSON file in the data folder, always read whole and written whole.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "scanner/breakout_52week_types.h"

namespace tickmere::breakout_52week {

// Creates the data folder with its parents. Throws app_paths::folder_error.
void ensure_cache_folder();

// The store as a map, members in file order and kept as they are (well-formed or not). A missing
// file, or valid JSON that is not an object, gives an empty map silently; a file that cannot be
// read or parsed gives an empty map and "52-week cache loading error: {error}". Only a data
// folder that cannot be created throws. Loads take no lock: a save replaces the file in one
// rename, so a load sees either the old or the new store, never part of one.
week52_map load_cache();

// load_cache without the console line, for a writer that reads the store a second time under
// lock_store(): the file's problem was reported by its first read, and once is enough.
week52_map load_cache_quietly();

// The file's exact bytes: 4-blank indent, the platform's line end, no line end after the closing
// brace, "{}" when empty. Floats in the shortest form with a decimal part, integers as digits,
// strings escaped where JSON needs it and otherwise as they are. Members that are not records are
// laid out the same way, so a hand-edited member keeps its value and its place.
std::string serialize_cache(const week52_map& cache);

// The one lock for every writer of the store. save_cache takes it; a caller that loads, changes
// and saves the store holds it for the whole sequence and saves with save_cache_locked:
//
//     auto lock = lock_store();
//     auto cache = load_cache();
//     cache.set(record);
//     save_cache_locked(cache, lock);
std::unique_lock<std::mutex> lock_store();

// What one save did: its place in the order of this process's store writes (1 for the first
// write, 0 when nothing was written) and, on failure, the error's text.
struct save_result {
    std::uint64_t write = 0;
    std::string error;
    bool ok() const { return write != 0; }
};

// Writes the whole map over the store (a temporary file renamed over it). A failed write prints
// "52-week cache saving error: {error}" and returns normally; a data folder that cannot be created
// throws app_paths::folder_error. `written` names the members this writer meant to change (none
// for a save that changes nothing of its own); a save that does not say counts as a write of
// every member.
save_result save_cache(const week52_map& cache,
                       const std::optional<std::vector<std::string>>& written = std::nullopt);

// save_cache for a caller that already holds lock_store(); throws std::logic_error when the lock
// given is not the store's held lock.
save_result save_cache_locked(
    const week52_map& cache, const std::unique_lock<std::mutex>& held,
    const std::optional<std::vector<std::string>>& written = std::nullopt);

// The order of writes, kept with the store's lock, tells which writer saved a member last
// without comparing time stamps (clocks jump; a hand edit can stamp any time). writes_so_far is
// the number of the last successful save; member_written_at the number of the last save that
// wrote the member (0 when none in this process).
std::uint64_t writes_so_far();
std::uint64_t member_written_at(const std::string& key, const std::unique_lock<std::mutex>& held);

}  // namespace tickmere::breakout_52week
