#pragma once
// Paths as text: UTF-8 on every platform, for messages, the console and Qt. A path's own
// string() is the platform's narrow form (the ANSI code page on Windows) and its wstring()
// converts through the global locale, which fails for a user's name outside ASCII.
#include <filesystem>
#include <string>
#include <string_view>

namespace tickmere::path_text {

// The path's text in UTF-8.
std::string utf8(const std::filesystem::path& path);

// The path whose UTF-8 text is text.
std::filesystem::path from_utf8(std::string_view text);

}  // namespace tickmere::path_text
