/*
 * Drives the 52-week store through real files in a temporary folder, from a single JSON record up
 * to two threads saving at once. Expected texts are written out byte by byte, so a change of
 * layout, number format or member order fails here. Loading and saving report trouble as one
 * console line, which the tests capture, while a data folder that cannot be made and a wrong lock
 * are thrown to the caller. Tests that change an existing store follow the order its users need:
 * load, set, save, and hold the store lock across all three when others may write.
 */
#include "scanner/breakout_52week_store.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <thread>

#include "core/app_paths.h"
#include "support/test_support.h"

namespace tickmere::breakout_52week {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

using test::console_capture;

// Expected file text written with "\n", turned into the platform's line end.
std::string eol(const std::string& text) {
#ifdef _WIN32
    // serialize_cache is compared with this text too, so the line ends belong to the serialized
    // string and are not added when the file is written.
    std::string out;
    for (char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
#else
    return text;
#endif
}

// The default time and status let a test spell out only the values it is about.
week52_record rec(std::string symbol, double low, double high,
                  std::string at = "2025-01-15T10:23:45", std::string status = "OK") {
    return {std::move(symbol), low, high, std::move(at), std::move(status)};
}

// Both range values must be JSON numbers for a record to exist at all; a bad text field only loses
// its own value.
TEST(Week52Record, FromJsonAcceptsObjectsWithNumericRangeOnly) {
    struct case_t {
        const char* text;
        std::optional<week52_record> expected;
    };
    // The first row also shows that an integer such as 100 is taken as 100.0. Member order does
    // not matter, as the second row shows, but the text "1.0" and the value true are not numbers.
    const case_t cases[] = {
        {R"({"symbol":"OGDC","week_low":50.5,"week_high":100,"updated_at":"2025-01-15T10:23:45",
            "status":"MANUAL"})",
         rec("OGDC", 50.5, 100.0, "2025-01-15T10:23:45", "MANUAL")},
        // Text fields that are missing or not strings read as "".
        {R"({"week_high":3.5,"week_low":1,"symbol":7,"status":null})", rec("", 1.0, 3.5, "", "")},
        {R"({"symbol":"X","week_low":"1.0","week_high":2.0})", std::nullopt},
        {R"({"symbol":"X","week_low":1.0})", std::nullopt},
        {R"({"symbol":"X","week_low":1.0,"week_high":true})", std::nullopt},
        {R"([1.0, 2.0])", std::nullopt},
        {R"(5)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = record_from_json(json::parse(c.text));
        // Stops the test on a mismatch, so inside the branch below the expected record is known to
        // exist and may be dereferenced.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->symbol, c.expected->symbol) << c.text;
            EXPECT_EQ(got->week_low, c.expected->week_low) << c.text;
            EXPECT_EQ(got->week_high, c.expected->week_high) << c.text;
            EXPECT_EQ(got->updated_at, c.expected->updated_at) << c.text;
            EXPECT_EQ(got->status, c.expected->status) << c.text;
        }
    }
}

