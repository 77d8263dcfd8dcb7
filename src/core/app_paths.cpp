/*
 * Works out where the application's files live and brings files from older locations into that
 * place. Every user path is derived anew from one root, which is either the folder stored by
 * set_user_data_root or one built from the environment, so a change of either shows in the next
 * call. Shipped files are found separately, starting from the running executable. Migration
 * creates the user folders first, then copies the missing files one by one through a temporary
 * name and a rename. Folder problems are thrown as folder_error, while a failed copy only prints a
 * warning and the rest goes on.
 */
#include "core/app_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <optional>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"
#include "core/console_log.h"
#include "core/path_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace tickmere::app_paths {

namespace fs = std::filesystem;

namespace {

// Environment values as paths; on Windows through the wide interface so that a user name
// outside the ANSI code page still gives the right folder.
std::optional<fs::path> env_path(const char* name) {
#ifdef _WIN32
    // Widens the name character by character, which is enough because the names passed in are
    // plain ASCII.
    std::wstring wide(name, name + std::strlen(name));
    const wchar_t* value = ::_wgetenv(wide.c_str());
    // A variable that is set but empty counts as unset, so callers move on to their next choice
    // instead of building a relative path from nothing.
    if (value == nullptr || *value == L'\0') {
        return std::nullopt;
    }
    return fs::path(value);
#else
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return fs::path(value);
#endif
}

fs::path home_folder() {
#ifdef _WIN32
    if (auto profile = env_path("USERPROFILE")) {
        return *profile;
    }
    auto drive = env_path("HOMEDRIVE");
    auto rest = env_path("HOMEPATH");
    if (drive && rest) {
        // Joined as text: "C:" and "\Users\ana" give "C:\Users\ana". One of the two variables
        // alone is not enough.
        return fs::path(drive->native() + rest->native());
    }
#else
    if (auto home = env_path("HOME")) {
        return *home;
    }
#endif
    throw folder_error(
        "Cannot find the home folder: neither LOCALAPPDATA nor the home folder is set");
}

fs::path executable_folder() {
    std::error_code ec;
#ifdef _WIN32
    // A path that does not fit is cut off and the returned length equals the buffer size, so only
    // n < buf.size() proves that the whole path arrived. Otherwise the buffer doubles, 260 to 520
    // to 1040, and the call is repeated.
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            break;
        }
        if (n < buf.size()) {
            return fs::path(std::wstring(buf.data(), n)).parent_path();
        }
        buf.resize(buf.size() * 2);
    }
#else
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        return exe.parent_path();
    }
#endif
    // Last resort when the system does not tell where the executable is. An error here gives an
    // empty path rather than an exception.
    return fs::current_path(ec);
}

void print_warning(const fs::path& source, const fs::path& destination, const std::error_code& ec) {
    console_log::write(console_log::topic::migration_warning,
                       "AppData migration warning: " + path_text::utf8(source) + " -> " +
                           path_text::utf8(destination) + ": " + ec.message());
}

#ifdef _WIN32
std::error_code windows_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

// The access and modification times of path, read or written through a handle.
bool file_times(const fs::path& path, FILETIME* access, FILETIME* modified, bool write) {
    HANDLE h = ::CreateFileW(path.c_str(), write ? FILE_WRITE_ATTRIBUTES : FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BOOL ok = write ? ::SetFileTime(h, nullptr, access, modified)
                          : ::GetFileTime(h, nullptr, access, modified);
    // CloseHandle may overwrite the thread's last error, so it is saved and put back for
    // windows_error(), which the callers use right after a false return.
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    ::SetLastError(error);
    return ok != 0;
}
#endif

// Copies the file and its permission bits and times to temporary; returns the first failure.
std::error_code copy_with_times(const fs::path& source, const fs::path& temporary) {
    std::error_code ec;
    // Taken before the copy, which reads the source and may move its access time.
#ifndef _WIN32
    struct stat source_stat {};
    if (::stat(source.c_str(), &source_stat) != 0) {
        return {errno, std::generic_category()};
    }
#else
    FILETIME accessed{};
    FILETIME modified{};
    if (!file_times(source, &accessed, &modified, false)) {
        return windows_error();
    }
#endif
    auto perms = fs::status(source, ec).permissions();
    if (ec) {
        return ec;
    }
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        return ec;
    }
    // Times before permissions: a read-only copy may refuse new times on some systems.
#ifndef _WIN32
    const struct timespec times[2] = {source_stat.st_atim, source_stat.st_mtim};
    if (::utimensat(AT_FDCWD, temporary.c_str(), times, 0) != 0) {
        return {errno, std::generic_category()};
    }
#else
    if (!file_times(temporary, &accessed, &modified, true)) {
        return windows_error();
    }
#endif
    // A failure here is returned like any other, so copy_if_missing drops the whole copy rather
    // than keep one with the wrong permissions.
    fs::permissions(temporary, perms, fs::perm_options::replace, ec);
    return ec;
}

// Compares the last four characters only. "A.CSV" matches on Windows but not elsewhere, where case
// counts.
bool matches_csv(const fs::path& name) {
    const auto& text = name.native();
    if (text.size() < 4) {
        return false;
    }
    auto tail = text.substr(text.size() - 4);
#ifdef _WIN32
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return tail == L".csv";
#else
    return tail == ".csv";
#endif
}

// Written once at start-up, before the threads that read it exist.
fs::path& chosen_root() {
    static fs::path root;
    return root;
}

}  // namespace

void set_user_data_root(const fs::path& root) {
    chosen_root() = root;
}

