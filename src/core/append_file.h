#pragma once
// Appending to a file that other runs (or a second writer) append to as well: the bytes go in
// one write, and a write that fails part-way is cut back, so the next append never starts in
// the middle of a record.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace tickmere::append_file {

// std::fopen with a path that may hold any character (a wide path on Windows).
std::FILE* open(const std::filesystem::path& path, const char* mode);

// The error errno names, or EIO when errno was left at 0.
std::error_code last_error();

// A write that failed after the file was opened (the file is cut back by then).
class write_error : public std::system_error {
  public:
    using std::system_error::system_error;
};

// Appends bytes to file with a single unbuffered write. created tells that this append makes
// the file; old_size is its size before, when known. Throws std::system_error "Cannot open {file}"
// when it cannot be opened, and write_error "Cannot write {file}" (with the reason) when the
// write fails; the file is then removed (created) or cut back to old_size.
void append(const std::filesystem::path& file, std::string_view bytes, bool created,
            std::optional<std::uintmax_t> old_size);

}  // namespace tickmere::append_file
