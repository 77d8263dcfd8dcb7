#include "core/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tickmere::atomic_file {

namespace {

std::error_code last_error() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, std::error_code ec) {
    throw std::system_error(ec, std::string(what) + " " + path.string());
}

std::FILE* open_file(const std::filesystem::path& path, bool for_writing) {
#ifdef _WIN32
    return ::_wfopen(path.c_str(), for_writing ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), for_writing ? "wb" : "rb");
#endif
}

// Pushes the bytes out of the operating system's cache, so the rename never makes a file
// visible whose content is still only in memory.
bool sync_file(std::FILE* f) {
#ifdef _WIN32
    return ::_commit(::_fileno(f)) == 0;
#else
    return ::fsync(::fileno(f)) == 0;
#endif
}

}  // namespace

std::filesystem::path temporary_name(const std::filesystem::path& target) {
    static std::atomic<unsigned long long> counter{0};
    // The random part keeps two processes writing into the same folder apart.
    static const unsigned long long salt = [] {
        std::random_device rd;
        return (static_cast<unsigned long long>(rd()) << 32) ^ rd() ^
               static_cast<unsigned long long>(
                   std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    char unique[40];
    std::snprintf(unique, sizeof unique, "%llx-%llx", salt, counter.fetch_add(1));
    auto name = "." + target.filename().string() + "." + unique + ".tmp";
    return target.parent_path() / std::filesystem::path(name);
}

void replace(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        fail("Cannot replace", target, ec);
    }
}

// Temporaries of target left by a writer that died before its rename. Writers of one file are
// serialised within the process, so any such file found here is no one's work in progress.
void remove_stale_temporaries(const std::filesystem::path& target) {
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code ec;
    const auto folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

void write(const std::filesystem::path& target, std::string_view bytes) {
    remove_stale_temporaries(target);
    auto temporary = temporary_name(target);
    errno = 0;
    std::FILE* f = open_file(temporary, true);
    if (f == nullptr) {
        fail("Cannot write", target, last_error());
    }
    errno = 0;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = ok && std::fflush(f) == 0 && sync_file(f);
    std::error_code ec = ok ? std::error_code() : last_error();
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        ec = last_error();
    }
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        fail("Cannot write", target, ec);
    }
    replace(temporary, target);
}

std::string read(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        fail("Cannot read", path, std::make_error_code(std::errc::is_a_directory));
    }
    errno = 0;
    std::FILE* f = open_file(path, false);
    if (f == nullptr) {
        fail("Cannot read", path, last_error());
    }
    std::string out;
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    bool failed = std::ferror(f) != 0;
    auto err = last_error();
    std::fclose(f);
    if (failed) {
        fail("Cannot read", path, err);
    }
    return out;
}

}  // namespace tickmere::atomic_file