fs::path user_data_root() {
    // A chosen root is used exactly as given, without the company and application folders that the
    // per-user root gets below.
    if (!chosen_root().empty()) {
        return chosen_root();
    }
    fs::path base;
    if (auto local = env_path("LOCALAPPDATA")) {
        base = *local;
    } else {
        base = home_folder() / "AppData" / "Local";
    }
    return base / COMPANY_FOLDER / APP_FOLDER;
}

// Like the other path functions below, this only composes a path: nothing is created, and
// folder_error can come through from user_data_root().
fs::path config_folder() {
    return user_data_root() / "config";
}
fs::path data_folder() {
    return user_data_root() / "data";
}
fs::path database_folder() {
    return user_data_root() / "database";
}
fs::path log_folder() {
    return user_data_root() / "logs";
}
fs::path my_stocks_file() {
    return config_folder() / "my_stocks.json";
}
fs::path week52_cache_file() {
    return data_folder() / "52week_highs.json";
}
fs::path history_db_file() {
    return database_folder() / "psx_history.db";
}
fs::path settings_file() {
    return config_folder() / "settings.json";
}
fs::path alerts_file() {
    return config_folder() / "alerts.json";
}
fs::path recordings_folder() {
    return user_data_root() / "recordings";
}

fs::path resource_root() {
    if (auto configured = env_path("TICKMERE_RESOURCE_ROOT")) {
        return *configured;
    }
    auto folder = executable_folder();
    // An installed build keeps its shipped files in {prefix}/share/tickmere beside {prefix}/bin.
    std::error_code ec;
    auto installed = folder.parent_path() / "share" / "tickmere";
    // With the executable in /opt/app/bin and no /opt/app/bin/assets, the result is
    // /opt/app/share/tickmere if that folder exists. Assets beside the executable win even when
    // both are present.
    if (!fs::exists(folder / "assets", ec) && fs::is_directory(installed, ec)) {
        return installed;
    }
    return folder;
}

void ensure_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The second !ec tells a plain "not a folder" answer from a failed query, whose own reason is
    // kept for the message.
    if (!ec && !fs::is_directory(folder, ec) && !ec) {
        ec = std::make_error_code(std::errc::not_a_directory);
    }
    if (ec) {
        throw folder_error("Cannot create the folder " + path_text::utf8(folder) + ": " +
                           ec.message());
    }
}

void ensure_user_folders() {
    // Read once, so all five folders are sure to belong to the same root.
    auto root = user_data_root();
    for (const auto& folder :
         {root, root / "config", root / "data", root / "database", root / "logs"}) {
        ensure_folder(folder);
    }
}

void copy_if_missing(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    if (!fs::exists(source, ec) || fs::exists(destination, ec)) {
        return;
    }
    if (destination.has_parent_path()) {
        fs::create_directories(destination.parent_path(), ec);
    }
    if (ec) {
        print_warning(source, destination, ec);
        return;
    }
    // The temporary name lies in the destination's own folder, so the rename stays within one
    // folder and does not have to move data between file systems.
    auto temporary = atomic_file::temporary_name(destination);
    ec = copy_with_times(source, temporary);
    if (!ec) {
        fs::rename(temporary, destination, ec);
    }
    if (ec) {
        // The clean-up has its own error code, so the warning still gives the reason the copy or
        // rename failed.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        print_warning(source, destination, ec);
    }
}

bool same_path(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist yet, which matters because
    // migration compares against destinations that are still missing.
    auto ra = fs::weakly_canonical(fs::absolute(a, ec), ec);
    if (ec) {
        return false;
    }
    auto rb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    if (ec) {
        return false;
    }
#ifdef _WIN32
    // The file system's own case rule, which folds letters outside ASCII too (towlower in the C
    // locale does not).
    const std::wstring& wa = ra.native();
    const std::wstring& wb = rb.native();
    return ::CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                  static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
#else
    return ra.native() == rb.native();
#endif
}

void migrate_legacy_files(const fs::path& working_folder, const fs::path& app_folder) {
    ensure_user_folders();

    for (const auto& destination : {my_stocks_file(), week52_cache_file(), history_db_file()}) {
        std::error_code ec;
        if (fs::exists(destination, ec)) {
            continue;
        }
        // Keeps the last folder and the file name: {root}/data/52week_highs.json becomes
        // data/52week_highs.json, the layout looked for under both legacy folders.
        auto relative = destination.parent_path().filename() / destination.filename();
        for (const auto& candidate : {working_folder / relative, app_folder / relative}) {
            if (same_path(candidate, destination) || !fs::exists(candidate, ec)) {
                continue;
            }
            copy_if_missing(candidate, destination);
            // Stops at the first existing candidate even if its copy failed. The destination is
            // then still missing, so a later migration tries again.
            break;
        }
    }

    auto logs = log_folder();
    for (const auto& legacy : {working_folder / "logs", app_folder / "logs"}) {
        std::error_code ec;
        if (!fs::is_directory(legacy, ec)) {
            continue;
        }
        std::vector<fs::path> names;
        // An unreadable folder ends the listing without an exception, and the names gathered until
        // then are still copied.
        for (auto it = fs::directory_iterator(legacy, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            if (matches_csv(it->path().filename())) {
                names.push_back(it->path().filename());
            }
        }
        // Directory order is unspecified; sorting makes the order of copies and warnings
        // repeatable.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            // A name present in both legacy folders comes from the working folder, which goes
            // first; the second copy finds the destination there and does nothing. The same check
            // makes this harmless when a legacy folder is the log folder itself.
            copy_if_missing(legacy / name, logs / name);
        }
    }
}

void migrate_legacy_files() {
    migrate_legacy_files(fs::current_path(), resource_root());
}

}  // namespace tickmere::app_paths
