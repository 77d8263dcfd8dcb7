/*
 * Decides which day recordings stay, deletes the older ones and refuses a folder that leads
 * elsewhere. The recorder calls guard_day before it opens a day's file and prune_for after, so no
 * page is written and no file deleted until the folder has proved to be at its own path. prune
 * goes through the days newest first and looks at a file's first bytes before removing it. Days
 * are compared as text, which is date order because year, month and day have fixed widths.
 */
#include <algorithm>
#include <cwctype>
#include <fstream>
#include <system_error>

#include "core/console_log.h"
#include "core/path_text.h"
#include "core/unreadable_files.h"
#include "recording/recording_file.h"

namespace tickmere::recording {

namespace {

namespace fs = std::filesystem;

// Checks the shape only, so 2024-13-45 passes. The length is compared first, which makes name[i]
// valid for all ten positions.
bool is_day_name(const std::string& name) {
    const std::string ext = FILE_EXTENSION;
    if (name.size() != 10 + ext.size() || name.compare(10, ext.size(), ext) != 0) {
        return false;
    }
    for (std::size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Links and retention

namespace {

// The folder is a folder of its own, where its name says: no link or junction leads elsewhere.
bool is_own_folder(const fs::path& folder) {
    std::error_code ec;
    fs::path named = fs::absolute(folder, ec).lexically_normal();
    if (ec) {
        return false;
    }
    if (named.filename().empty()) {
        named = named.parent_path();
    }
    // canonical follows links and fails on a path that does not exist, so a missing folder counts
    // as not its own and prune then deletes nothing.
    const fs::path real = fs::canonical(named, ec);
    const fs::path parent = ec ? fs::path() : fs::canonical(named.parent_path(), ec);
    if (ec) {
        return false;
    }
    // The parent was resolved too, so a link higher up is accepted; only one at the folder itself
    // makes the two paths differ.
    const fs::path expected = parent / named.filename();
#ifdef _WIN32
    const auto lower = [](std::wstring s) {
        for (auto& c : s) {
            c = static_cast<wchar_t>(std::towlower(c));
        }
        return s;
    };
    return lower(real.native()) == lower(expected.native());
#else
    return real == expected;
#endif
}

bool is_link(const fs::path& file) {
    std::error_code ec;
    return fs::symlink_status(file, ec).type() == fs::file_type::symlink;
}

// A plain file (not a link) that starts as a recording does; only such files are deleted.
bool reads_as_recording(const fs::path& file) {
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() != fs::file_type::regular) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string start(HEADER_START.size(), '\0');
    return in.read(start.data(), static_cast<std::streamsize>(start.size())) &&
           start == HEADER_START;
}

std::string joined(const std::vector<std::string>& days) {
    std::string out;
    for (const auto& day : days) {
        out += (out.empty() ? "" : ", ") + day;
    }
    return out;
}

}  // namespace

void recorder::guard_day(const fs::path& file) {
    if (!is_own_folder(folder_)) {
        // Set before the throw, so this append reports the refusal and later ones return without
        // trying again.
        folder_refused_ = true;
        throw recording_error("The recordings folder " + path_text::utf8(folder_) +
                              " leads outside the data folder; nothing is recorded or deleted "
                              "there");
    }
    if (is_link(file)) {
        // Renaming moves the link itself; what it names is never opened.
        const fs::path aside = unreadable_files::move_aside(file);
        console_log::write(console_log::topic::unreadable_file,
                           path_text::utf8(file) + " is a link; it was kept as " +
                               path_text::utf8(aside) + " and recording goes on in a new file");
    }
}

void recorder::prune_for(const std::string& today) {
    const prune_outcome outcome = prune(folder_, std::max(1, keep_days_), today);
    std::vector<std::string> unnamed;
    // future_named_ remembers the days already reported, so each is named once by this recorder
    // and not again at every change of day.
    for (const auto& day : outcome.future) {
        if (std::find(future_named_.begin(), future_named_.end(), day) == future_named_.end()) {
            unnamed.push_back(day);
            future_named_.push_back(day);
        }
    }
    if (!unnamed.empty()) {
        console_log::write(console_log::topic::recording_note,
                           "Recordings dated after today were left alone: " + joined(unnamed));
    }
}

std::vector<std::string> recorded_days(const fs::path& folder) {
    std::vector<std::string> days;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_text::utf8(it->path().filename());
        if (is_day_name(name) && it->is_regular_file(ec)) {
            days.push_back(name.substr(0, 10));
        }
    }
    std::sort(days.rbegin(), days.rend());
    return days;
}

prune_outcome prune(const fs::path& folder, int keep, const std::string& today) {
    prune_outcome outcome;
    if (!is_own_folder(folder)) {
        return outcome;
    }
    // Today counts among the days kept, whether its file exists yet or not.
    int kept = 1;
    // Newest first, so the latest days fill the allowance. With keep 3, today the 10th and files
    // for the 10th, 9th, 8th and 7th, the 9th and 8th bring kept to 3 and the 7th is deleted.
    for (const auto& day : recorded_days(folder)) {
        if (day > today) {
            outcome.future.push_back(day);
        } else if (day == today) {
            continue;
        } else if (kept < keep) {
            ++kept;
        } else {
            const fs::path file = folder / (day + FILE_EXTENSION);
            std::error_code ignored;
            // The stream that read the first bytes is closed again before remove runs. A file that
            // fails the test, or cannot be removed, stays and is not listed as deleted.
            if (reads_as_recording(file) && fs::remove(file, ignored)) {
                outcome.deleted.push_back(day);
            }
        }
    }
    std::sort(outcome.future.begin(), outcome.future.end());
    return outcome;
}

}  // namespace tickmere::recording
