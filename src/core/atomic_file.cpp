#include "core/atomic_file.h"

#include "core/path_text.h"

#include "core/unreadable_files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tickmere::atomic_file {

namespace {

std::error_code last_error() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, std::error_code ec) {
    throw std::system_error(ec, std::string(what) + " " + path_text::utf8(path));
}

#ifdef _WIN32
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
}

// _wfopen's handles deny deletion, and on Windows a file that is open without FILE_SHARE_DELETE
// cannot be renamed over: a reader would make every replace fail. Our readers share it.
std::FILE* open_shared_for_reading(const std::filesystem::path& path) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of(::GetLastError());
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd == -1) {
        ::CloseHandle(h);
        errno = EIO;
        return nullptr;
    }
    std::FILE* f = ::_fdopen(fd, "rb");
    if (f == nullptr) {
        ::_close(fd);
    }
    return f;
}

// Renames with POSIX semantics (Windows 10 1607 and later, on NTFS): a target that a reader holds
// open with FILE_SHARE_DELETE is replaced and the reader keeps the old file.
bool posix_rename(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    HANDLE h = ::CreateFileW(temporary.c_str(), DELETE | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::wstring& name = target.native();
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    constexpr DWORD replace_if_exists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
    constexpr DWORD posix_semantics = 0x2;    // FILE_RENAME_FLAG_POSIX_SEMANTICS
    info->Flags = replace_if_exists | posix_semantics;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), info->FileNameLength);
    constexpr auto rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx
    const BOOL ok =
        ::SetFileInformationByHandle(h, rename_info_ex, info, static_cast<DWORD>(buffer.size()));
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    ::SetLastError(error);
    return ok != 0;
}

// Older systems, FAT volumes and Wine refuse POSIX semantics; there a target that anyone holds
// open cannot be replaced. Such holders (virus scanners, indexers, our own reads on another
// thread) let go within moments, so the plain rename is tried a few times before it fails.
bool windows_replace(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    if (posix_rename(temporary, target)) {
        return true;
    }
    constexpr int attempts = 10;
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExW(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (attempt == attempts ||
            (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(20);
    }
}
#endif

std::FILE* open_file(const std::filesystem::path& path, bool for_writing) {
#ifdef _WIN32
    return for_writing ? ::_wfopen(path.c_str(), L"wb") : open_shared_for_reading(path);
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
    const std::string name = "." + path_text::utf8(target.filename()) + "." + unique + ".tmp";
    return target.parent_path() / path_text::from_utf8(name);
}

void replace(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    std::error_code ec;
#ifdef _WIN32
    // Windows refuses to rename over a read-only file: lift the attribute for the rename only.
    // The temporary carries it already (keep_permissions), so the new file is read-only again.
    namespace fs = std::filesystem;
    const auto old_perms = fs::status(target, ec).permissions();
    const bool read_only =
        !ec && fs::exists(target, ec) && (old_perms & fs::perms::owner_write) == fs::perms::none;
    fs::perms temp_perms = fs::perms::none;
    if (read_only) {
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
        temp_perms = fs::status(temporary, ec).permissions();
        fs::permissions(temporary, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    ec.clear();
    if (!windows_replace(temporary, target)) {
        ec = std::error_code(errno_of(::GetLastError()), std::generic_category());
    }
    if (read_only) {
        std::error_code ignored;
        fs::permissions(target, ec ? old_perms : temp_perms, fs::perm_options::replace, ignored);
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
    const std::string prefix = "." + path_text::utf8(target.filename()) + ".";
    std::error_code ec;
    const auto folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = path_text::utf8(it->path().filename());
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

std::FILE* open_for_reading(const std::filesystem::path& path) {
    return open_file(path, false);
}

std::string read(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        fail("Cannot read", path, std::make_error_code(std::errc::is_a_directory));
    }
    errno = 0;
    std::FILE* f = open_for_reading(path);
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