TEST(Week52Store, SerializesTheExactLayout) {
    week52_map empty;

    // Whole numbers go in here because they must come out as 50.0 and 100.0, still readable as
    // floating point.
    week52_map manual;
    manual.set(rec("ENGRO", 50, 100, "2025-01-15T10:23:45.123456", "MANUAL"));

    // Floats nlohmann would not write in the shortest form or without ".0", escaping, non-ASCII.
    week52_map tricky;
    tricky.set(rec("A\"B\\", 0.1 + 0.2, 1e15, "t\x01", "OLD CACHE"));
    tricky.set(rec("ÜNİ", 64.6, 32.01, "→", "OK"));

    // Members that are not records, laid out the same way.
    week52_map odd;
    // Members that are not records keep their own JSON type: 5 stays an integer and gains no ".0",
    // and empty arrays and objects stay on one line. Insertion order is kept too, so NUM comes
    // before LIST although it sorts after it.
    odd.set("NUM", json(5));
    odd.set("LIST", json::parse(R"([1, 2.50, {"a": null, "b": [], "c": {}}, true, "x"])"));
    odd.set("EMPTY", json::object());
    odd.set("HALF", json::parse(R"({"symbol": "HALF", "week_high": "12"})"));

    struct case_t {
        const char* name;
        // Points at the maps above, which must outlive the table.
        const week52_map* map;
        std::string expected;
    };
    const case_t cases[] = {
        {"empty", &empty, "{}"},
        {"manual", &manual,
         eol("{\n"
             "    \"ENGRO\": {\n"
             "        \"symbol\": \"ENGRO\",\n"
             "        \"week_low\": 50.0,\n"
             "        \"week_high\": 100.0,\n"
             "        \"updated_at\": \"2025-01-15T10:23:45.123456\",\n"
             "        \"status\": \"MANUAL\"\n"
             "    }\n"
             "}")},
        {"tricky", &tricky,
         eol("{\n"
             "    \"A\\\"B\\\\\": {\n"
             "        \"symbol\": \"A\\\"B\\\\\",\n"
             "        \"week_low\": 0.30000000000000004,\n"
             "        \"week_high\": 1000000000000000.0,\n"
             "        \"updated_at\": \"t\\u0001\",\n"
             "        \"status\": \"OLD CACHE\"\n"
             "    },\n"
             "    \"ÜNİ\": {\n"
             "        \"symbol\": \"ÜNİ\",\n"
             "        \"week_low\": 64.6,\n"
             "        \"week_high\": 32.01,\n"
             "        \"updated_at\": \"→\",\n"
             "        \"status\": \"OK\"\n"
             "    }\n"
             "}")},
        {"odd", &odd,
         eol("{\n"
             "    \"NUM\": 5,\n"
             "    \"LIST\": [\n"
             "        1,\n"
             "        2.5,\n"
             "        {\n"
             "            \"a\": null,\n"
             "            \"b\": [],\n"
             "            \"c\": {}\n"
             "        },\n"
             "        true,\n"
             "        \"x\"\n"
             "    ],\n"
             "    \"EMPTY\": {},\n"
             "    \"HALF\": {\n"
             "        \"symbol\": \"HALF\",\n"
             "        \"week_high\": \"12\"\n"
             "    }\n"
             "}")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serialize_cache(*c.map), c.expected) << c.name;
    }

    // save_cache writes exactly these bytes.
    test::temp_folder tmp;
    // The tricky map is saved because its escapes, long digits and non-ASCII text would show any
    // conversion on the way to disk. The check below picks its expected text by position, so it
    // must remain the third row of the table.
    save_cache(tricky);
    EXPECT_EQ(read_file(app_paths::week52_cache_file()), cases[2].expected);
}

