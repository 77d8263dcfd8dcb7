/*
 * Builds a made-up stock market from a seed and moves it one step for each market-watch page, with
 * prices held as whole hundredths. The constructor fills quotes_, drift_ and away_ in step, one
 * entry per symbol at the same position, and index_ maps a symbol to that position. Two random
 * streams keep the ETF and futures rows apart from the ordinary ones, so one seed gives the same
 * ordinary symbols and moves in either markup. Draws are taken in a fixed order, so adding,
 * removing or moving one changes what follows on its stream.
 */
#include <algorithm>
#include <array>
#include <set>

#include "portal_sim/portal_sim.h"
#include "portal_sim/portal_sim_detail.h"

namespace tickmere::portal_sim {

namespace {

using detail::chance;
using detail::uniform;

struct sector_info {
    const char* code;
    // Ends the made-up company names of the sector, so 0804 can give "Granite Cement Limited".
    const char* suffix;
    const char* name;  // as the page's sector list names it
};

constexpr std::array<sector_info, 30> sectors{{
    {"0801", "Motors Limited", "AUTOMOBILE ASSEMBLER"},
    {"0802", "Auto Parts Limited", "AUTOMOBILE PARTS & ACCESSORIES"},
    {"0803", "Cables Limited", "CABLE & ELECTRICAL GOODS"},
    {"0804", "Cement Limited", "CEMENT"},
    {"0805", "Chemicals Limited", "CHEMICAL"},
    {"0807", "Bank Limited", "COMMERCIAL BANKS"},
    {"0808", "Steel Limited", "ENGINEERING"},
    {"0809", "Fertilizer Limited", "FERTILIZER"},
    {"0810", "Foods Limited", "FOOD & PERSONAL CARE PRODUCTS"},
    {"0811", "Glass Limited", "GLASS & CERAMICS"},
    {"0812", "Insurance Limited", "INSURANCE"},
    {"0813", "Securities Limited", "INV. BANKS / INV. COS. / SECURITIES COS."},
    {"0815", "Leasing Limited", "LEASING COMPANIES"},
    {"0818", "Industries Limited", "MISCELLANEOUS"},
    {"0819", "Modaraba", "MODARABAS"},
    {"0820", "Petroleum Limited", "OIL & GAS EXPLORATION COMPANIES"},
    {"0821", "Gas Limited", "OIL & GAS MARKETING COMPANIES"},
    {"0822", "Packages Limited", "PAPER, BOARD & PACKAGING"},
    {"0823", "Pharma Limited", "PHARMACEUTICALS"},
    {"0824", "Power Limited", "POWER GENERATION & DISTRIBUTION"},
    {"0825", "Refinery Limited", "REFINERY"},
    {"0826", "Sugar Mills Limited", "SUGAR & ALLIED INDUSTRIES"},
    {"0827", "Fibres Limited", "SYNTHETIC & RAYON"},
    {"0828", "Technologies Limited", "TECHNOLOGY & COMMUNICATION"},
    {"0829", "Textile Mills Limited", "TEXTILE COMPOSITE"},
    {"0830", "Spinning Mills Limited", "TEXTILE SPINNING"},
    {"0831", "Weaving Mills Limited", "TEXTILE WEAVING"},
    {"0833", "Shipping Limited", "TRANSPORT"},
    {"0834", "Ghee Mills Limited", "VANASPATI & ALLIED INDUSTRIES"},
    {"0838", "Properties Limited", "REAL ESTATE INVESTMENT TRUST"},
}};

// Kept out of the sectors array because the constructor draws from that whole array: an entry
// there would hand ordinary companies the ETF sector and, by changing the range of the draw, alter
// the market of existing seeds.
constexpr sector_info etf_sector{"0837", "ETF", "EXCHANGE TRADED FUNDS"};

// Contract months of the futures rows, as their symbols end ("MTL-JUN", "OGDC-JULB").
constexpr std::array<const char*, 2> contract_months{"JUN", "JULB"};

// Status tags the market watch shows beside a symbol: ex-dividend, ex-bonus, ex-rights, and NC.
constexpr std::array<const char*, 5> status_tags{"XD", "XD", "XB", "XR", "NC"};

constexpr std::array<const char*, 32> name_words{
    "Northgate", "Riverbend", "Crescent Bay", "Silverline", "Greenfield", "Highland",  "Bluewater",
    "Sunrise",   "Evergreen", "Granite",      "Meridian",   "Horizon",    "Cedar",     "Falcon",
    "Orchid",    "Summit",    "Lakeside",     "Redstone",   "Ironwood",   "Starlight", "Oakridge",
    "Westbrook", "Amberly",   "Goldcrest",    "Kestrel",    "Marigold",   "Pinecrest", "Saffron",
    "Tamarind",  "Indigo",    "Sandstone",    "Valley",
};

constexpr std::array<const char*, 7> index_lists{
    "ALLSHR",
    "ALLSHR,KSE100",
    "ALLSHR,KSE100,KSE30",
    "ALLSHR,KMIALLSHR",
    "ALLSHR,KSE100,KMIALLSHR",
    "ALLSHR,KSE100,KSE30,KMI30,KMIALLSHR",
    "ALLSHR,KSE100,KMI30,KMIALLSHR,BKTI",
};

// Draws from weighted [lo, hi] buckets without floating point, so every platform agrees.
struct bucket {
    // Both ends can be drawn.
    std::int64_t lo, hi;
    int weight;
};

// Takes two draws, one for the bucket and one for the value in it. The first is walked down the
// weights: with price_buckets a pick of 45 loses 30 to the first bucket, and the 15 left is under
// the second's 30, so the price is between 1000 and 5000.
template <std::size_t N>
std::int64_t from_buckets(std::uint64_t& s, const std::array<bucket, N>& buckets) {
    int total = 0;
    for (const auto& b : buckets)
        total += b.weight;
    auto pick = uniform(s, 0, total - 1);
    for (const auto& b : buckets) {
        if (pick < b.weight)
            return uniform(s, b.lo, b.hi);
        pick -= b.weight;
    }
    // The pick is below the total of the weights, so the loop has returned by now; this only gives
    // the function a value on every path.
    return buckets.back().lo;
}

// In hundredths, so from 2.00 to 5,000.00. The weights add up to 100 and can be read as
// percentages, here and in volume_buckets.
constexpr std::array<bucket, 5> price_buckets{{{200, 1000, 30},
                                               {1000, 5000, 30},
                                               {5000, 20000, 20},
                                               {20000, 100000, 13},
                                               {100000, 500000, 7}}};
constexpr std::array<bucket, 5> volume_buckets{{{500, 5000, 20},
                                                {5000, 50000, 30},
                                                {50000, 500000, 25},
                                                {500000, 5000000, 17},
                                                {5000000, 60000000, 8}}};

// May return a ticker already in use; callers draw again until it is new.
std::string make_ticker(std::uint64_t& s) {
    // Letter frequencies loosely like real abbreviations.
    static constexpr std::string_view letters = "AAABBCCDEEEFGHHIIKLLMMNNOPPRSSSTTUW";
    const bool with_digit = chance(s, 40);
    const auto length = uniform(s, with_digit ? 4 : 3, 5);
    std::string t;
    for (std::int64_t i = 0; i < length; ++i) {
        t += letters[static_cast<std::size_t>(
            uniform(s, 0, static_cast<std::int64_t>(letters.size()) - 1))];
    }
    // The digit replaces the last letter instead of being added, which is why such a ticker is at
    // least four long: it keeps three letters or more.
    if (with_digit)
        t.back() = static_cast<char>('0' + uniform(s, 1, 9));
    return t;
}

// Takes a share of value in basis points, 10000 being the whole. 7.5% of 123.45 is scale(12345,
// 750): 9258750 plus 5000, divided by 10000, is 926, or 9.26. Negative products are flipped first
// because integer division cuts towards zero: -15000 has to give -2, but adding 5000 and dividing
// would give -1.
std::int64_t scale(std::int64_t value, std::int64_t basis_points) {
    // Rounded to the nearest hundredth, halves away from zero.
    const auto product = value * basis_points;
    return product >= 0 ? (product + 5000) / 10000 : -((-product + 5000) / 10000);
}

// How far a price may move from LDCP either way: 7.5%, but at least 1.00. At an LDCP of 5.00 the
// share is only 0.38, so the band is 1.00 and prices run from 4.00 to 6.00.
std::int64_t breaker_band(std::int64_t ldcp) {
    return std::max<std::int64_t>(scale(ldcp, 750), 100);
}

}  // namespace

// Both random states are worked out from the seed alone, so the same arguments give the same
// market on every run. A negative symbol count is taken as zero. The rows that only the real
// markup has are added last, behind the ordinary ones.
market_model::market_model(std::uint64_t seed, int symbols, markup shape)
    : seed_(seed),
      shape_(shape),
      rng_state_(seed * 0x2545F4914F6CDD1DULL + 0x1234567ULL),
      extra_rng_state_(seed * 0x9E3779B97F4A7C15ULL + 0xE7F0ULL) {
    // A reference, so the draws move the member itself and advance() carries on from where the
    // constructor stopped.
    auto& s = rng_state_;
    std::set<std::string> used;
    const int count = std::max(symbols, 0);
    quotes_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        quote q;
        // insert() reports false in second for a ticker already taken, and another is drawn. The
        // rejected draws use up the stream too.
        do {
            q.symbol = make_ticker(s);
        } while (!used.insert(q.symbol).second);
        const auto& sector = sectors[static_cast<std::size_t>(uniform(s, 0, sectors.size() - 1))];
        q.sector = sector.code;
        q.company =
            std::string(
                name_words[static_cast<std::size_t>(uniform(s, 0, name_words.size() - 1))]) +
            " " + sector.suffix;
        q.listed_in = index_lists[static_cast<std::size_t>(uniform(s, 0, index_lists.size() - 1))];

        q.ldcp = from_buckets(s, price_buckets);
        const auto band = breaker_band(q.ldcp);
        const auto clamp = [&](std::int64_t p) {
            return std::clamp(p, std::max<std::int64_t>(q.ldcp - band, 1), q.ldcp + band);
        };
        // Open and current are already inside the band when high and low are worked out from them,
        // so clamping cannot pull the high below either or the low above either. Low, open,
        // current and high therefore start in a consistent order.
        q.open = clamp(q.ldcp + scale(q.ldcp, uniform(s, -150, 150)));
        q.current = clamp(q.open + scale(q.open, uniform(s, -200, 200)));
        q.high = clamp(std::max(q.open, q.current) + scale(q.ldcp, uniform(s, 0, 60)));
        q.low = clamp(std::min(q.open, q.current) - scale(q.ldcp, uniform(s, 0, 60)));
        q.volume = from_buckets(s, volume_buckets);

        // Basis points added to every move in advance(). The draw is made even for a symbol near
        // its high, whose drift is replaced below.
        int drift = static_cast<int>(uniform(s, -6, 6));
        const bool near_high = chance(s, 70);
        // With a high of 100.00 the 52-week high falls between 100.20 and 102.50, and a drift of
        // 10 to 25 basis points a step carries the price towards it.
        if (near_high) {
            // Just under its 52-week high and rising: crosses it within a few steps.
            q.prior_week_high = q.high + scale(q.high, uniform(s, 20, 250));
            drift = static_cast<int>(uniform(s, 10, 25));
        } else {
            // From 104% to 190% of LDCP, and at least one hundredth above the day's high, so the
            // session does not begin at a 52-week high.
            q.prior_week_high = std::max(q.high + 1, scale(q.ldcp, uniform(s, 10400, 19000)));
        }
        q.week_high = std::max(q.prior_week_high, q.high);
        // From 45% to 95% of LDCP, at least one hundredth, and not above the day's low.
        q.week_low =
            std::min(q.low, std::max<std::int64_t>(scale(q.ldcp, uniform(s, 4500, 9500)), 1));
        drift_.push_back(drift);
        const bool away = chance(s, 10);
        q.listed = !away;
        // Steps left until the symbol is listed again; 0 for one that is listed.
        away_.push_back(away ? static_cast<int>(uniform(s, 1, 3)) : 0);
        // The size before the push is the position the quote is about to take. This must come
        // before the push, which moves the symbol out of q.
        index_.emplace(q.symbol, quotes_.size());
        quotes_.push_back(std::move(q));
    }
    if (shape_ == markup::real) {
        add_real_only_rows();
    }
}

