/*
 * Turns a tag name from the page into a number and a set of bit flags, so that the nesting model
 * can ask what a tag does without comparing strings. The name lists are merged into one fixed hash
 * table on first use, and that table stays constant afterwards. For each tag, name_at folds the
 * name to lower case, looks it up and returns it with its number and flags. ids() reads the same
 * table once, so the numbers the model compares against are the ones name_at hands out.
 */
#include "scanner/html_text_bounds_tags.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace tickmere::html_text::page_tags {

namespace {

// The model counts these as elements but never pushes them, so they add nothing to the depth
// themselves.
constexpr std::array<std::string_view, 20> VOID_TAGS = {
    "area", "base",  "basefont", "bgsound", "br",       "col",  "embed", "frame",  "hr",    "image",
    "img",  "input", "keygen",   "link",    "menuitem", "meta", "param", "source", "track", "wbr"};
// Text up to the matching end tag is not markup (in HTML content only).
constexpr std::array<std::string_view, 8> RAW_TEXT_TAGS = {
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"};
// When one of these is closed by another element's end, the model keeps it for reopening. In
// "<p><b>x</p>y" the </p> closes b as well, and the text y puts b back on the stack.
constexpr std::array<std::string_view, 14> FORMATTING_TAGS = {
    "a",    "b", "big",   "code",   "em",     "font", "i",
    "nobr", "s", "small", "strike", "strong", "tt",   "u"};
// Opening one of these records the length of the reconstruction list, and closing it cuts the list
// back to that length, so formatting left open in a cell does not leak out of it.
constexpr std::array<std::string_view, 7> MARKER_TAGS = {"td",     "th",      "caption", "applet",
                                                         "object", "marquee", "template"};
// The search for an ordinary end tag's element stops at these: a </div> inside a td leaves a div
// around the table open.
constexpr std::array<std::string_view, 9> SCOPE_TAGS = {
    "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"};
// End tags of these look past an open td or th and stop at table, template or html, so </tr>
// closes an open td along with its tr, but never reaches out of a nested table.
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

// The names the model compares besides the sets' members; they get numbers like the members.
constexpr std::array<std::string_view, 17> COMPARED_TAGS = {
    "p",     "li",    "dt",    "dd",    "option",   "optgroup", "td",   "th", "tr",
    "tbody", "thead", "tfoot", "table", "template", "html",     "body", "br"};
constexpr std::array<std::string_view, 7> OTHER_COMPARED_TAGS = {
    "ul", "ol", "button", "svg", "math", "plaintext", "caption"};
// A heading start tag closes a heading on top of the stack: <h2> right after "<h1>a" ends the h1.
constexpr std::array<std::string_view, 6> HEADING_TAGS = {"h1", "h2", "h3", "h4", "h5", "h6"};

// Lower-case names up to this length can be listed; every listed name is shorter.
constexpr std::size_t LONGEST_LISTED = 12;

class tag_table {
  public:
    tag_table() {
        // A name in several lists keeps one slot and collects the flags by OR; td ends up with
        // MARKER, SCOPE, TABLE_PART and KEEPS_LIST.
        const auto add = [this](const auto& names, unsigned set) {
            for (std::string_view n : names) {
                slot(n).sets |= set;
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
        add(HEADING_TAGS, HEADING);
        // An empty set still gives the name a number. Without one, id() would return 0, which
        // every unlisted tag also has, and comparisons in the model would match those tags.
        add(COMPARED_TAGS, 0);
        add(OTHER_COMPARED_TAGS, 0);
    }

    // The number and sets of a lower-case name; {0, 0} when it is not listed.
    std::pair<unsigned, unsigned> find(std::string_view lower_name) const {
        // Linear probing: a free slot proves the name absent, because entries are never removed.
        // The loop has no other stop for an unlisted name, so the table must never fill up.
        for (std::size_t h = hash(lower_name);; h = (h + 1) % SLOTS) {
            const entry& e = entries_[h];
            if (e.id == 0) {
                return {0, 0};
            }
            if (std::string_view(e.name.data(), e.length) == lower_name) {
                return {e.id, e.sets};
            }
        }
    }

    // The number of a listed name (for the comparisons in the model).
    unsigned id(std::string_view lower_name) const { return find(lower_name).first; }

  private:
    struct entry {
        std::array<char, LONGEST_LISTED> name{};
        std::uint8_t length = 0;
        unsigned id = 0;
        unsigned sets = 0;
    };
    // Comfortably more than the hundred or so listed names, so probes stay short.
    static constexpr std::size_t SLOTS = 512;

    static std::size_t hash(std::string_view n) {
        std::size_t h = n.size();
        for (const char c : n) {
            // The cast makes bytes above 127 hash alike whether char is signed or not. For "p"
            // this gives 1 * 31 + 112 = 143.
            h = h * 31 + static_cast<unsigned char>(c);
        }
        return h % SLOTS;
    }

    entry& slot(std::string_view n) {
        for (std::size_t h = hash(n);; h = (h + 1) % SLOTS) {
            entry& e = entries_[h];
            if (e.id == 0) {
                // The copy checks no length, so a listed name must fit in LONGEST_LISTED
                // characters.
                std::copy(n.begin(), n.end(), e.name.begin());
                e.length = static_cast<std::uint8_t>(n.size());
                // Numbers start at 1, which leaves 0 to mark a free slot.
                e.id = ++count_;
                return e;
            }
            if (std::string_view(e.name.data(), e.length) == n) {
                return e;
            }
        }
    }

    std::array<entry, SLOTS> entries_{};
    unsigned count_ = 0;
};

const tag_table& tags() {
    static const tag_table table;
    return table;
}

}  // namespace

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

const compared_ids& ids() {
    static const compared_ids i = [] {
        const tag_table& t = tags();
        // The values are matched by position and are all plain unsigned, so a swapped pair would
        // still compile; keep the order in step with compared_ids.
        return compared_ids{t.id("p"),      t.id("li"),       t.id("dt"),       t.id("dd"),
                            t.id("option"), t.id("optgroup"), t.id("td"),       t.id("th"),
                            t.id("tr"),     t.id("tbody"),    t.id("thead"),    t.id("tfoot"),
                            t.id("table"),  t.id("template"), t.id("html"),     t.id("body"),
                            t.id("br"),     t.id("ul"),       t.id("ol"),       t.id("button"),
                            t.id("svg"),    t.id("math"),     t.id("plaintext")};
    }();
    return i;
}

tag_name name_at(std::string_view raw) {
    tag_name n{raw, 0, 0};
    // A longer name cannot be listed and would overrun the buffer, so it keeps number 0 and no
    // flags. raw still views the caller's text in its original case: "TABLE" is looked up as
    // "table" but stays "TABLE" in raw.
    if (raw.size() <= LONGEST_LISTED) {
        std::array<char, LONGEST_LISTED> buffer{};
        for (std::size_t i = 0; i < raw.size(); ++i) {
            buffer[i] = lower(raw[i]);
        }
        const auto [id, sets] = tags().find(std::string_view(buffer.data(), raw.size()));
        n.id = id;
        n.sets = sets;
    }
    return n;
}

}  // namespace tickmere::html_text::page_tags
