#include "core/atomic_file.h"

#include "core/unreadable_files.h"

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
#ifdef _WIN32
    // Windows refuses to rename over a read-only file: lift the attribute for the rename only.
    // The temporary carries it already (keep_permissions), so the new file is read-only again.
    const auto old_perms = std::filesystem::status(target, ec).permissions();
    const bool read_only =
        !ec && std::filesystem::exists(target, ec) &&
        (old_perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
    if (read_only) {
        std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
        const auto temp_perms = std::filesystem::status(temporary, ec).permissions();
        std::filesystem::permissions(temporary, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::rename(temporary, target, ec);
        std::error_code ignored;
        if (ec) {
            std::filesystem::permissions(target, old_perms, std::filesystem::perm_options::replace,
                                         ignored);
        } else {
            std::filesystem::permissions(target, temp_perms, std::filesystem::perm_options::replace,
                                         ignored);
        }
    } else {
        ec.clear();
        std::filesystem::rename(temporary, target, ec);
    }
#else
    std::filesystem::rename(temporary, target, ec);
#endif
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        fail("Cannot replace", target, ec);
    }
}

// Temporaries of target left by a writer that died before its rename. Only old ones go: a young
// one may be another writer's save in progress (a second process, or a test), and a save takes
// far less than STALE_TEMPORARY_AGE.
void remove_stale_temporaries(const std::filesystem::path& target) {
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code ec;
    const auto folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0) {
            continue;
        }
        std::error_code time_ec;
        const auto written = std::filesystem::last_write_time(it->path(), time_ec);
        // A time in the future (a clock set back) counts by its distance, too.
        const auto age = now > written ? now - written : written - now;
        if (!time_ec && age > STALE_TEMPORARY_AGE) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

// The replaced file's permission bits go to the new one, so a file the user made read-only
// stays read-only. Best effort: a file system without permissions keeps the defaults.
void keep_permissions(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    std::error_code ec;
    const auto st = std::filesystem::status(target, ec);
    if (ec || !std::filesystem::exists(st)) {
        return;
    }
    std::filesystem::permissions(temporary, st.permissions(),
                                 std::filesystem::perm_options::replace, ec);
}

void write(const std::filesystem::path& target, std::string_view bytes) {
    unreadable_files::keep_before_save(target, std::chrono::time_point_cast<time_point::duration>(
                                                   std::chrono::system_clock::now()));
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
    keep_permissions(temporary, target);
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
