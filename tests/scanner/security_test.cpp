// What hostile input from the network may not do: pass with a certificate nobody trusts, reach
// another portal path through a symbol, change the history database's statements, or add lines
// or fields to the daily log and the 52-week store.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/text_format.h"
#include "database/history_db.h"
#include "database/logger.h"
#include "portal_sim/portal_sim.h"
#include "scanner/breakout_52week_company.h"
#include "scanner/breakout_52week_store.h"
#include "scanner/market_watch.h"
#include "support/row_texts.h"
#include "support/test_support.h"
#include "support/tls_portal.h"

namespace tickmere {
namespace {

using namespace std::chrono_literals;

// The symbols a hostile page could carry: SQL, CSV and JSON syntax, line breaks, a formula.
const std::vector<std::string> HOSTILE_SYMBOLS = {
    "X'); DROP TABLE stock_history;--",
    "B' OR '1'='1",
    "Q\"UOTE",
    "COM,MA",
    "LINE\nBREAK",
    "CR\rLF\r\n",
    "=cmd|' /C calc'!A0",
    "%_?1",
    "J\",\"week_high\":9999,\"x\":\"",
    // Split so the hex escape ends before the C.
    "BACK\\SLASH\x01"  // NOLINT(bugprone-suspicious-missing-comma)
    "CTRL",
};

using test::scoped_env;

// Both readers meet the same untrusted portal but report it differently: the market watch throws,
// while the 52-week reader returns a record whose status holds the error. The empty request list
// at the end covers both.
TEST(security, portal_with_a_self_signed_certificate_is_refused_by_both_readers) {
    test::tls_portal tls;
    // The skip returns from the test at once, so nothing below runs without a started portal.
    if (!tls.started()) {
        GTEST_SKIP() << "openssl is not available to make a test certificate";
    }
    portal_sim::server& portal = tls.server();
    const std::string& cert = tls.cert().cert_file;
    const test::temp_folder& dir = tls.folder();
    // Over plain http no certificate would be checked and the refusals below would prove nothing,
    // so the test stops here unless the address is https.
    ASSERT_EQ(portal.base_url().rfind("https://", 0), 0u);

    // The variables OpenSSL reads for its default trust store name the portal's own
    // certificate: the clients' trust must not follow them.
    const scoped_env cert_file("SSL_CERT_FILE", cert);
    const scoped_env cert_dir("SSL_CERT_DIR", dir.path().string());
    const scoped_env curl_bundle("CURL_CA_BUNDLE", cert);

    // A normal return reaches the recorded failure. An exception of another type is not caught
    // here and fails the test through the framework.
    try {
        market_watch::get_market_watch_from(portal.base_url(), 1000, 2s);
        ADD_FAILURE() << "the market watch was read over an untrusted certificate";
    } catch (const http_client::network_error& e) {
        // The text is checked because a network_error alone could have another cause, such as a
        // timeout, and would then hide an accepted certificate.
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }

    http_client::session session;
    breakout_52week::fetch_options fetch;
    fetch.base_url = portal.base_url();
    const auto record = breakout_52week::fetch_52_week_range("HBL", session, fetch);
    // rfind with position 0 can match only at the start, so this tests the prefix. The next check
    // ties the error to the certificate.
    EXPECT_EQ(record.status.rfind("NETWORK ERROR: ", 0), 0u) << record.status;
    EXPECT_NE(record.status.find("certificate"), std::string::npos) << record.status;
    EXPECT_EQ(record.week_high, 0.0);

    // Refused in the handshake, before any request was sent.
    EXPECT_TRUE(portal.requests().empty());
}

// Each case goes through the real reader to a local portal, which records the raw target and the
// decoded path. The two together show that nothing in the symbol was read as URL syntax and that
// nothing was lost.
TEST(security, symbol_reaches_the_portal_as_one_encoded_path_segment) {
    const test::temp_folder dir;
    portal_sim::options o;
    o.require_token = false;
    portal_sim::server portal(o);
    portal.start();
    http_client::session session;
    breakout_52week::fetch_options fetch;
    fetch.base_url = portal.base_url();
    fetch.timeout = 2s;

    struct segment_case {
        const char* symbol;
        const char* segment;  // as sent, after the reader's trim and upper case
    };
    // Upper case comes before encoding: "%2e%2e%2f" becomes "%2E%2E%2F", and then each percent
    // sign becomes %25, giving "%252E%252E%252F". Dots are encoded as well, because a bare ".."
    // segment may be resolved away as a step up the path. The two bytes of the accented letter are
    // unchanged by the upper case and are encoded one by one.
    const segment_case cases[] = {
        {"../market-watch", "%2E%2E%2FMARKET-WATCH"},
        {"A/B?x#y", "A%2FB%3FX%23Y"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"%2e%2e%2f", "%252E%252E%252F"},
        {"a b\r\nHost: evil", "A%20B%0D%0AHOST%3A%20EVIL"},
        {"..\\..\\etc", "%2E%2E%5C%2E%2E%5CETC"},
        {"caf\xC3\xA9", "CAF%C3%A9"},
    };
    for (const auto& c : cases) {
        // The portal is shared by all cases, so its list is emptied to make the count below belong
        // to this symbol alone.
        portal.clear_requests();
        const auto record = breakout_52week::fetch_52_week_range(c.symbol, session, fetch);
        const auto requests = portal.requests();
        // Exactly one request also rules out a retry or a second page fetched along the way. The
        // assertion guards the indexing of requests[0].
        ASSERT_EQ(requests.size(), 1u) << c.symbol;
        EXPECT_EQ(requests[0].target, std::string("/company/") + c.segment) << c.symbol;
        // Decoded once, the segment is the symbol again, whole.
        EXPECT_EQ(requests[0].path, "/company/" + record.symbol) << c.symbol;
        // The portal answers an unknown company with an error: no other page was read.
        EXPECT_EQ(record.status.rfind("NETWORK ERROR: HTTP 500", 0), 0u) << record.status;
    }
}

// Callers vary only the symbol, rank and price; the rest is fixed so that differences between rows
// come from these three.
scan_row history_row(const std::string& symbol, int rank, double price) {
    scan_row r;
    r.rank = rank;
    r.symbol = symbol;
    r.current = price;
    r.change_percent = 1.0;
    r.volume = 1000;
    test_support::set_status(r, "NEW");
    r.score = 50;
    r.signal = scan_rules::signal_kind::watch;
    return r;
}

// Both stores keep a symbol trimmed and in upper case.
std::string stored_symbol(const std::string& symbol) {
    // Only the ends are trimmed: "CR\rLF\r\n" becomes "CR\rLF", so a line break inside a symbol
    // survives and still tests the stores.
    return text_format::upper(text_format::strip(symbol));
}

// The set gives sorted, distinct keys, so results can be compared whatever order a store returns
// them in.
std::set<std::string> stored_forms(const std::vector<std::string>& symbols) {
    std::set<std::string> out;
    for (const auto& s : symbols) {
        out.insert(stored_symbol(s));
    }
    return out;
}

// Two snapshots of the same symbols are saved an hour apart, then checked twice: by reading the
// table directly, and through the momentum ranking, which has to find the stored symbols again.
TEST(security, history_takes_hostile_symbols_as_values_only) {
    const test::temp_folder dir;
    const auto db_file = dir / "history.db";
    clock clk;
    clk.set_local({2025, 3, 10, 10, 0, 0, 0});

    std::vector<scan_row> first;
    std::vector<scan_row> later;
    // Each symbol rises from 10.0 to 11.0, a gain of 1.0 / 10.0 = 10 percent, which the ranking
    // must report for every one.
    for (std::size_t i = 0; i < HOSTILE_SYMBOLS.size(); ++i) {
        first.push_back(history_row(HOSTILE_SYMBOLS[i], static_cast<int>(i) + 1, 10.0));
        later.push_back(history_row(HOSTILE_SYMBOLS[i], static_cast<int>(i) + 1, 11.0));
    }
    history_db::save_history_snapshot(db_file, first, clk.now());
    clk.advance(1h);
    history_db::save_history_snapshot(db_file, later, clk.now());

    // The file is read with plain SQLite, not through history_db, so a mistake shared by its
    // writing and reading code could not hide here.
    SQLite::Database db(db_file.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                            "'stock_history'")
                  .getInt(),
              1);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM stock_history").getInt(),
              static_cast<int>(2 * HOSTILE_SYMBOLS.size()));
    // A multiset keeps duplicates, so a symbol stored once or three times shows up as a
    // difference, which a set would miss.
    std::multiset<std::string> stored;
    SQLite::Statement q(db, "SELECT symbol FROM stock_history");
    while (q.executeStep()) {
        stored.insert(q.getColumn(0).getString());
    }
    std::multiset<std::string> expected;
    // Each stored form is expected twice, once per snapshot.
    for (const auto& s : stored_forms(HOSTILE_SYMBOLS)) {
        expected.insert(s);
        expected.insert(s);
    }
    EXPECT_EQ(stored, expected);

