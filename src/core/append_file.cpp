#include "core/append_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/path_text.h"

namespace tickmere::append_file {

std::FILE* open(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wide_mode(mode, mode + std::strlen(mode));
    return ::_wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::error_code last_error() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

void append(const std::filesystem::path& file, std::string_view bytes, bool created,
            std::optional<std::uintmax_t> old_size) {
    errno = 0;
    std::FILE* f = open(file, "ab");
    if (f == nullptr) {
        throw std::system_error(last_error(), "Cannot open " + path_text::utf8(file));
    }
    // Unbuffered, so the whole append goes to the file in one write: a second writer's records
    // can then come before or after it, never inside one of them.
    std::setvbuf(f, nullptr, _IONBF, 0);
    errno = 0;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    auto err = last_error();
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = last_error();
    }
    if (!ok) {
        // A disk that filled up mid-append leaves part of a record; cut back to whole records
        // (or remove the file this append created) so the next append starts on its own.
        std::error_code ignored;
        if (created) {
            std::filesystem::remove(file, ignored);
        } else if (old_size) {
            std::filesystem::resize_file(file, *old_size, ignored);
        }
        throw write_error(err, "Cannot write " + path_text::utf8(file));
    }
}

}  // namespace tickmere::append_file