// Must run after the ordinary symbols are in, since futures are drawn from the first base entries
// and new symbols are checked against index_. It draws only from the extra stream. With no
// ordinary symbols it adds the ETFs and no futures.
void market_model::add_real_only_rows() {
    auto& s = extra_rng_state_;
    const std::size_t base = quotes_.size();
    // Does the same bookkeeping as the constructor's loop: each of the three vectors gains one
    // entry, so positions stay aligned.
    const auto add = [&](quote q) {
        drift_.push_back(static_cast<int>(uniform(s, -6, 6)));
        away_.push_back(0);
        index_.emplace(q.symbol, quotes_.size());
        quotes_.push_back(std::move(q));
    };
    // Fills in the price fields from a given LDCP. No breaker band is applied at this point; the
    // first moves are small, at most 1% for the open and 1.5% from there. The 52-week high lies 3%
    // to 40% above the day's high, so these rows do not start close to crossing it.
    const auto priced = [&](quote& q, std::int64_t ldcp) {
        q.ldcp = ldcp;
        q.open = q.ldcp + scale(q.ldcp, uniform(s, -100, 100));
        q.current = q.open + scale(q.open, uniform(s, -150, 150));
        q.high = std::max(q.open, q.current) + scale(q.ldcp, uniform(s, 0, 40));
        q.low = std::max<std::int64_t>(
            std::min(q.open, q.current) - scale(q.ldcp, uniform(s, 0, 40)), 1);
        q.volume = from_buckets(s, volume_buckets);
        q.prior_week_high = q.high + scale(q.high, uniform(s, 300, 4000));
        q.week_high = q.prior_week_high;
        q.week_low = std::max<std::int64_t>(scale(q.low, uniform(s, 5000, 9500)), 1);
    };
    static constexpr std::array<const char*, 3> etf_names{"Northgate Dividend & Growth ETF",
                                                          "Crescent Bay Energy & Power ETF",
                                                          "Summit Banks & Finance ETF"};
    for (const char* name : etf_names) {
        quote q;
        // index_ already holds the ordinary symbols and the ETFs added so far, so one check covers
        // both.
        do {
            q.symbol = make_ticker(s) + "ETF";
        } while (index_.count(q.symbol) > 0);
        q.company = name;
        q.sector = etf_sector.code;
        q.is_etf = true;
        priced(q, uniform(s, 800, 3000));
        add(std::move(q));
    }
    // Futures on a few of the symbols, one contract month each and two for the first.
    for (std::size_t f = 0; f < 3 && base > 0; ++f) {
        const quote& spot =
            quotes_[static_cast<std::size_t>(uniform(s, 0, static_cast<std::int64_t>(base) - 1))];
        for (std::size_t m = 0; m < (f == 0 ? 2U : 1U); ++m) {
            quote q;
            q.symbol = spot.symbol + "-" + contract_months[m];
            // Two rounds can draw the same spot symbol, which would repeat its first contract
            // month. The row is then left out, so there may be fewer than four futures.
            if (index_.count(q.symbol) > 0) {
                continue;
            }
            q.company = spot.company;
            // A futures row carries its contract month where other rows have a sector code, so
            // sector_names() has no entry for it.
            q.sector = contract_months[m];
            priced(q, spot.ldcp + scale(spot.ldcp, uniform(s, 10, 80)));
            q.is_future = true;
            add(std::move(q));
        }
    }
}