    // The ranking's look-ups bind the stored texts too: every symbol finds its own two rows.
    const auto items = history_db::get_momentum(db_file, 7, 100, clk.now());
    std::set<std::string> ranked;
    for (const auto& item : items) {
        ranked.insert(item.symbol);
        EXPECT_NEAR(item.price_gain, 10.0, 1e-9) << item.symbol;
    }
    EXPECT_EQ(ranked, stored_forms(HOSTILE_SYMBOLS));
}

// RFC 4180 records: quoted fields may hold commas, quotes (doubled) and line breaks.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    // True once the current field has had a character or an opening quote. It stays true after the
    // closing quote, so a quote can open a field only at its very start.
    bool field_started = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote must be tested before the single one, or the first of the pair
            // would end the field. For example, "Q""UOTE" in the file reads as Q"UOTE; the extra
            // step of i skips the second quote of the pair.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && !field_started) {
            quoted = true;
            field_started = true;
        } else if (c == ',') {
            record.push_back(std::exchange(field, {}));
            // Outside quotes a record ends at LF or CR LF; a lone CR falls through and is kept as
            // field text. Inside quotes this branch is never reached, so line breaks there stay in
            // the field.
            field_started = false;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') {
                ++i;
            }
            // The last field has no comma after it, so the line end must store it before the
            // record. std::exchange leaves both empty for the next record.
            record.push_back(std::exchange(field, {}));
            records.push_back(std::exchange(record, {}));
            field_started = false;
        } else if (c == '"') {
            ADD_FAILURE() << "a quote inside an unquoted field at byte " << i;
            field += c;
        } else {
            field += c;
            field_started = true;
        }
    }
    EXPECT_FALSE(quoted) << "the file ends inside a quoted field";
    // Only a line end empties both field and record, so leftovers mean the text stopped in
    // mid-record. They are reported but not added to the result.
    EXPECT_TRUE(field.empty() && record.empty()) << "the last record has no line end";
    return records;
}

