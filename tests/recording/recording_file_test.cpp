/*
 * Checks how scanned pages are appended to one file per day, read back, and pruned as days pass,
 * using real files in a temporary folder. Many tests write through a recorder, alter or replace
 * the file's bytes by hand, then read the result or let another recorder go on from what is there.
 * Each recorder object stands for one run, so a temporary recorder in a single statement is a
 * whole run with one page. The time passed to append picks the day file, so results do not depend
 * on the machine's clock. The link tests at the end are built only off Windows.
 */
#include "recording/recording_file.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/unreadable_files.h"
#include "core/version.h"
#include "support/test_support.h"

namespace tickmere::recording {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;
using test::temp_folder;
using test::write_file;

// The year and month are fixed, so the day alone decides which file a page lands in: at(10, 9, 30)
// belongs to 2025-03-10.tmrec. The fields are local time, as the day files turn over at local
// midnight.
time_point at(int day, int hour, int minute, int second = 0) {
    local_fields f;
    f.year = 2025;
    f.month = 3;
    f.day = day;
    f.hour = hour;
    f.minute = minute;
    f.second = second;
    return from_local(f);
}

// Pages shaped like the real ones: long and nearly the same from one scan to the next.
std::string page_text(int scan) {
    std::string text = "<table class=\"tbl\">";
    for (int i = 0; i < 300; ++i) {
        // Only rows whose index equals the scan modulo 17 change. Scan 3 adds 3 to rows 3, 20, 37
        // and so on, so row 3 reads 1000 + 21 + 3 = 1024, and 36 of the 300 rows differ from scan
        // 2. Scan 17 marks the same rows as scan 0 but adds 17 where scan 0 adds nothing, so
        // different scans still give different texts.
        text += "<tr><td>SYM" + std::to_string(i) + "</td><td>" +
                std::to_string(1000 + i * 7 + (i % 17 == scan % 17 ? scan : 0)) + "</td></tr>";
    }
    return text + "</table>";
}

// A file the reader refuses makes this throw from the reader's constructor, before any page is
// read. The reader is gone on return, so a test may rewrite the file and read it again.
std::vector<page> read_all(const fs::path& file, std::uintmax_t* ignored = nullptr) {
    reader r(file);
    std::vector<page> pages;
    while (auto p = r.next()) {
        pages.push_back(std::move(*p));
    }
    // Asked only after the loop, when the reader has come to the end of the file and met any
    // broken tail.
    if (ignored != nullptr) {
        *ignored = r.ignored_bytes();
    }
    return pages;
}

TEST(Recording, appends_pages_with_their_times_and_reads_them_back_in_order) {
    temp_folder tmp;
    const fs::path folder = tmp.path() / "recordings";
    const fs::path file = folder / "2025-03-10.tmrec";
    std::vector<std::uintmax_t> sizes;
    {
        recorder rec(folder, 20);
        for (int scan = 0; scan < 3; ++scan) {
            rec.append(page_text(scan), at(10, 9, 30) + scan * 30s + 123456us);
            // The size is taken while the recorder is still open, so a page has to be in the file
            // by the time append returns. sizes[0] covers the header line and the first frame;
            // each later difference is exactly one frame.
            sizes.push_back(fs::file_size(file));
        }
    }
    // A second run the same day goes on in the same file and marks its first page.
    recorder(folder, 20).append(page_text(3), at(10, 11, 0));

    const std::string bytes = read_file(file);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1),
              std::string("tickmere recording format 2 app ") + APP_VERSION_FULL + "\n");
    // Starts at 1 so that the zero expected below can only come from the reader.
    std::uintmax_t ignored = 1;
    const auto pages = read_all(file, &ignored);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(ignored, 0u);
    for (int scan = 0; scan < 4; ++scan) {
        EXPECT_EQ(pages[scan].text, page_text(scan)) << scan;
        // Page 0 opens the first run and page 3 the second; the two between them belong to a run
        // already going.
        EXPECT_EQ(pages[scan].session_start, scan == 0 || scan == 3) << scan;
    }
    EXPECT_EQ(pages[1].time, at(10, 9, 30) + 30s + 123456us);
    EXPECT_EQ(pages[3].time, at(10, 11, 0));
    // Against the previous page, a nearly equal page costs a small share of a standalone one.
    const auto standalone = sizes[0] - header_line().size();
    EXPECT_LT(sizes[1] - sizes[0], standalone / 4);
    EXPECT_LT(sizes[2] - sizes[1], standalone / 4);
}