// Depends only on the seed, the symbol and the step, and draws from a local state. Rendering a
// page therefore leaves both market streams alone, and repeating it at the same step shows the
// same tags.
std::vector<std::string> market_model::tags(const quote& q) const {
    if (shape_ != markup::real || q.is_future) {
        return {};
    }
    std::uint64_t h = seed_ ^ 0x7A65ULL;
    // Read as unsigned so that the hash does not depend on whether plain char is signed.
    for (const unsigned char c : q.symbol) {
        h = (h ^ c) * 1099511628211ULL;
    }
    // Different bits decide whether a symbol is tagged, when the tag is hidden and which tag it
    // is. The shifted part gives each symbol its own rhythm: where it leaves 2 when divided by 5,
    // the tag is hidden on steps 3, 8, 13 and so on, not on the same step for all.
    const std::uint64_t mixed = detail::next(h);
    // About one symbol in fifteen carries a tag, shown on four steps out of five.
    if (mixed % 15 != 0 || (static_cast<std::uint64_t>(step_) + (mixed >> 8)) % 5 == 0) {
        return {};
    }
    // XD stands twice in the list, so it comes up about twice as often as each of the others.
    return {status_tags[(mixed >> 16) % status_tags.size()]};
}

std::vector<std::pair<std::string, std::string>> market_model::sector_names() {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(sectors.size() + 1);
    for (const auto& sector : sectors) {
        out.emplace_back(sector.code, sector.name);
    }
    out.emplace_back(etf_sector.code, etf_sector.name);
    return out;
}

