#pragma once
// Whole-file replacement that a crash or a killed process cannot leave half-written: the bytes go
// to a temporary file in the target's folder, are flushed to the disk, and the temporary file is
// renamed over the target in one step.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace tickmere::atomic_file {

// A name for a temporary file beside target that no other writer of this process uses:
// ".{target name}.{unique}.tmp" in the target's folder.
std::filesystem::path temporary_name(const std::filesystem::path& target);

// A temporary file of a target older than this is a leftover of a writer that died mid-save.
inline constexpr std::chrono::minutes STALE_TEMPORARY_AGE{15};

// Replaces target's content with bytes, keeping target's permission bits (on Windows its
// read-only attribute). Leftover temporaries of target older than STALE_TEMPORARY_AGE are removed
// first. A target that a load marked unreadable is kept aside first (unreadable_files). The
// folder must exist. Throws std::system_error with a
// text such as "Cannot write /path/file.json: Permission denied"; on failure the target is left
// as it was and the temporary file is removed.
void write(const std::filesystem::path& target, std::string_view bytes);

// Renames temporary over target (replacing it), removing temporary when that fails.
void replace(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Opens path for reading in binary mode; nullptr with errno set when it cannot. On Windows the
// handle lets a writer rename a new file over this one while it is open.
std::FILE* open_for_reading(const std::filesystem::path& path);

// The whole file as bytes. Throws std::system_error ("Cannot read {path}: {reason}").
std::string read(const std::filesystem::path& path);

}  // namespace tickmere::atomic_file
