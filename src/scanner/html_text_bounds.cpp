// The pass that bounds a page before gumbo sees it. It follows the tokenizer closely enough to
// see the same tags (attribute quotes, comments, raw text) and keeps a model of gumbo's stack of
// open elements. Where the model and gumbo differ, the model keeps more open, never fewer: an
// end tag closes only what is in its scope, a formatting element closed from outside stays
// listed for gumbo's reconstruction, and only the usual implied end tags are applied.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scanner/html_text.h"

namespace tickmere::html_text {

namespace {

constexpr std::array<std::string_view, 20> VOID_TAGS = {
    "area", "base",  "basefont", "bgsound", "br",       "col",  "embed", "frame",  "hr",    "image",
    "img",  "input", "keygen",   "link",    "menuitem", "meta", "param", "source", "track", "wbr"};
// Text up to the matching end tag is not markup (in HTML content only).
constexpr std::array<std::string_view, 8> RAW_TEXT_TAGS = {
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"};
constexpr std::array<std::string_view, 14> FORMATTING_TAGS = {
    "a",    "b", "big",   "code",   "em",     "font", "i",
    "nobr", "s", "small", "strike", "strong", "tt",   "u"};
constexpr std::array<std::string_view, 7> MARKER_TAGS = {"td",     "th",      "caption", "applet",
                                                         "object", "marquee", "template"};
constexpr std::array<std::string_view, 9> SCOPE_TAGS = {
    "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"};
constexpr std::array<std::string_view, 7> TABLE_PART_TAGS = {"tr", "tbody", "thead",  "tfoot",
                                                             "td", "th",    "caption"};
// Start tags that close an open p.
constexpr std::array<std::string_view, 36> CLOSES_P = {
    "address", "article", "aside", "blockquote", "li",  "dd",       "dt",         "center",
    "details", "dialog",  "dir",   "div",        "dl",  "fieldset", "figcaption", "figure",
    "footer",  "form",    "h1",    "h2",         "h3",  "h4",       "h5",         "h6",
    "header",  "hgroup",  "main",  "menu",       "nav", "ol",       "p",          "section",
    "summary", "ul",      "pre",   "listing"};
// Start tags before which gumbo does not reopen the listed formatting elements (besides CLOSES_P).
constexpr std::array<std::string_view, 28> NO_RECONSTRUCT = {
    "li",   "dd",    "dt",    "table",    "form",     "td",        "th",
    "tr",   "tbody", "thead", "tfoot",    "caption",  "col",       "colgroup",
    "html", "body",  "head",  "frameset", "title",    "script",    "style",
    "meta", "link",  "base",  "hr",       "template", "plaintext", "noframes"};
// HTML start tags that end foreign (svg, math) content.
constexpr std::array<std::string_view, 42> BREAKS_FOREIGN = {
    "b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
    "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
    "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
    "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u"};

// Which of the sets above a tag name is in, looked up once per tag: the pass meets every tag of
// the page, and comparing each name with every set was a tenth of a page's parse.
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
};

unsigned sets_of(std::string_view name) {
    static const std::unordered_map<std::string_view, unsigned> sets = [] {
        std::unordered_map<std::string_view, unsigned> m;
        const auto add = [&m](const auto& names, unsigned set) {
            for (std::string_view n : names) {
                m[n] |= set;
            }
        };
        add(VOID_TAGS, VOID);
        add(RAW_TEXT_TAGS, RAW_TEXT);
        add(FORMATTING_TAGS, FORMATTING);
        add(MARKER_TAGS, MARKER);
        add(SCOPE_TAGS, SCOPE);
        add(TABLE_PART_TAGS, TABLE_PART);
        add(CLOSES_P, ENDS_P);
        add(NO_RECONSTRUCT, KEEPS_LIST);
        add(BREAKS_FOREIGN, ENDS_FOREIGN);
        return m;
    }();
    const auto it = sets.find(name);
    return it == sets.end() ? 0U : it->second;
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct open_element {
    std::string name;
    unsigned sets = 0;              // sets_of(name)
    std::string_view attributes;    // formatting elements: the raw attribute text, for duplicates
    std::size_t listed_before = 0;  // markers: the length of the reconstruction list when opened
    bool listed = true;             // formatting elements: still in gumbo's reconstruction list
};

class nesting_model {
  public:
    void start_tag(const std::string& name, unsigned sets, std::string_view attributes,
                   bool self_closing) {
        count(1);
        const bool reopens = (sets & (ENDS_P | KEEPS_LIST)) == 0;
        if ((sets & VOID) != 0) {
            if (reopens) {
                reconstruct();
            }
            return;
        }
        if (foreign_ > 0 && self_closing && (sets & ENDS_FOREIGN) == 0) {
            return;
        }
        apply_implied_ends(name, sets);
        if (reopens) {
            reconstruct();
        }
        open_element e;
        e.name = name;
        e.sets = sets;
        if ((sets & FORMATTING) != 0) {
            e.attributes = attributes;
            limit_duplicates(e);
        }
        if ((sets & MARKER) != 0) {
            e.listed_before = lingering_.size();
        }
        if (name == "svg" || name == "math") {
            ++foreign_;
        }
        stack_.push_back(std::move(e));
        check_depth();
    }

    void end_tag(const std::string& name, unsigned sets) {
        if (name == "body" || name == "html" || name == "br") {
            return;  // gumbo closes nothing for these
        }
        const bool formatting = (sets & FORMATTING) != 0;
        const std::size_t at = find_in_scope(name, sets);
        if (at == stack_.size()) {
            if (formatting) {
                // Not open: gumbo drops it from the reconstruction list.
                for (std::size_t i = lingering_.size(); i > 0; --i) {
                    if (lingering_[i - 1].name == name) {
                        lingering_.erase(lingering_.begin() + static_cast<std::ptrdiff_t>(i - 1));
                        break;
                    }
                }
            }
            return;
        }
        if (formatting) {
            // The adoption agency may keep everything above it open; keep it all.
            pop_at(at);
            return;
        }
        while (stack_.size() > at) {
            pop_top();
        }
    }

    // Text in HTML content makes gumbo reopen the listed formatting elements.
    void text() { reconstruct(); }

    bool in_foreign() const { return foreign_ > 0; }

  private:
    std::size_t find_in_scope(const std::string& name, unsigned sets) const {
        const bool table_part = (sets & TABLE_PART) != 0;
        for (std::size_t i = stack_.size(); i > 0; --i) {
            const std::string& open = stack_[i - 1].name;
            if (open == name) {
                return i - 1;
            }
            const bool barrier = name == "table" ? (open == "template" || open == "html")
                                 : table_part
                                     ? (open == "table" || open == "template" || open == "html")
                                     : ((stack_[i - 1].sets & SCOPE) != 0 ||
                                        (name == "li" && (open == "ul" || open == "ol")) ||
                                        (name == "p" && open == "button"));
            if (barrier) {
                break;
            }
        }
        return stack_.size();
    }

    void apply_implied_ends(const std::string& name, unsigned sets) {
        auto top_is = [this](std::string_view n) {
            return !stack_.empty() && stack_.back().name == n;
        };
        if ((sets & ENDS_P) != 0 && top_is("p")) {
            pop_top();
        }
        auto is_heading = [](std::string_view n) {
            return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6';
        };
        // A start tag that ends an open sibling of its own kind.
        const bool ends_sibling =
            (name == "li" && top_is("li")) ||
            ((name == "dt" || name == "dd") && (top_is("dt") || top_is("dd"))) ||
            ((name == "option" || name == "optgroup") && top_is("option")) ||
            (is_heading(name) && !stack_.empty() && is_heading(stack_.back().name));
        if (ends_sibling) {
            pop_top();
        } else if (name == "td" || name == "th" || name == "tr" || name == "tbody" ||
                   name == "thead" || name == "tfoot") {
            if (top_is("td") || top_is("th")) {
                pop_top();
            }
            if (name != "td" && name != "th" && top_is("tr")) {
                pop_top();
            }
            if ((name == "tbody" || name == "thead" || name == "tfoot") &&
                (top_is("tbody") || top_is("thead") || top_is("tfoot"))) {
                pop_top();
            }
        }
    }

    // gumbo's Noah's Ark rule keeps at most three equal formatting elements listed; equal here
    // means the same raw attribute text, which counts more as different than gumbo does.
    void limit_duplicates(const open_element& e) {
        int same = 0;
        for (const open_element& l : lingering_) {
            same += l.name == e.name && l.attributes == e.attributes ? 1 : 0;
        }
        std::size_t first_open = stack_.size();
        for (std::size_t i = stack_.size(); i > 0; --i) {
            const open_element& s = stack_[i - 1];
            if ((s.sets & MARKER) != 0) {
                break;
            }
            if (s.listed && s.name == e.name && s.attributes == e.attributes) {
                ++same;
                first_open = i - 1;
            }
        }
        if (same < 3) {
            return;
        }
        // The earliest one leaves the list: first the lingering ones, which come earlier.
        for (std::size_t i = 0; i < lingering_.size(); ++i) {
            if (lingering_[i].name == e.name && lingering_[i].attributes == e.attributes) {
                lingering_.erase(lingering_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
        if (first_open < stack_.size()) {
            stack_[first_open].listed = false;
        }
    }

    void reconstruct() {
        if (lingering_.empty()) {
            return;
        }
        count(lingering_.size());
        for (open_element& e : lingering_) {
            stack_.push_back(std::move(e));
        }
        lingering_.clear();
        check_depth();
    }

    void pop_at(std::size_t at) {
        const auto it = stack_.begin() + static_cast<std::ptrdiff_t>(at);
        if (it->name == "svg" || it->name == "math") {
            --foreign_;
        }
        stack_.erase(it);
    }

    void pop_top() {
        open_element e = std::move(stack_.back());
        stack_.pop_back();
        if (e.name == "svg" || e.name == "math") {
            --foreign_;
        }
        if ((e.sets & MARKER) != 0) {
            lingering_.resize(std::min(lingering_.size(), e.listed_before));
        } else if (e.listed && (e.sets & FORMATTING) != 0) {
            lingering_.push_back(std::move(e));
            check_depth();
        }
    }

    void check_depth() const {
        if (stack_.size() + lingering_.size() > MAX_NESTING) {
            throw page_too_complex("Page nested too deeply");
        }
    }

    void count(std::size_t elements) {
        elements_ += elements;
        if (elements_ > MAX_ELEMENTS) {
            throw page_too_complex("Page has too many elements");
        }
    }

    std::vector<open_element> stack_;
    std::vector<open_element> lingering_;  // closed from outside, reopened by the next text
    std::size_t elements_ = 0;
    int foreign_ = 0;
};

// From just past "<name", the end of the tag (one past ">", or npos when the page ends first),
// the attribute text, and whether it closed with "/>". Quotes count only as attribute values.
std::size_t tag_end(std::string_view html, std::size_t i, std::string_view& attributes,
                    bool& self_closing) {
    const std::size_t from = i;
    enum class state { before_name, name, after_name, before_value, quoted, unquoted };
    state s = state::before_name;
    char quote = 0;
    self_closing = false;
    for (; i < html.size(); ++i) {
        const char c = html[i];
        switch (s) {
            case state::before_name:
            case state::after_name:
                if (c == '>') {
                    attributes = html.substr(from, i - from);
                    return i + 1;
                }
                if (c == '/') {
                    if (i + 1 < html.size() && html[i + 1] == '>') {
                        self_closing = true;
                        attributes = html.substr(from, i - from);
                        return i + 2;
                    }
                    s = state::before_name;
                } else if (c == '=' && s == state::after_name) {
                    s = state::before_value;
                } else if (!is_space(c)) {
                    s = state::name;
                }
                break;
            case state::name:
                if (is_space(c)) {
                    s = state::after_name;
                } else if (c == '=') {
                    s = state::before_value;
                } else if (c == '/' || c == '>') {
                    s = state::before_name;
                    --i;
                }
                break;
            case state::before_value:
                if (c == '"' || c == '\'') {
                    quote = c;
                    s = state::quoted;
                } else if (c == '>') {
                    s = state::before_name;
                    --i;
                } else if (!is_space(c)) {
                    s = state::unquoted;
                }
                break;
            case state::quoted:
                if (c == quote) {
                    s = state::before_name;
                }
                break;
            case state::unquoted:
                if (is_space(c)) {
                    s = state::before_name;
                } else if (c == '>') {
                    s = state::before_name;
                    --i;
                }
                break;
        }
    }
    return std::string_view::npos;
}

// The end of a comment that starts at "<!--".
std::size_t comment_end(std::string_view html, std::size_t at) {
    const std::size_t body = at + 4;
    if (html.compare(body, 1, ">") == 0) {
        return body + 1;
    }
    if (html.compare(body, 2, "->") == 0) {
        return body + 2;
    }
    for (std::size_t i = html.find("--", body); i != std::string_view::npos;
         i = html.find("--", i + 1)) {
        if (html.compare(i + 2, 1, ">") == 0) {
            return i + 3;
        }
        if (html.compare(i + 2, 2, "!>") == 0) {
            return i + 4;
        }
    }
    return std::string_view::npos;
}

// Where the raw text of the element ends: at "</name" followed by a space, "/" or ">".
std::size_t raw_text_end(std::string_view html, std::size_t i, const std::string& name) {
    for (i = html.find("</", i); i != std::string_view::npos; i = html.find("</", i + 2)) {
        std::size_t k = 0;
        while (k < name.size() && i + 2 + k < html.size() && lower(html[i + 2 + k]) == name[k]) {
            ++k;
        }
        const std::size_t after = i + 2 + k;
        if (k == name.size() && (after == html.size() || is_space(html[after]) ||
                                 html[after] == '/' || html[after] == '>')) {
            return i;
        }
    }
    return html.size();
}

}  // namespace

void check_page_bounds(std::string_view html) {
    nesting_model model;
    std::size_t i = 0;
    std::string name;
    while (i < html.size()) {
        const std::size_t lt = html.find('<', i);
        if (lt != i) {
            model.text();
        }
        if (lt == std::string_view::npos || lt + 1 >= html.size()) {
            return;
        }
        const char next = html[lt + 1];
        std::size_t end = std::string_view::npos;
        if (is_alpha(next) || (next == '/' && lt + 2 < html.size() && is_alpha(html[lt + 2]))) {
            const bool closing = next == '/';
            std::size_t k = lt + (closing ? 2 : 1);
            name.clear();
            while (k < html.size() && !is_space(html[k]) && html[k] != '/' && html[k] != '>') {
                name += lower(html[k]);
                ++k;
            }
            std::string_view attributes;
            bool self_closing = false;
            end = tag_end(html, k, attributes, self_closing);
            if (end == std::string_view::npos) {
                return;  // a tag cut off by the end of the page is dropped
            }
            const unsigned sets = sets_of(name);
            if (closing) {
                model.end_tag(name, sets);
            } else {
                const bool foreign = model.in_foreign();
                model.start_tag(name, sets, attributes, self_closing);
                if (name == "plaintext" && !foreign) {
                    return;  // the rest of the page is text
                }
                if (!foreign && (sets & RAW_TEXT) != 0) {
                    end = raw_text_end(html, end, name);
                }
            }
        } else if (html.compare(lt, 4, "<!--") == 0) {
            end = comment_end(html, lt);
        } else if (next == '!' || next == '?' || next == '/') {
            end = html.find('>', lt);
            end = end == std::string_view::npos ? end : end + 1;
        } else {
            model.text();  // a "<" that starts no tag is text
            end = lt + 1;
        }
        if (end == std::string_view::npos) {
            return;
        }
        i = end;
    }
}

}  // namespace tickmere::html_text
