#pragma once
// The per-user data root, its folders and stored files, and the one-time take-over of files that
// older installations kept in the working folder or beside the application.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tickmere::app_paths {

inline constexpr const char* COMPANY_FOLDER = "Vantrell";
inline constexpr const char* APP_FOLDER = "Tickmere";

// A folder that cannot be created. Start-up shows what() to the user and ends.
class folder_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The paths are computed from the environment on every call, so a test that points LOCALAPPDATA
// elsewhere sees its own folders; the application sets nothing after start-up, so for it they stay
// fixed.
//
// LOCALAPPDATA when set and not empty, otherwise home/AppData/Local; then Vantrell/Tickmere.
// The home folder is USERPROFILE on Windows and HOME elsewhere; folder_error when it is unknown.
std::filesystem::path user_data_root();

// A data folder chosen at start-up (the command line's --data-dir) that stands in for the
// per-user root for the rest of the process; an empty path goes back to the per-user root.
// Set it before any other thread starts.
void set_user_data_root(const std::filesystem::path& root);
std::filesystem::path config_folder();      // root/config
std::filesystem::path data_folder();        // root/data
std::filesystem::path database_folder();    // root/database
std::filesystem::path log_folder();         // root/logs
std::filesystem::path my_stocks_file();     // config/my_stocks.json
std::filesystem::path week52_cache_file();  // data/52week_highs.json
std::filesystem::path history_db_file();    // database/psx_history.db
std::filesystem::path settings_file();      // config/settings.json
std::filesystem::path alerts_file();        // config/alerts.json
std::filesystem::path recordings_folder();  // root/recordings

// The folder of the shipped files: TICKMERE_RESOURCE_ROOT when set and not empty (tests, the
// demo), otherwise the folder that holds the running executable, or for an installed build
// (no "assets" beside it) the folder share/tickmere beside that folder's parent.
std::filesystem::path resource_root();

// Creates folder with any missing parents; an existing folder is fine. Throws folder_error
// ("Cannot create the folder {path}: {reason}"), also when a file stands where a folder must be.
void ensure_folder(const std::filesystem::path& folder);

// Creates the root, config, data, database and logs folders, in that order.
void ensure_user_folders();

// Copies source to destination when the source exists and the destination does not, keeping the
// permission bits and the access and modification times. The copy is written under a temporary
// name and renamed into place, so a failed copy never leaves a partial destination behind. Never
// throws: a failure prints "AppData migration warning: {source} -> {destination}: {error}".
void copy_if_missing(const std::filesystem::path& source, const std::filesystem::path& destination);

// True when both paths, made absolute with links resolved, name the same entry (letter case
// ignored on Windows only). A path that cannot be resolved counts as different.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Copies the legacy files into the per-user folders: each missing destination takes the first
// existing candidate of working_folder/{folder}/{file} and app_folder/{folder}/{file} that is not
// the destination itself; then every "*.csv" directly inside working_folder/logs and
// app_folder/logs that is missing from the log folder. Legacy files stay where they are. Folder
// errors pass to the caller; failed copies only print their warning.
void migrate_legacy_files(const std::filesystem::path& working_folder,
                          const std::filesystem::path& app_folder);

// The same with the process's current working folder and resource_root().
void migrate_legacy_files();

}  // namespace tickmere::app_paths
