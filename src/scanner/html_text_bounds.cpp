// The pass that bounds a page before gumbo sees it. It follows the tokenizer closely enough to
// see the same tags (attribute quotes, comments, raw text) and keeps a model of gumbo's stack of
// open elements. Where the model and gumbo differ, the model keeps more open, never fewer: an
// end tag closes only what is in its scope, a formatting element closed from outside stays
// listed for gumbo's reconstruction, and only the usual implied end tags are applied.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/html_text.h"
#include "scanner/html_text_bounds_tags.h"

namespace tickmere::html_text {

namespace {

using namespace page_tags;

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

struct open_element {
    tag_name name;
    std::string_view attributes;    // formatting elements: the raw attribute text, for duplicates
    std::size_t listed_before = 0;  // markers: the length of the reconstruction list when opened
    bool listed = true;             // formatting elements: still in gumbo's reconstruction list
};

class nesting_model {
  public:
    nesting_model() : id_(ids()) {}

    void start_tag(const tag_name& name, std::string_view attributes, bool self_closing) {
        const unsigned sets = name.sets;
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
        apply_implied_ends(name);
        if (reopens) {
            reconstruct();
        }
        open_element e;
        e.name = name;
        if ((sets & FORMATTING) != 0) {
            e.attributes = attributes;
            limit_duplicates(e);
        }
        if ((sets & MARKER) != 0) {
            e.listed_before = lingering_.size();
        }
        if (is_foreign_root(name)) {
            ++foreign_;
        }
        stack_.push_back(e);
        check_depth();
    }

    void end_tag(const tag_name& name) {
        if (name.id == id_.body || name.id == id_.html || name.id == id_.br) {
            return;  // gumbo closes nothing for these
        }
        const bool formatting = (name.sets & FORMATTING) != 0;
        const std::size_t at = find_in_scope(name);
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
    bool is_foreign_root(const tag_name& n) const {
        return n.id != 0 && (n.id == id_.svg || n.id == id_.math);
    }

    std::size_t find_in_scope(const tag_name& name) const {
        const bool table_part = (name.sets & TABLE_PART) != 0;
        const bool is_table = name.id != 0 && name.id == id_.table;
        for (std::size_t i = stack_.size(); i > 0; --i) {
            const tag_name& open = stack_[i - 1].name;
            if (open == name) {
                return i - 1;
            }
            const unsigned o = open.id;
            const bool barrier =
                o != 0 && (is_table     ? (o == id_.template_ || o == id_.html)
                           : table_part ? (o == id_.table || o == id_.template_ || o == id_.html)
                                        : ((open.sets & SCOPE) != 0 ||
                                           (name.id == id_.li && (o == id_.ul || o == id_.ol)) ||
                                           (name.id == id_.p && o == id_.button)));
            if (barrier) {
                break;
            }
        }
        return stack_.size();
    }

    bool top_is(unsigned id) const { return !stack_.empty() && stack_.back().name.id == id; }

    void apply_implied_ends(const tag_name& name) {
        const unsigned n = name.id;
        if ((name.sets & ENDS_P) != 0 && top_is(id_.p)) {
            pop_top();
        }
        if (n == 0) {
            return;  // an unlisted name ends no sibling and no table part
        }
        // A start tag that ends an open sibling of its own kind.
        const bool ends_sibling =
            (n == id_.li && top_is(id_.li)) ||
            ((n == id_.dt || n == id_.dd) && (top_is(id_.dt) || top_is(id_.dd))) ||
            ((n == id_.option || n == id_.optgroup) && top_is(id_.option)) ||
            ((name.sets & HEADING) != 0 && !stack_.empty() &&
             (stack_.back().name.sets & HEADING) != 0);
        if (ends_sibling) {
            pop_top();
        } else if (n == id_.td || n == id_.th || n == id_.tr || n == id_.tbody || n == id_.thead ||
                   n == id_.tfoot) {
            if (top_is(id_.td) || top_is(id_.th)) {
                pop_top();
            }
            if (n != id_.td && n != id_.th && top_is(id_.tr)) {
                pop_top();
            }
            if ((n == id_.tbody || n == id_.thead || n == id_.tfoot) &&
                (top_is(id_.tbody) || top_is(id_.thead) || top_is(id_.tfoot))) {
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
            if ((s.name.sets & MARKER) != 0) {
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
        stack_.insert(stack_.end(), lingering_.begin(), lingering_.end());
        lingering_.clear();
        check_depth();
    }

    void pop_at(std::size_t at) {
        const auto it = stack_.begin() + static_cast<std::ptrdiff_t>(at);
        if (is_foreign_root(it->name)) {
            --foreign_;
        }
        stack_.erase(it);
    }

    void pop_top() {
        const open_element e = stack_.back();
        stack_.pop_back();
        if (is_foreign_root(e.name)) {
            --foreign_;
        }
        if ((e.name.sets & MARKER) != 0) {
            lingering_.resize(std::min(lingering_.size(), e.listed_before));
        } else if (e.listed && (e.name.sets & FORMATTING) != 0) {
            lingering_.push_back(e);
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

    const compared_ids& id_;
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
                // Attribute values are most of a page's tag text: jump to the closing quote.
                i = html.find(quote, i);
                if (i == std::string_view::npos) {
                    return i;
                }
                s = state::before_name;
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
std::size_t raw_text_end(std::string_view html, std::size_t i, std::string_view name) {
    for (i = html.find("</", i); i != std::string_view::npos; i = html.find("</", i + 2)) {
        std::size_t k = 0;
        while (k < name.size() && i + 2 + k < html.size() &&
               lower(html[i + 2 + k]) == lower(name[k])) {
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
    const unsigned plaintext = ids().plaintext;
    std::size_t i = 0;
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
            const std::size_t from = lt + (closing ? 2 : 1);
            std::size_t k = from;
            while (k < html.size() && !is_space(html[k]) && html[k] != '/' && html[k] != '>') {
                ++k;
            }
            const tag_name name = name_at(html.substr(from, k - from));
            std::string_view attributes;
            bool self_closing = false;
            end = tag_end(html, k, attributes, self_closing);
            if (end == std::string_view::npos) {
                return;  // a tag cut off by the end of the page is dropped
            }
            if (closing) {
                model.end_tag(name);
            } else {
                const bool foreign = model.in_foreign();
                model.start_tag(name, attributes, self_closing);
                if (name.id == plaintext && !foreign) {
                    return;  // the rest of the page is text
                }
                if (!foreign && (name.sets & RAW_TEXT) != 0) {
                    end = raw_text_end(html, end, name.raw);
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
