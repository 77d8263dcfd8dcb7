// Every number cleaner and text form on arbitrary input. The first byte picks the function; the
// rest is its text, or the bytes of a double or an int64 for the number forms. Where two modules
// write and read the same form, the one reads back what the other wrote.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/text_format.h"
#include "database/history_db.h"
#include "engine/scan_engine.h"
#include "fuzz_check.h"
#include "scanner/breakout_52week.h"
#include "scanner/market_watch.h"

namespace tf = tickmere::text_format;
using tickmere::fuzz::require;
using tickmere::fuzz::valid_utf8;

namespace {

// Short input is filled up with zero bytes and input past sizeof(T) is dropped, so any length
// gives a value. For a double that can be NaN or an infinity. Copying with memcpy avoids reading
// misaligned bytes as a T.
template <typename T>
T from_bytes(std::string_view bytes) {
    unsigned char raw[sizeof(T)] = {};
    std::memcpy(raw, bytes.data(), std::min(bytes.size(), sizeof raw));
    T v;
    std::memcpy(&v, raw, sizeof v);
    return v;
}

// Only the 52-week cleaner must give a finite number; the other floating-point ones may return
// infinity but not NaN. The integer cleaners' results are not checked, so those calls serve the
// sanitizers alone.
void text_cleaners(std::string_view s) {
    require(!std::isnan(tickmere::market_watch::clean_number(s)), "market-watch cleaner: no NaN");
    require(std::isfinite(tickmere::breakout_52week::clean_number(s)), "52-week cleaner: finite");
    require(!std::isnan(tickmere::clean_change_percent(s)), "change cleaner: no NaN");
    require(!std::isnan(tickmere::clean_price(s)), "price cleaner: no NaN");
    require(!std::isnan(tickmere::history_db::clean_float(s)), "clean_float: no NaN");
    (void)tickmere::clean_volume(s);
    (void)tickmere::history_db::clean_int(s);
}

void stripping(std::string_view s) {
    const std::string once = tf::strip(s);
    // An empty result passes, as find gives 0 for it.
    require(s.find(once) != std::string_view::npos, "strip gives a part of its input");
    require(tf::strip(once) == once, "strip is idempotent");
    if (valid_utf8(s)) {
        require(valid_utf8(once), "strip keeps valid UTF-8 valid");
        // Upper-casing that changed the text's byte count would fail here.
        require(tf::upper(std::string(s)).size() == s.size(), "upper keeps the length");
    }
}

void repairing(std::string_view s) {
    const std::string repaired = tf::repair_utf8(s);
    require(valid_utf8(repaired), "repaired text is valid UTF-8");
    require(tf::repair_utf8(repaired) == repaired, "repairing is idempotent");
    // Without this, a repair that replaced all input by one fixed valid text would pass both
    // checks above.
    if (valid_utf8(s)) {
        require(repaired == s, "valid text is left as it is");
    }
    (void)tf::code_points(s);
}

// The calls before the finite test take NaN, infinities and huge values too, where a plain cast to
// an integer would be undefined.
void double_forms(double v) {
    (void)tickmere::breakout_52week::clean_number(v);
    (void)tickmere::history_db::clean_int(v);
    (void)tf::signed_percent(v);
    if (!std::isfinite(v)) {
        require(tickmere::history_db::clean_float(v) == 0.0, "clean_float of inf/NaN is 0");
        require(tickmere::history_db::clean_int(v) == 0, "clean_int of inf/NaN is 0");
        return;
    }
    const std::string shortest = tf::shortest(v);
    double back = 0.0;
    const auto r = std::from_chars(shortest.data(), shortest.data() + shortest.size(), back);
    // The end pointer matters: from_chars stops without error at the first character it can't use,
    // so "1.5x" would give 1.5.
    require(r.ec == std::errc() && r.ptr == shortest.data() + shortest.size(),
            "shortest form reads back whole");
    // The sign bit is compared separately because -0.0 == 0.0 holds.
    require(back == v && std::signbit(back) == std::signbit(v), "shortest form reads back exactly");

    // Two decimals lose digits, so the texts are held against round2(v) and not v itself.
    const double two = tf::round2(v);
    require(tickmere::market_watch::clean_number(tf::thousands2(v)) == two,
            "thousands2 reads back as round2");
    require(tickmere::clean_price(tf::fixed2(v)) == two, "fixed2 reads back as round2");
}

void int_forms(std::int64_t v) {
    require(tickmere::history_db::clean_int(tf::thousands(v)) == v, "thousands reads back");
    require(tickmere::history_db::clean_int(tf::thousands(v, true)) == v,
            "signed thousands reads back");
    // Past 2^53 a double can't hold each integer, so the cast is the measure: 9007199254740993
    // becomes 9007199254740992.
    require(tickmere::history_db::clean_float(tf::thousands(v)) == static_cast<double>(v),
            "thousands reads back as the nearest double");
    if (v >= 0) {
        require(tickmere::clean_volume(tf::thousands(v)) == v, "a volume reads back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // There is no byte to choose a function by, and size - 1 below would wrap around.
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Bytes 3, 8 and 13 all leave 3 and run the double forms, which use up to eight bytes of the
    // rest.
    switch (data[0] % 5) {
        case 0:
            text_cleaners(rest);
            break;
        case 1:
            stripping(rest);
            break;
        case 2:
            repairing(rest);
            break;
        case 3:
            double_forms(from_bytes<double>(rest));
            break;
        default:
            int_forms(from_bytes<std::int64_t>(rest));
            break;
    }
    return 0;
}