// Moves every symbol one step. The order of the checks matters: a symbol that is away only counts
// down, one that drops out now keeps its prices, and the rest trade.
void market_model::advance() {
    ++step_;
    for (std::size_t i = 0; i < quotes_.size(); ++i) {
        auto& q = quotes_[i];
        // The ETF and futures rows draw on their own stream, so the symbols move as in the plain
        // markup.
        auto& s = q.is_etf || q.is_future ? extra_rng_state_ : rng_state_;
        if (!q.listed) {
            // A symbol that comes back is listed at its old prices and trades again from the next
            // step. One that drops out at step 10 with a count of 2 is unlisted at steps 10 and 11
            // and listed at 12.
            if (--away_[i] <= 0)
                q.listed = true;
            continue;
        }
        if (chance(s, 7)) {
            q.listed = false;
            away_[i] = static_cast<int>(uniform(s, 1, 3));
            continue;
        }
        const auto band = breaker_band(q.ldcp);
        // In basis points: a drift of 20 gives a move from -40 to 80, so the price wanders but
        // rises on average. On very low prices a small move rounds to nothing.
        const auto move = drift_[i] + uniform(s, -60, 60);
        q.current = std::clamp(q.current + scale(q.current, move),
                               std::max<std::int64_t>(q.ldcp - band, 1), q.ldcp + band);
        // The day's high and low are brought up to date first because the 52-week range is widened
        // from them. prior_week_high is left as it was, as the mark to be crossed.
        q.high = std::max(q.high, q.current);
        q.low = std::min(q.low, q.current);
        q.week_high = std::max(q.week_high, q.high);
        q.week_low = std::min(q.week_low, q.low);
        // Grows by 0.5% to 6% plus up to 500 shares. The floor of 1 counts when the share rounds
        // down to nothing, as 100 * 5 / 1000 does.
        q.volume +=
            std::max<std::int64_t>(1, q.volume * uniform(s, 5, 60) / 1000) + uniform(s, 0, 500);
    }
}

