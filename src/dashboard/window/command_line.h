#pragma once
// The application's command line: --help, --version, --portal URL and --data-dir DIR. Read before
// any window or display is needed, so that --help works without a screen and a bad option ends
// the start before anything is created.
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

namespace tickmere::dashboard {

// Exit status for an unknown option, a missing or bad value or a stray argument.
inline constexpr int BAD_OPTIONS_STATUS = 2;

struct command_line {
    // Set when the program ends here: 0 after --help or --version, BAD_OPTIONS_STATUS otherwise.
    std::optional<int> exit_status;
    // What to print before ending: to standard output for status 0, else to standard error.
    std::string message;
    // --portal, checked to be an http or https URL with a host.
    std::optional<std::string> portal_url;
    // --data-dir, made absolute.
    std::optional<std::filesystem::path> data_dir;
};

// arguments as QCoreApplication::arguments() gives them, the program first.
command_line parse_command_line(const QStringList& arguments);

// Applies a parsed command line that does not end the program: --portal as TICKMERE_PORTAL_URL
// in this process's environment, --data-dir as the data root. Returns whether the per-user
// folders' migration of older files should run (not for a data folder of the user's choosing).
bool apply_command_line(const command_line& parsed);

}  // namespace tickmere::dashboard