// The log is parsed back with the strict reader above, so a symbol that escaped its quotes would
// appear as an extra record, an extra field or a reader failure.
TEST(security, daily_log_keeps_one_record_of_the_system_fields_per_row) {
    const test::temp_folder dir;
    clock clk;
    // This time decides both the file name read below, 2025-03-10.csv, and the 10:00:00 expected
    // in each record.
    clk.set_local({2025, 3, 10, 10, 0, 0, 0});
    std::vector<scan_row> rows;
    for (std::size_t i = 0; i < HOSTILE_SYMBOLS.size(); ++i) {
        scan_row r = history_row(HOSTILE_SYMBOLS[i], static_cast<int>(i) + 1, 10.0);
        // A second text field with a comma and quotes shows that quoting is not limited to the
        // symbol.
        r.reason = "Reason, with \"quotes\"";
        rows.push_back(r);
    }
    logger::save_market_snapshot(rows, clk.now());

    const auto records = read_csv(test::read_file(app_paths::log_folder() / "2025-03-10.csv"));
    // One header record plus one per row. The count is asserted because the loop below indexes
    // records[i + 1].
    ASSERT_EQ(records.size(), rows.size() + 1);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The time stands in front of the scan row's columns, hence the extra one; the header is
        // held to the same width.
        EXPECT_EQ(records[i].size(), 1 + scan_row_columns.size()) << "record " << i;
    }
    EXPECT_EQ(records[0][2], "Symbol");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& rec = records[i + 1];
        // Asserted so that the indexing up to rec[18] stays in range.
        ASSERT_EQ(rec.size(), 20u);
        EXPECT_EQ(rec[0], "10:00:00");
        EXPECT_EQ(rec[1], std::to_string(i + 1));
        // Kept exactly as the portal gave it: the log records what was seen, it is no sheet.
        EXPECT_EQ(rec[2], HOSTILE_SYMBOLS[i]);
        EXPECT_EQ(rec[18], "Reason, with \"quotes\"");
    }
}

// The saved file is checked twice: as plain JSON, to see its real structure, and through
// load_cache, to see that every symbol can be found again.
TEST(security, store_keeps_hostile_symbols_inside_their_own_records) {
    const test::temp_folder dir;
    breakout_52week::week52_map cache;
    for (std::size_t i = 0; i < HOSTILE_SYMBOLS.size(); ++i) {
        cache.set({stored_symbol(HOSTILE_SYMBOLS[i]), 1.0 + static_cast<double>(i), 100.0,
                   "2025-03-10T10:00:00", "OK"});
    }
    breakout_52week::save_cache(cache);
    const std::string bytes = test::read_file(app_paths::week52_cache_file());

    // The ordered type keeps members in file order, which lets the loop match them by index to the
    // order they were set in. The plain json type would sort the keys.
    const auto doc = nlohmann::ordered_json::parse(bytes);
    ASSERT_TRUE(doc.is_object());
    ASSERT_EQ(doc.size(), HOSTILE_SYMBOLS.size());
    std::size_t i = 0;
    for (const auto& [key, record] : doc.items()) {
        EXPECT_EQ(key, stored_symbol(HOSTILE_SYMBOLS[i]));
        std::vector<std::string> members;
        for (const auto& [name, value] : record.items()) {
            members.push_back(name);
        }
        // The symbol beginning with J would, if written unescaped, close its string and add
        // members WEEK_HIGH and X. Comparing the complete list of names, in order, exposes any
        // such addition.
        EXPECT_EQ(members, (std::vector<std::string>{"symbol", "week_low", "week_high",
                                                     "updated_at", "status"}))
            << key;
        EXPECT_EQ(record["symbol"], key);
        EXPECT_EQ(record["week_high"], 100.0) << key;
        ++i;
    }
    const auto loaded = breakout_52week::load_cache();
    ASSERT_EQ(loaded.size(), HOSTILE_SYMBOLS.size());
    // Look-ups use the trimmed, upper-case form, since that is the key each record was saved
    // under.
    for (const auto& s : stored_forms(HOSTILE_SYMBOLS)) {
        const auto r = loaded.record(s);
        ASSERT_TRUE(r.has_value()) << s;
        EXPECT_EQ(r->symbol, s);
        EXPECT_EQ(r->week_high, 100.0);
    }
}

}  // namespace
}  // namespace tickmere
