#pragma once
// The tag names the page bounds pass knows: the sets each is in and a number for it, so that the
// pass compares numbers, not strings. Only html_text_bounds.cpp uses this.
#include <string_view>

namespace tickmere::html_text::page_tags {

// Which sets of tags a tag name is in (see the lists in html_text_bounds_tags.cpp), and a number
// for the name, looked up once per tag: the pass meets every tag of the page, and comparing names
// as strings was most of its cost.
enum tag_set : unsigned {
    VOID = 1U << 0,
    RAW_TEXT = 1U << 1,
    FORMATTING = 1U << 2,
    MARKER = 1U << 3,
    SCOPE = 1U << 4,
    TABLE_PART = 1U << 5,
    ENDS_P = 1U << 6,
    KEEPS_LIST = 1U << 7,
    ENDS_FOREIGN = 1U << 8,
    HEADING = 1U << 9,
};

// A tag's name as written (its case as in the page) with the number of its lower-case form
// among the listed names; 0 for any other name, which then compares by its text.
struct tag_name {
    std::string_view raw;
    unsigned id = 0;
    unsigned sets = 0;
};

inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_text_ignoring_case(std::string_view a, std::string_view b);

// Equal names: the same number, or both unlisted and the same text without regard to case.
inline bool operator==(const tag_name& a, const tag_name& b) {
    return a.id == b.id && (a.id != 0 || same_text_ignoring_case(a.raw, b.raw));
}

// The numbers of the names the model compares with.
struct compared_ids {
    unsigned p, li, dt, dd, option, optgroup, td, th, tr, tbody, thead, tfoot, table, template_,
        html, body, br, ul, ol, button, svg, math, plaintext;
};

const compared_ids& ids();

// The name at raw (as written in the page) with its number and sets.
tag_name name_at(std::string_view raw);

}  // namespace tickmere::html_text::page_tags
