#pragma once
// Files that a load could not read are kept aside before the first save over them, so an
// accident (a hand edit with a stray comma, a cut-off copy) never turns into an empty list that
// the next save makes permanent.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/clock.h"

namespace tickmere::unreadable_files {

// Called by a loader that found the file present and not empty but could not read or parse it.
void mark(const std::filesystem::path& file);

// Whether file is marked and not kept aside yet.
bool is_marked(const std::filesystem::path& file);

// Called by a saver just before it replaces file. When the file is marked, copies it beside
// itself as "{name}.unreadable-YYYYMMDD-HHMMSS" (the local time now), prints "{file} could not
// be read; it was kept as {copy}" and tells the listener once. Returns the copy's path.
// Throws std::system_error ("Cannot keep {file}: {reason}") when the copy fails: the save must
// not go on and destroy the only copy.
std::optional<std::filesystem::path> keep_before_save(const std::filesystem::path& file,
                                                      time_point now);

// For a file its owner starts afresh at once (no marking, no message): renames it to
// "{name}.unreadable", or "{name}.unreadable-2" and so on when that is taken, and returns the new
// path. Throws std::filesystem::filesystem_error when the rename fails.
std::filesystem::path move_aside(const std::filesystem::path& file);

// Prints message on the console and tells the listener once, for an owner that kept a file aside
// itself.
void announce(const std::string& message);

// The window's way to hear of a kept file; it may be called on any thread. An empty function
// removes the listener.
void set_listener(std::function<void(const std::string& message)> listener);

}  // namespace tickmere::unreadable_files