// Separates three outcomes: no file and valid JSON of another kind both give an empty map in
// silence, an object gives its members, and text that cannot be used gives an empty map with one
// error line.
TEST(Week52Store, LoadOutcomesAndTheirConsoleLines) {
    struct case_t {
        const char* name;
        std::optional<std::string> file;  // nullopt: no file
        std::size_t members;
        bool error_line;
    };
    // The outer object counts as a level: 63 arrays inside it make 64 and load, 64 arrays make 65
    // and are refused. The member count is that of the top level, so the deep but accepted file
    // has 1. Members need not be records to be counted, as "A": 1 shows.
    const case_t cases[] = {
        {"no file", std::nullopt, 0, false},
        {"array", "[]", 0, false},
        {"string", "\"text\"", 0, false},
        {"number", "42", 0, false},
        {"object, CRLF", "{\r\n    \"A\": 1,\r\n    \"B\": {}\r\n}", 2, false},
        {"truncated", "{\n    \"ABC\": {\n        \"symbol\": \"AB", 0, true},
        {"empty file", "", 0, true},
        {"not UTF-8", "{\"A\": \"\xff\"}", 0, true},
        // The writer recurses per level, so a file nested past 64 must not load.
        {"nested to the bound", "{\"A\": " + std::string(63, '[') + std::string(63, ']') + "}", 1,
         false},
        {"nested past the bound", "{\"A\": " + std::string(64, '[') + std::string(64, ']') + "}", 0,
         true},
        {"nested 30,000 deep",
         "{\"A\": " + std::string(30'000, '[') + std::string(30'000, ']') + "}", 0, true},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so the "no file" case finds none and no file reaches the
        // next case.
        test::temp_folder tmp;
        if (c.file) {
            write_file(app_paths::week52_cache_file(), *c.file);
        }
        console_capture out;
        auto map = load_cache();
        EXPECT_EQ(map.size(), c.members) << c.name;
        // Loading creates the data folder even when there is no file to read.
        EXPECT_TRUE(fs::is_directory(app_paths::data_folder())) << c.name;
        if (c.error_line) {
            const std::string prefix = "52-week cache loading error: ";
            // rfind with position 0 can match only at the start, so this is a "starts with" test.
            // The size check after it demands some message between the prefix and the line end.
            EXPECT_EQ(out.text().rfind(prefix, 0), 0u) << c.name << ": " << out.text();
            EXPECT_GT(out.text().size(), prefix.size() + 1) << c.name;
            // The first line end must also be the last character. Empty output would pass here,
            // since both sides would then be npos, so the prefix check above has to stay.
            EXPECT_EQ(out.text().find('\n'), out.text().size() - 1) << c.name << ": one line";
        } else {
            EXPECT_EQ(out.text(), "") << c.name;
        }
        // A load must never rewrite the file, least of all a damaged one that its owner may still
        // want to repair by hand.
        if (c.file) {
            EXPECT_EQ(read_file(app_paths::week52_cache_file()), *c.file)
                << c.name << ": untouched";
        }
    }
}

// Nothing a user typed may be lost by a load and save: the extra "note" member, the integer 2 that
// must not become 2.0, and ZZZ standing before AAA. The input already uses the writer's own
// layout, since spacing is not remembered.
TEST(Week52Store, AHandEditedFileComesBackByteForByte) {
    test::temp_folder tmp;
    const std::string file =
        eol("{\n"
            "    \"ZZZ\": {\n"
            "        \"symbol\": \"ZZZ\",\n"
            "        \"week_low\": 1.25,\n"
            "        \"week_high\": 3.0,\n"
            "        \"updated_at\": \"2025-01-15T10:23:45\",\n"
            "        \"status\": \"OK\",\n"
            "        \"note\": \"kept by hand\"\n"
            "    },\n"
            "    \"BAD\": \"not a record\",\n"
            "    \"NOHIGH\": {\n"
            "        \"week_low\": 2,\n"
            "        \"week_high\": null\n"
            "    },\n"
            "    \"AAA\": [\n"
            "        1.5,\n"
            "        -7\n"
            "    ]\n"
            "}");
    write_file(app_paths::week52_cache_file(), file);
    auto map = load_cache();
    // These three cannot be read as records, yet they stay in the map as plain JSON and must be
    // written back.
    EXPECT_FALSE(map.record("BAD"));
    EXPECT_FALSE(map.record("NOHIGH"));
    EXPECT_FALSE(map.record("AAA"));
    ASSERT_TRUE(map.record("ZZZ"));
    save_cache(map);
    EXPECT_EQ(read_file(app_paths::week52_cache_file()), file);
}

// BBB begins as a plain string, so this also covers a broken member being repaired by a good
// record without moving to the end.
TEST(Week52Store, AReplacedMemberKeepsItsPlaceAndANewOneGoesLast) {
    test::temp_folder tmp;
    week52_map first;
    first.set(rec("AAA", 1, 2));
    first.set("BBB", json("broken"));
    first.set(rec("CCC", 3, 4));
    save_cache(first);

    auto map = load_cache();
    map.set(rec("BBB", 10, 20, "2025-02-01T09:00:00", "MANUAL"));
    map.set(rec("DDD", 5, 6));
    save_cache(map);

    auto back = load_cache();
    std::vector<std::string> keys;
    for (const auto& [key, value] : back) {
        keys.push_back(key);
    }
    // Compares the order as well as the names, which a lookup by key would not reveal.
    EXPECT_EQ(keys, (std::vector<std::string>{"AAA", "BBB", "CCC", "DDD"}));
    auto bbb = back.record("BBB");
    ASSERT_TRUE(bbb);
    EXPECT_EQ(bbb->week_high, 20.0);
    EXPECT_EQ(bbb->status, "MANUAL");
    // Saving and loading again loses nothing that the text form can show.
    EXPECT_EQ(serialize_cache(back), serialize_cache(map));
}

TEST(Week52Store, AFailedSaveIsReportedAndLeavesNoTemporaryFile) {
    test::temp_folder tmp;
    // The missing parents are created too, so the data folder exists and only the last step,
    // putting the file in place, can fail.
    fs::create_directories(app_paths::week52_cache_file());  // a folder where the file must be
    week52_map map;
    map.set(rec("AAA", 1, 2));
    console_capture out;
    // A failed save is reported on the console and the caller carries on; it gets no exception for
    // it.
    EXPECT_NO_THROW(save_cache(map));
    const std::string prefix = "52-week cache saving error: ";
    EXPECT_EQ(out.text().rfind(prefix, 0), 0u) << out.text();
    EXPECT_EQ(out.text().find('\n'), out.text().size() - 1) << "one line";
    EXPECT_TRUE(fs::is_directory(app_paths::week52_cache_file()));
    // The one entry is the blocking folder itself; a temporary file left behind would make it two.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(app_paths::data_folder()), fs::directory_iterator()),
        1);

    // A later load of that "file" is a loading error, not a crash.
    console_capture again;
    // The second capture starts after the save, so its text begins with the loading error alone.
    EXPECT_TRUE(load_cache().empty());
    EXPECT_EQ(again.text().rfind("52-week cache loading error: ", 0), 0u) << again.text();
}

