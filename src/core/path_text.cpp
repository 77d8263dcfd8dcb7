/*
 * Converts paths to and from UTF-8 through char8_t strings, which std::filesystem treats as UTF-8
 * on every platform.
 */
#include "core/path_text.h"

namespace tickmere::path_text {

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path from_utf8(std::string_view text) {
    return {std::u8string(text.begin(), text.end())};
}

}  // namespace tickmere::path_text
