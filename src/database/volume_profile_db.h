#pragma once
// The volume profile's storage: one row per symbol and session in the history database, its
// slots from the first reading on packed into one blob, so a session of 1,000 symbols is 1,000
// small rows.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/volume_profile.h"

namespace tickmere::volume_profile_db {

// Sessions kept in storage: twice the most a user is expected to average over, so a larger
// setting still finds its sessions after a few days.
inline constexpr int KEPT_SESSIONS = 40;

using session_rows = std::vector<std::pair<std::string, volume_profile::slot_volumes>>;

// Writes one session's rows (replacing what is stored for those symbols) in one transaction and
// drops sessions older than the newest KEPT_SESSIONS. Throws on any database failure, leaving
// the stored rows as they were.
void save_session(const std::filesystem::path& db_file, int day_key, const session_rows& rows);

// Writes whole sessions (each replacing every row stored for its day, so a symbol it does not
// hold is gone from that day) in one transaction, then drops sessions older than the newest
// KEPT_SESSIONS. Sessions it does not name stay as they are. Throws on any database failure,
// leaving the stored rows as they were.
void replace_sessions(const std::filesystem::path& db_file,
                      const std::vector<std::pair<int, session_rows>>& sessions);

// Every stored session; an absent database or table gives an empty profile. Throws on any
// other database failure.
volume_profile::profile load(const std::filesystem::path& db_file);

// The packed form: each slot as 8 bytes, little-endian, NO_READING as -1.
std::string pack(const volume_profile::slot_volumes& volumes);
volume_profile::slot_volumes unpack(const void* data, std::size_t bytes);

}  // namespace tickmere::volume_profile_db
