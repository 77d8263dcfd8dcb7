// Bytes as the My Stocks file: parsed, written back and parsed again.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/my_stocks_file.h"
#include "fuzz_check.h"

namespace ms = tickmere::my_stocks;
using tickmere::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto list = ms::parse_my_stocks(bytes);

    require(list.size() <= ms::MAX_MY_STOCKS, "at most ten symbols");
    std::set<std::string> seen;
    for (const auto& symbol : list) {
        require(!symbol.empty(), "no empty symbol");
        require(ms::clean_symbol(symbol) == symbol, "symbols are kept cleaned");
        require(seen.insert(symbol).second, "no symbol twice");
    }

    // What the monitor writes must read back as the same list.
    const std::string text = ms::my_stocks_file_text(list);
    require(tickmere::fuzz::valid_utf8(text), "the file text is UTF-8");
    require(ms::parse_my_stocks(text) == list, "the written list reads back unchanged");
    return 0;
}
