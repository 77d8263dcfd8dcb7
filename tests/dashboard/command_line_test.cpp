// The command line: what ends the start (help, version, bad options) and what it passes on.
#include "dashboard/window/command_line.h"

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/settings.h"
#include "support/test_support.h"

namespace tickmere::dashboard {
namespace {

namespace fs = std::filesystem;

QStringList args(std::initializer_list<const char*> rest) {
    QStringList out{QStringLiteral("tickmere")};
    for (const char* a : rest) {
        out << QString::fromUtf8(a);
    }
    return out;
}

TEST(CommandLine, WhatEndsTheStartAndWithWhichStatus) {
    struct case_t {
        std::initializer_list<const char*> arguments;
        int status;
        const char* message_part;  // must appear in the message
    };
    const case_t cases[] = {
        {{"--help"}, 0, "--portal <URL>"},
        {{"-h"}, 0, "--data-dir <DIR>"},
        {{"--help-all"}, 0, "--portal <URL>"},
        {{"--version"}, 0, "tickmere 1.0.0\n"},
        {{"-platform", "offscreen"}, 2, "Unknown option 'platform'."},
        {{"--bogus"}, 2, "tickmere: Unknown option 'bogus'."},
        {{"--portal"}, 2, "Missing value after '--portal'."},
        {{"--portal", "ftp://example.com"}, 2, "--portal needs an http or https URL"},
        {{"--portal", "127.0.0.1:8080"}, 2, "not '127.0.0.1:8080'"},
        {{"--portal", "http://"}, 2, "--portal needs an http or https URL"},
        // The refusal repeats the address without its password.
        {{"--portal", "ftp://me:S3cretPass@example.com/x"}, 2, "not 'ftp://example.com/x'."},
        {{"--data-dir", ""}, 2, "--data-dir needs a folder."},
        {{"stray"}, 2, "Unexpected argument 'stray'."},
    };
    for (const auto& c : cases) {
        const command_line parsed = parse_command_line(args(c.arguments));
        const std::string first = *c.arguments.begin();
        ASSERT_TRUE(parsed.exit_status.has_value()) << first;
        EXPECT_EQ(*parsed.exit_status, c.status) << first;
        EXPECT_NE(parsed.message.find(c.message_part), std::string::npos) << parsed.message;
        if (c.status != 0) {
            // A bad option comes with the usage.
            EXPECT_NE(parsed.message.find("Usage:"), std::string::npos) << parsed.message;
        }
    }
}

TEST(CommandLine, NoOptionsChangeNothing) {
    test::temp_folder tmp;
    const fs::path before = app_paths::user_data_root();
    const std::string portal_before = portal_base_url();
    const command_line parsed = parse_command_line(args({}));
    EXPECT_FALSE(parsed.exit_status.has_value());
    EXPECT_TRUE(apply_command_line(parsed));
    EXPECT_EQ(app_paths::user_data_root(), before);
    EXPECT_EQ(portal_base_url(), portal_before);
}

TEST(CommandLine, PortalAndDataFolderArePassedOn) {
    test::temp_folder tmp;
    test::scoped_env portal("TICKMERE_PORTAL_URL", "http://127.0.0.1:1");
    const fs::path chosen = tmp / "chosen data";
    const command_line parsed = parse_command_line(args(
        {"--portal", "HTTPS://Portal.Example:8443/base/", "--data-dir", chosen.string().c_str()}));
    ASSERT_FALSE(parsed.exit_status.has_value()) << parsed.message;
    EXPECT_FALSE(apply_command_line(parsed));  // no migration into a folder of the user's choosing
    EXPECT_EQ(portal_base_url(), "HTTPS://Portal.Example:8443/base");
    EXPECT_EQ(app_paths::user_data_root(), chosen);
    EXPECT_EQ(app_paths::my_stocks_file(), chosen / "config" / "my_stocks.json");
    app_paths::set_user_data_root({});
    EXPECT_EQ(app_paths::user_data_root(), tmp / "Vantrell" / "Tickmere");
}

TEST(CommandLine, RelativeDataFolderIsMadeAbsolute) {
    const command_line parsed = parse_command_line(args({"--data-dir", "relative/data"}));
    ASSERT_TRUE(parsed.data_dir.has_value());
    EXPECT_EQ(*parsed.data_dir, fs::current_path() / "relative" / "data");
}

}  // namespace
}  // namespace tickmere::dashboard
