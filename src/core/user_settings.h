#pragma once
// The choices a user makes in the window, kept in one small JSON file in the config folder so
// that they survive restarts. A missing, unreadable or partly wrong file gives the defaults for
// what it cannot supply; the file is written whole, atomically, like the other stores.
#include <filesystem>

namespace tickmere::user_settings {

inline constexpr int DEFAULT_RECORDING_DAYS = 20;

struct settings {
    bool breakout_popups = true;                  // "breakout_popups"
    int recording_days = DEFAULT_RECORDING_DAYS;  // "recording_days", at least 1
};

// Never throws: a missing or unreadable file, or a member of the wrong type, gives its default.
settings load(const std::filesystem::path& file);

// Creates the file's folder when missing and replaces the file whole. Throws std::system_error
// (or app_paths::folder_error) with the text the user sees when it cannot.
void save(const std::filesystem::path& file, const settings& values);

}  // namespace tickmere::user_settings