TEST(Recording, a_run_going_past_midnight_starts_the_next_day_file_without_a_session_mark) {
    temp_folder tmp;
    recorder rec(tmp.path(), 20);
    rec.append(page_text(0), at(10, 23, 59, 50));
    rec.append(page_text(1), at(11, 0, 0, 20));
    const auto first = read_all(tmp.path() / "2025-03-10.tmrec");
    // Read without the first file at hand, so the page after midnight must be stored whole and not
    // against the page before it, although the run goes on.
    const auto second = read_all(tmp.path() / "2025-03-11.tmrec");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(first[0].session_start);
    EXPECT_FALSE(second[0].session_start);
    EXPECT_EQ(second[0].text, page_text(1));
}

// A kill or a full disk can leave any part of the last frame; each is ignored on reading and cut
// away before the next run appends.
TEST(Recording, a_cut_or_damaged_last_frame_is_ignored_and_the_next_append_starts_cleanly) {
    struct damage_case {
        const char* name;
        // Changes the file's bytes; first_end is where the first (whole) frame ends.
        std::function<void(std::string& bytes, std::size_t first_end)> damage;
    };
    // The head is a 4-byte marker, 1 flag byte, 8 bytes of time, two 4-byte sizes and a 4-byte
    // check: 4 + 1 + 8 + 4 + 4 + 4 = 25. Offset 17, used in the last case below, is therefore the
    // lowest byte of the second size.
    constexpr std::size_t head = 25;
    const damage_case cases[] = {
        {"last byte cut", [](std::string& b, std::size_t) { b.pop_back(); }},
        {"only the head written", [](std::string& b, std::size_t end) { b.resize(end + head); }},
        {"half the head written",
         [](std::string& b, std::size_t end) { b.resize(end + head / 2); }},
        {"checksum byte changed", [](std::string& b, std::size_t) { b.back() ^= 0x5A; }},
        {"payload byte changed", [](std::string& b, std::size_t) { b[b.size() - 20] ^= 0x5A; }},
        {"size in the head changed", [](std::string& b, std::size_t end) { b[end + 17] ^= 0x01; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_folder tmp;
        const fs::path file = tmp.path() / "2025-03-10.tmrec";
        recorder(tmp.path(), 20).append(page_text(0), at(10, 10, 0));
        // This is the header line plus the first frame, hence the offset where the second frame
        // begins. The page after it comes from a separate run.
        const auto one_frame = fs::file_size(file);
        recorder(tmp.path(), 20).append(page_text(1), at(10, 10, 1));
        std::string bytes = read_file(file);
        c.damage(bytes, one_frame);
        write_file(file, bytes);

        std::uintmax_t ignored = 0;
        auto pages = read_all(file, &ignored);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].text, page_text(0));
        // Everything from the start of the broken frame counts as ignored, not just the changed
        // byte: 25 bytes when only the head is left, 12 when half of it is, and the entire frame
        // when a byte in it was changed.
        EXPECT_EQ(ignored, bytes.size() - one_frame);

        recorder(tmp.path(), 20).append(page_text(2), at(10, 10, 2));
        pages = read_all(file, &ignored);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[1].text, page_text(2));
        EXPECT_TRUE(pages[1].session_start);
        // The variable still held the size of the broken tail from the first read, so zero here
        // shows that the append removed those bytes and did not write after them.
        EXPECT_EQ(ignored, 0u);
    }
}