// A plain file occupies the folder's name. Unlike a failed read or write, this is not turned into
// a console line: all three entry points throw and print nothing.
TEST(Week52Store, ADataFolderThatCannotBeCreatedPassesToTheCaller) {
    test::temp_folder tmp;
    write_file(app_paths::data_folder(), "a file");
    console_capture out;
    EXPECT_THROW(load_cache(), app_paths::folder_error);
    EXPECT_THROW(save_cache(week52_map()), app_paths::folder_error);
    EXPECT_THROW(ensure_cache_folder(), app_paths::folder_error);
    EXPECT_EQ(out.text(), "");
}

// Each save writes the whole map, so two threads that loaded the same version would each drop the
// other's new key. Holding one lock from load to save prevents that.
TEST(Week52Store, LoadModifySaveUnderTheStoreLockLosesNoUpdate) {
    test::temp_folder tmp;
    auto add_keys = [](const std::string& prefix) {
        for (int i = 0; i < 40; ++i) {
            // Taken before the load and released at the end of each round, which lets the other
            // thread in between rounds.
            auto lock = lock_store();
            auto map = load_cache();
            map.set(rec(prefix + std::to_string(i), 1, 2));
            save_cache_locked(map, lock);
        }
    };
    // Set up before the threads start, so it also catches an error line printed by a load inside
    // them.
    console_capture out;
    std::thread a(add_keys, "A");
    std::thread b(add_keys, "B");
    // These loads run without holding the lock in this thread, at any moment of a save. Each must
    // find either the old or the new complete file.
    for (int i = 0; i < 200; ++i) {
        load_cache();  // meets saves in progress and must never see part of one
    }
    a.join();
    b.join();
    // Two threads with 40 different keys each make 80; a lower number means an update was
    // overwritten.
    EXPECT_EQ(load_cache().size(), 80u);
    // The cut to 200 characters only keeps a failure message short, as any output at all fails the
    // check.
    EXPECT_EQ(out.text().substr(0, 200), "") << "a load saw a partly written store";
}

// A caller must pass the store's own mutex and pass it locked. The first lock is held but belongs
// to another mutex; the second belongs to the store but has been released.
TEST(Week52Store, SaveCacheLockedRefusesALockItDoesNotHold) {
    test::temp_folder tmp;
    std::mutex other;
    std::unique_lock<std::mutex> wrong(other);
    EXPECT_THROW(save_cache_locked(week52_map(), wrong), std::logic_error);
    std::unique_lock<std::mutex> released = lock_store();
    released.unlock();
    EXPECT_THROW(save_cache_locked(week52_map(), released), std::logic_error);
    // The refusal comes before anything is written, so no file appears.
    EXPECT_FALSE(fs::exists(app_paths::week52_cache_file()));
}

}  // namespace
}  // namespace tickmere::breakout_52week