// Each call moves the market, so two calls give two different moments and even the first page is
// one step past the constructor's prices. render_market_watch() is the part to call when the
// market should stand still.
std::string market_model::market_watch_page() {
    advance();
    return render_market_watch();
}

// In the order they were added, including symbols that are unlisted at the moment.
std::vector<std::string> market_model::symbols() const {
    std::vector<std::string> out;
    out.reserve(quotes_.size());
    for (const auto& q : quotes_)
        out.push_back(q.symbol);
    return out;
}

bool market_model::has_symbol(const std::string& symbol) const {
    return index_.count(symbol) > 0;
}

// The pointer leads into quotes_, so it must not be kept across a put_week_range() that adds a
// symbol, since the vector may then move. The quote behind it changes with advance().
const quote* market_model::find(const std::string& symbol) const {
    const auto it = index_.find(symbol);
    return it == index_.end() ? nullptr : &quotes_[it->second];
}

// An unknown symbol gives 0.0, which no generated quote has, as their lows are held at one
// hundredth or more.
double market_model::week_low(const std::string& symbol) const {
    const auto* q = find(symbol);
    return q ? static_cast<double>(q->week_low) / 100.0 : 0.0;
}

// This high includes the session's own moves, unlike the prior_week_high that the simulated day
// stores.
double market_model::week_high(const std::string& symbol) const {
    const auto* q = find(symbol);
    return q ? static_cast<double>(q->week_high) / 100.0 : 0.0;
}

// Starts from a fresh local state each time, so a given seed has one page token however often it
// is asked for, and the market's streams are not touched.
std::string market_model::make_token_for_page() const {
    std::uint64_t state = seed_ ^ 0x5EED70C3ULL;
    return make_token(state);
}

// Moves the caller's state on, so repeated calls with the same variable give new tokens. The
// alphabet has 64 characters, which divides the range of a 64-bit number evenly, so the remainder
// favours none of them.
std::string make_token(std::uint64_t& state) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string token;
    token.reserve(43);
    while (token.size() < 43)
        token += alphabet[detail::next(state) % alphabet.size()];
    return token;
}

// For a known symbol only the two ends of the range change; its prices and prior_week_high stay.
// An unknown one gets a new quote with every price set to the week's high. Values are in
// hundredths.
void market_model::put_week_range(const std::string& symbol, std::int64_t week_low,
                                  std::int64_t week_high) {
    if (const auto it = index_.find(symbol); it != index_.end()) {
        quotes_[it->second].week_low = week_low;
        quotes_[it->second].week_high = week_high;
        return;
    }
    quote q;
    q.symbol = symbol;
    q.company = symbol;
    q.sector = "0000";
    q.listed_in = "ALLSHR";
    q.ldcp = q.open = q.high = q.low = q.current = week_high;
    q.week_low = week_low;
    q.week_high = q.prior_week_high = week_high;
    q.listed = false;
    // Taken before the push, as the position the quote will have. The pushes to drift_ and away_
    // have to go with it, because advance() reads both at every position of quotes_.
    index_[symbol] = quotes_.size();
    quotes_.push_back(q);
    drift_.push_back(0);
    away_.push_back(0);
}

}  // namespace tickmere::portal_sim