TEST(Recording, a_file_of_another_format_or_none_is_refused_with_a_clear_message) {
    struct refusal_case {
        std::string header;
        std::string message;
    };
    // The supported range is tried on both sides, with 0 below and 3 above. The other headers
    // cannot be parsed at all, so their message names no version.
    const refusal_case cases[] = {
        {"tickmere recording format 0 app 0.9.0\n",
         "is a recording of format version 0 (Tickmere 0.9.0); this Tickmere " +
             std::string(APP_VERSION_FULL) + " reads format versions 1 to 2"},
        {"tickmere recording format 3 app 3.0.0\n", "is a recording of format version 3"},
        {"Time,Rank,Symbol\n", "is not a Tickmere recording"},
        {"", "is not a Tickmere recording"},
        {"tickmere recording format x app 1.0.0\n", "is not a Tickmere recording"},
    };
    temp_folder tmp;
    const fs::path file = tmp.path() / "2025-03-10.tmrec";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // The filler gives the empty header some content too: that case is a file of 100 letters
        // without a line end, not a file of zero bytes.
        write_file(file, c.header + std::string(100, 'x'));
        try {
            reader r(file);
            ADD_FAILURE() << "accepted";
        } catch (const recording_error& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the message begins with the file's path.
            EXPECT_EQ(what.rfind(file.string(), 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
    // A missing file fails in the constructor with the same exception type, so callers need a
    // single handler.
    EXPECT_THROW(reader(tmp.path() / "missing.tmrec"), recording_error);
}

TEST(Recording, a_day_file_it_cannot_read_is_kept_aside_and_recording_starts_afresh) {
    temp_folder tmp;
    const fs::path file = tmp.path() / "2025-03-10.tmrec";
    write_file(file, "tickmere recording format 0 app 0.9.0\nold frames");
    recorder(tmp.path(), 20).append(page_text(0), at(10, 10, 0));
    EXPECT_EQ(read_file(tmp.path() / "2025-03-10.tmrec.unreadable"),
              "tickmere recording format 0 app 0.9.0\nold frames");
    ASSERT_EQ(read_all(file).size(), 1u);

    // A second unreadable file of the same day, in a later run, keeps the first one kept.
    write_file(file, "not a recording");
    recorder(tmp.path(), 20).append(page_text(0), at(10, 11, 0));
    EXPECT_EQ(read_file(tmp.path() / "2025-03-10.tmrec.unreadable"),
              "tickmere recording format 0 app 0.9.0\nold frames");
    EXPECT_EQ(read_file(tmp.path() / "2025-03-10.tmrec.unreadable-2"), "not a recording");
    EXPECT_EQ(read_all(file).size(), 1u);
}

TEST(Recording, a_folder_that_cannot_be_made_fails_the_append_with_the_reason) {
    temp_folder tmp;
    write_file(tmp.path() / "recordings", "a file where the folder belongs");
    // Built outside the try block: constructing a recorder on an unusable folder must not throw,
    // and the failure has to surface from append.
    recorder rec(tmp.path() / "recordings", 20);
    try {
        rec.append(page_text(0), at(10, 10, 0));
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot create the folder"), std::string::npos)
            << e.what();
    }
}

TEST(Retention, keeps_the_newest_recording_days_including_today) {
    struct retention_case {
        int keep;
        bool today_exists;
        std::vector<std::string> left;  // newest first
    };
    // Recording days, not calendar days: the gap before the 1st does not count.
    const std::vector<std::string> older = {"2025-03-09", "2025-03-07", "2025-03-01", "2025-02-27",
                                            "2025-02-20"};
    // The limit includes today, whether or not its file was there before the append. With keep 3,
    // the five older days and the 10th make six, and the three newest stay.
    const retention_case cases[] = {
        {3, false, {"2025-03-10", "2025-03-09", "2025-03-07"}},
        {3, true, {"2025-03-10", "2025-03-09", "2025-03-07"}},
        {1, false, {"2025-03-10"}},
        {20,
         false,
         {"2025-03-10", "2025-03-09", "2025-03-07", "2025-03-01", "2025-02-27", "2025-02-20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.keep) + (c.today_exists ? " with today" : ""));
        temp_folder tmp;
        for (const auto& day : older) {
            // A header line without frames is enough to be counted as a recording day.
            write_file(tmp.path() / (day + ".tmrec"), header_line());
        }
        if (c.today_exists) {
            write_file(tmp.path() / "2025-03-10.tmrec", header_line());
        }
        write_file(tmp.path() / "notes.txt", "mine");
        // Neither this file nor the notes may use up a place or be deleted, even when a single day
        // is kept.
        write_file(tmp.path() / "2025-02-01.tmrec.unreadable", "kept aside");
        recorder(tmp.path(), c.keep).append(page_text(0), at(10, 9, 0));
        EXPECT_EQ(recorded_days(tmp.path()), c.left);
        EXPECT_TRUE(fs::exists(tmp.path() / "notes.txt"));
        EXPECT_TRUE(fs::exists(tmp.path() / "2025-02-01.tmrec.unreadable"));
    }
}

// A store in its file form, told apart by one number.
std::string store_text(int n) {
    return "{\"AA\": {\"symbol\": \"AA\", \"week_high\": " + std::to_string(n) + "}}";
}

TEST(Recording, the_store_goes_with_the_first_page_of_each_file_and_run_and_each_change) {
    temp_folder tmp;
    int asked = 0;
    int version = 1;
    // The lambda reads the local variables by reference, so its text follows the local version,
    // while the recorder sees a change only through the version field of the source. A test that
    // changes the store has to set both.
    const store_source store{0, [&] {
                                 ++asked;
                                 return store_text(version);
                             }};
    auto source = store;
    {
        recorder rec(tmp.path(), 20);
        rec.append(page_text(0), at(10, 11, 50), &source);
        rec.append(page_text(1), at(10, 11, 55), &source);
        version = 2;  // the store changes at noon
        source.version = 2;
        rec.append(page_text(2), at(10, 12, 0), &source);
        rec.append(page_text(3), at(10, 23, 59), &source);
        rec.append(page_text(4), at(11, 0, 1), &source);  // the next day's file
    }
    recorder(tmp.path(), 20).append(page_text(5), at(11, 9, 0), &source);  // a new run
    // The text is asked for only when it is written: for page 0 (new file and run), page 2 (new
    // version), page 4 (new day's file) and page 5 (new run). Pages 1 and 3 cost no call, which
    // matters as making the text may be slow.
    EXPECT_EQ(asked, 4);

    const auto day1 = read_all(tmp.path() / "2025-03-10.tmrec");
    ASSERT_EQ(day1.size(), 4u);
    for (std::size_t i = 0; i < day1.size(); ++i) {
        ASSERT_TRUE(day1[i].store) << i;
        // Pages 1 and 3 were written without a store of their own, yet the reader hands them the
        // latest one before them in the file.
        EXPECT_EQ(*day1[i].store, store_text(i < 2 ? 1 : 2)) << i;
        EXPECT_EQ(day1[i].text, page_text(static_cast<int>(i)));
        EXPECT_EQ(day1[i].number, i + 1);
    }
    EXPECT_EQ(day1[0].store, day1[1].store) << "pages under one store share its text";
    const auto day2 = read_all(tmp.path() / "2025-03-11.tmrec");
    ASSERT_EQ(day2.size(), 2u);
    EXPECT_EQ(*day2[0].store, store_text(2));
    EXPECT_EQ(*day2[1].store, store_text(2));
    EXPECT_TRUE(day2[1].session_start);
}

// Today's file from before the store was kept (format 1) goes on in format 1; it still reads.
TEST(Recording, a_format_1_file_reads_and_goes_on_without_stores) {
    temp_folder tmp;
    const fs::path file = tmp.path() / "2025-03-10.tmrec";
    recorder(tmp.path(), 20).append(page_text(0), at(10, 10, 0));
    std::string bytes = read_file(file);
    const std::string v2 = "format 2 app";
    // The replacement has the same length, so the frames keep their offsets. The page was appended
    // without a store, so the file holds nothing that format 1 lacks.
    bytes.replace(bytes.find(v2), v2.size(), "format 1 app");
    write_file(file, bytes);

    const store_source store{7, [] { return store_text(1); }};
    // A store is offered here, but the format of the existing file decides: it is left out, and
    // the header is not raised to format 2 halfway through a day.
    recorder(tmp.path(), 20).append(page_text(1), at(10, 11, 0), &store);
    reader r(file);
    EXPECT_EQ(r.format_version(), 1);
    std::vector<page> pages;
    while (auto p = r.next()) {
        pages.push_back(std::move(*p));
    }
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].text, page_text(1));
    EXPECT_FALSE(pages[0].store);
    EXPECT_FALSE(pages[1].store);
    EXPECT_EQ(r.skipped_frames(), 0);
}

// Pages 1..100 of one run; page KEY_PAGES + 1 stands alone. Returns where each frame starts.
std::vector<std::uintmax_t> record_run(const fs::path& folder, int pages) {
    std::vector<std::uintmax_t> starts;
    recorder rec(folder, 20);
    const fs::path file = folder / "2025-03-10.tmrec";
    for (int i = 0; i < pages; ++i) {
        std::error_code ec;
        // Before the first append there is no file, and the first frame will start right after the
        // header line. Later frames start where the file ends at that moment.
        starts.push_back(fs::exists(file, ec) ? fs::file_size(file) : header_line().size());
        // Pages are 30 seconds apart from 10:00, so 100 of them end at 10:49:30. Beyond 1680 pages
        // the run would pass midnight and the offsets would no longer belong to one file.
        rec.append(page_text(i), at(10, 10, 0) + i * 30s);
    }
    return starts;
}

// One damaged frame inside a file costs the pages up to the next one that stands alone, never
// the rest of the file; the next run keeps the damaged file aside whole and starts a new one.
TEST(Recording, a_frame_damaged_inside_is_skipped_and_the_file_kept_aside_whole) {
    struct damage_case {
        const char* name;
        std::size_t offset_in_frame;  // of frame 10
    };
    const damage_case cases[] = {
        {"payload byte", 100},
        {"marker byte", 0},
        {"time byte in the head", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_folder tmp;
        const fs::path file = tmp.path() / "2025-03-10.tmrec";
        const auto starts = record_run(tmp.path(), 100);
        std::string bytes = read_file(file);
        // starts is zero-based, so index 9 is the frame of page 10. Each offset is counted from
        // the start of that frame.
        bytes[starts[9] + c.offset_in_frame] ^= 0x40;
        write_file(file, bytes);

        reader r(file);
        std::vector<std::size_t> numbers;
        while (auto p = r.next()) {
            // The number counts skipped frames as well, so page 61 is still 61 after the gap and
            // its text can be checked against scan 60.
            EXPECT_EQ(p->text, page_text(static_cast<int>(p->number) - 1));
            numbers.push_back(p->number);
        }
        // Pages 1-9 and, from the next page that stands alone (61), the rest.
        ASSERT_EQ(numbers.size(), 9u + 40u);
        EXPECT_EQ(numbers[8], 9u);
        EXPECT_EQ(numbers[9], static_cast<std::size_t>(KEY_PAGES) + 1);
        EXPECT_EQ(numbers.back(), 100u);
        // Page 10 is damaged and 11 to 60 build on it, so 60 - 9 = 51 frames are lost.
        EXPECT_EQ(r.skipped_frames(), KEY_PAGES - 9);
        EXPECT_TRUE(r.damaged_inside());
        // Ignored bytes stand for a broken tail only; damage with good frames after it is reported
        // through the two checks above.
        EXPECT_EQ(r.ignored_bytes(), 0u);

        std::vector<std::string> told;
        // The listener outlives this block and refers to the local vector, so it must be cleared
        // before the vector goes away at the end of the pass.
        unreadable_files::set_listener([&](const std::string& m) { told.push_back(m); });
        recorder(tmp.path(), 20).append(page_text(200), at(10, 14, 0));
        // The second run finds a good file and goes on in it, so it must not tell the listener
        // anything.
        recorder(tmp.path(), 20).append(page_text(201), at(10, 14, 1));
        unreadable_files::set_listener({});
        EXPECT_EQ(read_file(tmp.path() / "2025-03-10.tmrec.unreadable"), bytes);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], file.string() + " is damaged; it was kept as " +
                               (tmp.path() / "2025-03-10.tmrec.unreadable").string() +
                               " and recording goes on in a new file");
        EXPECT_EQ(read_all(file).size(), 2u);
    }
}

// The check over a frame head, as the format defines it, for a hostile file made by hand.
std::uint32_t head_check(const std::string& head) {
    std::uint32_t h = 2166136261u;
    // The check is 32-bit FNV-1a: xor first, then multiply, wrapping at 32 bits. The unsigned type
    // matters, as a signed byte of 0x80 or more would be sign-extended and change the upper bits
    // too.
    for (unsigned char c : head) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// Lowest byte first: le(84000, 4) gives 20 48 01 00 in hex. The count may be at most 8, since a
// larger one would shift by the full width of the value.
std::string le(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return out;
}

// A frame whose head claims more than a page may be (a decompression bomb) is skipped unread.
TEST(Recording, a_frame_that_says_it_is_larger_than_a_page_is_skipped_unread) {
    temp_folder tmp;
    const fs::path file = tmp.path() / "2025-03-10.tmrec";
    recorder(tmp.path(), 20).append(page_text(0), at(10, 10, 0));
    temp_folder other;
    recorder(other.path(), 20).append(page_text(1), at(10, 10, 1));
    const std::string second = read_file(other.path() / "2025-03-10.tmrec");

    // The flag byte is built as a one-character string because a "\0" literal would be taken as
    // empty. The head claims a page of 64 MiB from 84000 stored bytes.
    std::string bomb = "TMPG" + std::string(1, '\0') + le(0, 8) + le(64u << 20, 4) + le(84000, 4);
    // The check is correct for this head, so the frame cannot be turned down as damaged there; the
    // claimed size has to be what rules it out.
    bomb += le(head_check(bomb), 4) + std::string(84000, '\x28');
    std::string bytes = read_file(file);
    for (int i = 0; i < 3; ++i) {
        bytes += bomb;
    }
    // The header line is dropped and only the frame is added. As the first page of its own run it
    // needs no earlier page, so it can be read after the skipped frames.
    bytes += second.substr(second.find('\n') + 1);
    write_file(file, bytes);

    reader r(file);
    auto first = r.next();
    auto last = r.next();
    ASSERT_TRUE(first && last);
    EXPECT_EQ(last->text, page_text(1));
    // The three skipped frames keep their numbers: 1 + 3 + 1 = 5.
    EXPECT_EQ(last->number, 5u);
    EXPECT_FALSE(r.next());
    EXPECT_EQ(r.skipped_frames(), 3);
}

TEST(Retention, never_prunes_today_and_leaves_days_after_it_alone_naming_them_once) {
    temp_folder tmp;
    // A clock that once ran ahead left tomorrow and twenty days a month on.
    std::vector<std::string> future = {"2025-03-11"};
    for (int day = 1; day <= 20; ++day) {
        future.push_back("2025-04-" + std::string(day < 10 ? "0" : "") + std::to_string(day));
    }
    for (const auto& day : future) {
        write_file(tmp.path() / (day + ".tmrec"), header_line());
    }
    write_file(tmp.path() / "2025-03-09.tmrec", header_line());
    test::console_capture console;
    std::vector<std::string> ahead = future;
    // Sorting through reverse iterators puts the newest first, the order in which recorded_days
    // answers.
    std::sort(ahead.rbegin(), ahead.rend());
    {
        recorder rec(tmp.path(), 1);
        rec.append(page_text(0), at(10, 9, 0));
        rec.append(page_text(1), at(10, 9, 1));
        std::vector<std::string> with_today = ahead;
        with_today.emplace_back("2025-03-10");
        // The 21 days ahead do not count against the limit of one. If they did, today would be the
        // first to go; instead only the 9th is removed.
        EXPECT_EQ(recorded_days(tmp.path()), with_today);
        EXPECT_EQ(read_all(tmp.path() / "2025-03-10.tmrec").size(), 2u);
        // Past midnight in the same run: the days ahead are not named again, and the day
        // before the new one goes as one day is kept.
        rec.append(page_text(2), at(11, 0, 0, 30));
    }
    EXPECT_EQ(recorded_days(tmp.path()), ahead);
    // The header-only file left for the 11th was taken over as the new day's file, so it now holds
    // the one page written after midnight.
    EXPECT_EQ(read_all(tmp.path() / "2025-03-11.tmrec").size(), 1u);
    std::string listed;
    for (const auto& day : future) {
        // The message lists the days oldest first, unlike recorded_days, so this goes through the
        // unsorted-by-age original list.
        listed += (listed.empty() ? "" : ", ") + day;
    }
    EXPECT_EQ(console.lines_starting("Recordings dated after today"),
              std::vector<std::string>{"Recordings dated after today were left alone: " + listed});
}

#ifndef _WIN32
// Links are made with POSIX permissions in mind; the Windows layer has its own tests.
TEST(Retention, deletes_only_plain_files_that_read_as_recordings) {
    temp_folder tmp;
    const fs::path outside = tmp.path() / "outside";
    const fs::path recordings = tmp.path() / "root" / "recordings";
    fs::create_directories(outside);
    fs::create_directories(recordings);
    write_file(outside / "2025-03-01.tmrec", header_line());
    write_file(recordings / "2025-03-02.tmrec", "my own notes, named like a recording");
    fs::create_symlink(outside / "2025-03-01.tmrec", recordings / "2025-03-01.tmrec");
    write_file(recordings / "2025-03-03.tmrec", header_line());
    // With one day kept, all three older names are due to go. Only the 3rd is both a plain file
    // and a recording; the 1st is a link and the 2nd has no recording header.
    recorder(recordings, 1).append(page_text(0), at(10, 9, 0));
    EXPECT_EQ(read_file(recordings / "2025-03-02.tmrec"), "my own notes, named like a recording");
    EXPECT_TRUE(fs::is_symlink(recordings / "2025-03-01.tmrec"));
    EXPECT_EQ(read_file(outside / "2025-03-01.tmrec"), header_line());
    EXPECT_FALSE(fs::exists(recordings / "2025-03-03.tmrec"));
}

TEST(Recording, nothing_outside_the_folder_is_written_or_deleted_through_a_link) {
    temp_folder tmp;
    const fs::path outside = tmp.path() / "outside";
    fs::create_directories(outside);
    // The user's own files there, one named like a recording of long ago.
    write_file(outside / "2025-01-02.tmrec", "mine");
    // A real recording header and an old date make this the file that pruning would delete if it
    // followed the link.
    write_file(outside / "2025-01-03.tmrec", header_line());
    const fs::path root = tmp.path() / "root";
    fs::create_directories(root);

    // The recordings folder is a link to the outside folder: refused once, then nothing.
    fs::create_directory_symlink(outside, root / "recordings");
    {
        recorder rec(root / "recordings", 1);
        try {
            rec.append(page_text(0), at(10, 9, 0));
            ADD_FAILURE() << "recorded through a linked folder";
        } catch (const recording_error& e) {
            EXPECT_EQ(std::string(e.what()), "The recordings folder " +
                                                 (root / "recordings").string() +
                                                 " leads outside the data folder; nothing is "
                                                 "recorded or deleted there");
        }
        // The refusal is thrown once per recorder; later pages are dropped quietly, so the caller
        // is not given the same error on each scan.
        EXPECT_NO_THROW(rec.append(page_text(1), at(10, 9, 1)));
    }
    EXPECT_EQ(read_file(outside / "2025-01-02.tmrec"), "mine");
    EXPECT_EQ(read_file(outside / "2025-01-03.tmrec"), header_line());
    EXPECT_FALSE(fs::exists(outside / "2025-03-10.tmrec"));
    // Removes the link itself and not the folder it leads to, so that a real folder can be made
    // under the same name.
    fs::remove(root / "recordings");

    // Today's file is a link to a file outside: the link is kept aside, the file untouched.
    const fs::path recordings = root / "recordings";
    fs::create_directories(recordings);
    // The valid header matters: followed through the link, this would pass for a recording with a
    // broken tail, and the append would cut the rest away.
    const std::string theirs = header_line() + "and some bytes a recording would cut away";
    write_file(outside / "target", theirs);
    fs::create_symlink(outside / "target", recordings / "2025-03-10.tmrec");
    test::console_capture console;
    recorder(recordings, 1).append(page_text(0), at(10, 9, 0));
    EXPECT_EQ(read_file(outside / "target"), theirs);
    EXPECT_TRUE(fs::is_symlink(recordings / "2025-03-10.tmrec.unreadable"));
    EXPECT_FALSE(fs::is_symlink(recordings / "2025-03-10.tmrec"));
    EXPECT_EQ(read_all(recordings / "2025-03-10.tmrec").size(), 1u);
    // The whole console output is compared, so one notice is expected and nothing else.
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{(recordings / "2025-03-10.tmrec").string() +
                                       " is a link; it was kept as " +
                                       (recordings / "2025-03-10.tmrec.unreadable").string() +
                                       " and recording goes on in a new file"});
}
#endif

}  // namespace
}  // namespace tickmere::recording
