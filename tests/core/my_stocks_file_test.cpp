// The My Stocks list file: lenient reading of hand-edited files, the exact written layout, and
// saves that create their folder or report their failure on the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/my_stocks_file.h"
#include "core/text_format.h"
#include "support/test_support.h"

namespace tickmere::my_stocks {
namespace {

namespace fs = std::filesystem;
using list = std::vector<std::string>;

// Checks the path of a symbol list in both directions: parse_my_stocks turns raw bytes into a
// cleaned list, my_stocks_file_text turns a list into bytes, and load_my_stocks and save_my_stocks
// do the same against a real file. The parse and layout checks are tables of named cases run
// through parameterised fixtures. The file tests work in temporary folders, and the save tests
// also capture the console, since a failed save returns false and prints a line instead of
// throwing.
struct parse_case {
    const char* name;
    std::string bytes;
    list expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// parse_case. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const parse_case& c, std::ostream* os) {
    *os << c.name;
}

class my_stocks_parse_test : public ::testing::TestWithParam<parse_case> {};

TEST_P(my_stocks_parse_test, gives_the_cleaned_list) {
    EXPECT_EQ(parse_my_stocks(GetParam().bytes), GetParam().expected);
}

// Case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The depth cases count the outer array: 63 inner brackets make 64 levels and are
// accepted, 64 make 65 and empty the whole list. In the repeats case, thirteen entries shrink to
// eleven distinct symbols, A to K, and the cut to ten then drops K.
INSTANTIATE_TEST_SUITE_P(
    cases, my_stocks_parse_test,
    ::testing::Values(
        parse_case{
            "case_blanks_and_repeats", R"(["pael", "  PAEL  ", "", "ffc"])", {"PAEL", "FFC"}},
        parse_case{"first_ten_of_twelve",
                   R"(["a","b","c","d","e","f","g","h","i","j","k","l"])",
                   {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}},
        // Repeats are dropped before the cut, so ten distinct symbols survive.
        parse_case{"repeats_do_not_use_up_places",
                   R"(["a","A"," a ","b","c","d","e","f","g","h","i","j","k"])",
                   {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}},
        parse_case{
            "unicode_white_space_is_stripped", "[\"\\u00a0hubc\\u2003\", \"\\t\\n\"]", {"HUBC"}},
        parse_case{"numbers_by_their_text_other_values_skipped",
                   R"(["ogdc", 7, 1.5, -2, true, null, {"s": "x"}, ["y"], " luck "])",
                   {"OGDC", "7", "1.5", "-2", "LUCK"}},
        parse_case{"escaped_non_ascii_kept",
                   R"(["\u00c9NG", "\ud83d\ude00"])",
                   {"\xc3\x89NG", "\xf0\x9f\x98\x80"}},
        parse_case{"empty_array", "[]", {}}, parse_case{"object_at_top", R"({"a": "PAEL"})", {}},
        parse_case{"string_at_top", R"("PAEL")", {}},
        parse_case{"cut_off_file", R"(["PAEL", "FF)", {}}, parse_case{"empty_file", "", {}},
        parse_case{"not_utf8", "[\"PA\xff\"]", {}},
        parse_case{"trailing_garbage", R"(["PAEL"] x)", {}},
        // A nested member is skipped; nesting past 64 makes the whole file unreadable.
        parse_case{"nested_to_the_bound",
                   "[\"PAEL\", " + std::string(63, '[') + std::string(63, ']') + "]",
                   {"PAEL"}},
        parse_case{"nested_past_the_bound",
                   "[\"PAEL\", " + std::string(64, '[') + std::string(64, ']') + "]",
                   {}},
        parse_case{"nested_30000_deep", std::string(30'000, '[') + std::string(30'000, ']'), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(load_my_stocks_test, reads_the_file_and_leaves_it_unchanged) {
    test::temp_folder tmp;
    const fs::path file = tmp / "my_stocks.json";
    const std::string bytes = R"(["pael","  PAEL ","","ffc"])";
    test::write_file(file, bytes);

    EXPECT_EQ(load_my_stocks(file), (list{"PAEL", "FFC"}));
    // Loading must not write the cleaned list back, so the user's own spelling and spacing
    // survive.
    EXPECT_EQ(test::read_file(file), bytes);
}

TEST(load_my_stocks_test, missing_or_unreadable_file_is_empty) {
    test::temp_folder tmp;
    EXPECT_TRUE(load_my_stocks(tmp / "absent.json").empty());
    // A folder at the file's path exists but cannot be read as a file, and it must give an empty
    // list just as an absent file does.
    fs::create_directories(tmp / "folder.json");
    EXPECT_TRUE(load_my_stocks(tmp / "folder.json").empty());
}

struct layout_case {
    const char* name;
    list symbols;
    std::string expected;  // with '\n' standing for the platform's line end
};

void PrintTo(const layout_case& c, std::ostream* os) {
    *os << c.name;
}

class my_stocks_layout_test : public ::testing::TestWithParam<layout_case> {};

std::string with_platform_line_ends(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += text_format::line_end;
        } else {
            out += c;
        }
    }
    return out;
}

TEST_P(my_stocks_layout_test, writes_the_exact_bytes) {
    EXPECT_EQ(my_stocks_file_text(GetParam().symbols),
              with_platform_line_ends(GetParam().expected));
}

// An empty list stays on one line, and no layout ends in a line break. A code point beyond U+FFFF,
// such as U+1F600, needs two escapes, the surrogate pair d83d and de00.
INSTANTIATE_TEST_SUITE_P(
    cases, my_stocks_layout_test,
    ::testing::Values(
        layout_case{"empty", {}, "[]"}, layout_case{"one", {"PAEL"}, "[\n  \"PAEL\"\n]"},
        layout_case{"three", {"PAEL", "FFC", "OGDC"}, "[\n  \"PAEL\",\n  \"FFC\",\n  \"OGDC\"\n]"},
        layout_case{"escapes_keep_the_file_ascii",
                    {"\xc3\x89NG", "A\"B\\C", "\xf0\x9f\x98\x80"},
                    "[\n  \"\\u00c9NG\",\n  \"A\\\"B\\\\C\",\n"
                    "  \"\\ud83d\\ude00\"\n]"}),
    [](const auto& info) { return std::string(info.param.name); });

using test::console_capture;

TEST(save_my_stocks_test, creates_the_folder_and_round_trips) {
    test::temp_folder tmp;
    // Neither "config" nor "deeper" exists yet, so the save has to create two levels.
    const fs::path file = tmp.path() / "config" / "deeper" / "my_stocks.json";
    const list symbols = {"PAEL", "\xc3\x89NG", "FFC"};

    console_capture console;
    ASSERT_TRUE(save_my_stocks(file, symbols));
    // A successful save prints nothing.
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(test::read_file(file), my_stocks_file_text(symbols));
    EXPECT_EQ(load_my_stocks(file), symbols);
    // Only the file itself: the temporary file was renamed, not left beside it.
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        entries.push_back(e.path().filename());
    }
    EXPECT_EQ(entries, std::vector<fs::path>{"my_stocks.json"});

    // An empty list is saved as well and replaces the three symbols, so clearing the list lasts.
    ASSERT_TRUE(save_my_stocks(file, {}));
    EXPECT_EQ(test::read_file(file), "[]");
}

TEST(save_my_stocks_test, failure_prints_one_line_and_returns_false) {
    test::temp_folder tmp;
    // A regular file named "config" makes it impossible to create the folder, which forces the
    // failure on any platform without touching permissions.
    test::write_file(tmp / "config", "a file where the folder should be");
    const fs::path file = tmp.path() / "config" / "my_stocks.json";

    console_capture console;
    EXPECT_FALSE(save_my_stocks(file, {"PAEL"}));
    const std::string out = console.text();
    // rfind with start position 0 can match only at the beginning, so this is a starts-with check.
    EXPECT_EQ(out.rfind("My Stocks save error: ", 0), 0u) << out;
    EXPECT_NE(out.find("config"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(test::read_file(tmp / "config"), "a file where the folder should be");
}

}  // namespace
}  // namespace tickmere::my_stocks
