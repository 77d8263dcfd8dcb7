#pragma once
// Rough readers for the simulated portal's pages, deliberately independent of the scanner's own
// HTML code so that these tests judge the pages, not our parser.

#include <regex>
#include <string>
#include <vector>

namespace tickmere::portal_sim_test {

struct watch_row {
    std::string raw_symbol_cell;
    std::vector<std::string> cells;  // text of each data cell, tags removed
};

inline std::string without_comments(const std::string& html) {
    static const std::regex comment("<!--[\\s\\S]*?-->");
    return std::regex_replace(html, comment, "");
}

inline std::string text_of(const std::string& html) {
    static const std::regex tag("<[^>]*>");
    std::string t = std::regex_replace(html, tag, "");
    const auto b = t.find_first_not_of(" \n\t");
    const auto e = t.find_last_not_of(" \n\t");
    return b == std::string::npos ? "" : t.substr(b, e - b + 1);
}

inline std::vector<watch_row> watch_rows(const std::string& page) {
    const auto clean = without_comments(page);
    const auto body = clean.substr(clean.find("<tbody"));
    static const std::regex row("<tr[^>]*>([\\s\\S]*?)</tr>");
    static const std::regex cell("<td[^>]*>([\\s\\S]*?)</td>");
    std::vector<watch_row> rows;
    for (std::sregex_iterator r(body.begin(), body.end(), row), end; r != end; ++r) {
        watch_row out;
        const std::string inner = (*r)[1];
        for (std::sregex_iterator c(inner.begin(), inner.end(), cell); c != end; ++c) {
            if (out.cells.empty())
                out.raw_symbol_cell = (*c)[0];
            out.cells.push_back(text_of((*c)[1]));
        }
        rows.push_back(std::move(out));
    }
    return rows;
}

inline long long whole(const std::string& grouped) {
    std::string digits;
    for (const char c : grouped) {
        if (c != ',')
            digits += c;
    }
    return std::stoll(digits);
}

// "1,234.50" as 123450.
inline long long cents(const std::string& price) {
    std::string digits;
    for (const char c : price) {
        if (c != ',' && c != '.')
            digits += c;
    }
    return std::stoll(digits);
}

// Text between two markers of a company page, e.g. the pair after "DAY RANGE".
inline std::vector<std::string> range_after(const std::string& page, const std::string& label) {
    const auto at = page.find(label);
    if (at == std::string::npos)
        return {};
    const auto text = text_of(page.substr(at + label.size(), 400));
    static const std::regex pair("^[^0-9]*([0-9,]+\\.[0-9]{2}) \xE2\x80\x94 ([0-9,]+\\.[0-9]{2})");
    std::smatch m;
    if (!std::regex_search(text, m, pair))
        return {};
    return {m[1], m[2]};
}

}  // namespace tickmere::portal_sim_test
