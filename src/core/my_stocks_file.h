#pragma once
// The My Stocks list file: a JSON array of symbols, read leniently and written in one fixed
// layout. No Qt here, so the file tests and the fuzzer link it on their own.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tickmere::my_stocks {

inline constexpr std::size_t MAX_MY_STOCKS = 10;

// Strips Unicode white space at both ends and upper-cases ASCII letters: " pael " -> "PAEL".
std::string clean_symbol(std::string_view text);

// The list held by a file's bytes: each element of the top-level array in order, strings as
// they are and numbers by their text (7 -> "7", 1.5 -> "1.5"), other elements skipped; each
// cleaned, empty ones dropped, repeats dropped (first kept), the first MAX_MY_STOCKS kept.
// Bytes that are not JSON, or a top-level value that is not an array, give the empty list.
// Never throws.
std::vector<std::string> parse_my_stocks(std::string_view bytes);
// The same, telling whether the bytes could not be parsed at all (unreadable is then true).
std::vector<std::string> parse_my_stocks(std::string_view bytes, bool& unreadable);

// parse_my_stocks of the file; a missing or unreadable file gives the empty list. The file is
// never changed; one that is present and not empty but cannot be parsed is marked for
// unreadable_files, so the next save keeps it aside first.
std::vector<std::string> load_my_stocks(const std::filesystem::path& path);

// The file's bytes: "[", then each symbol as a JSON string (non-ASCII as \u escapes) on its own
// line indented by two spaces, commas between, and "]" with no line end after it; "[]" for an
// empty list. Lines end with the platform's text line end.
std::string my_stocks_file_text(const std::vector<std::string>& list);

// Creates the file's folder when missing and replaces the file whole (temporary file, then
// rename). A failure prints "My Stocks save error: {error}", gives false and, when error is
// given, puts the error's text there; it never throws.
bool save_my_stocks(const std::filesystem::path& path, const std::vector<std::string>& list,
                    std::string* error = nullptr);

}  // namespace tickmere::my_stocks
