#pragma once
// Lenient HTML reading on gumbo: tables by class, rows and cells at any depth, and text as
// white-space-stripped pieces. gumbo decodes character references, so &nbsp; arrives as U+00A0,
// which the stripping removes like any other Unicode white space.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace tickmere::html_text {

// A node of a parsed document; valid only while its document lives. Default: no node.
class element {
  public:
    element() = default;
    explicit element(const GumboInternalNode* node) : node_(node) {}
    explicit operator bool() const { return node_ != nullptr; }
    const GumboInternalNode* node() const { return node_; }
    // Lower-case tag name of an element ("table"), "" for other nodes.
    std::string tag() const;
    // The attribute's value, "" when absent.
    std::string attribute(std::string_view name) const;
    // The same without a copy; valid while the document lives.
    std::string_view attribute_view(std::string_view name) const;
    // Whether the class attribute, split on white space, lists name (case-sensitive).
    bool has_class(std::string_view name) const;

  private:
    const GumboInternalNode* node_ = nullptr;
};

// A page past one of the bounds below; the message is the one the user sees
// ("Page nested too deeply").
class page_too_complex : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What one page may cost. gumbo's time per tag grows with the depth of open elements, so the
// two together bound the parse time; the real pages nest about 20 deep and hold a few thousand
// elements.
inline constexpr std::size_t MAX_NESTING = 512;
inline constexpr std::size_t MAX_ELEMENTS = 200'000;

// A cheap pass over the tags, before any tree is built: throws page_too_complex when the tags
// nest deeper than MAX_NESTING (an estimate that leans high: implied end tags are only those of
// the common table, list and paragraph forms) or start more than MAX_ELEMENTS elements.
void check_page_bounds(std::string_view html);

class document {
  public:
    // Checks the bounds first (page_too_complex) and parses without recording parse errors.
    explicit document(std::string_view html);
    ~document();
    document(const document&) = delete;
    document& operator=(const document&) = delete;

    // The document node; every search starts here.
    element root() const;

    struct allocations;

  private:
    // Every block gumbo allocates is tracked here and freed at once, since gumbo's own destroy
    // recurses once per level of nesting.
    std::unique_ptr<allocations> memory_;
    GumboInternalOutput* output_;
};

// The first table, in document order, whose class list contains class_name; no node when none.
element first_table_with_class(element root, std::string_view class_name);

// Descendant elements with the tag, at any depth, in document order (the start node excluded).
std::vector<element> descendants(element start, std::string_view tag);
// The same into out (emptied first), so a caller that asks per row keeps one buffer.
void descendants(element start, std::string_view tag, std::vector<element>& out);

// The first of descendants(start, tag); no node when there is none.
element first_descendant(element start, std::string_view tag);

// The first of descendants(start, tag) whose attribute reads exactly value; no node when none.
element first_descendant(element start, std::string_view tag, std::string_view attribute,
                         std::string_view value);

// Whether any of descendants(start, tag) lists class_name among its classes.
bool any_descendant_has_class(element start, std::string_view tag, std::string_view class_name);

// tr elements of a table at any depth, in document order.
inline std::vector<element> rows(element table) {
    return descendants(table, "tr");
}

// td (not th) elements of a row at any depth, in document order.
inline std::vector<element> data_cells(element row) {
    return descendants(row, "td");
}
inline void data_cells(element row, std::vector<element>& out) {
    descendants(row, "td", out);
}

// The child nodes of e, elements and text alike, in document order.
std::vector<element> children(element e);

// Whether inner is outer itself or lies anywhere inside it.
bool contains(element outer, element inner);

// Whether the text inside script and style elements counts as text.
enum class scripts { skip, keep };

// Every text node under e in document order, stripped of Unicode white space at both ends;
// empty pieces dropped. Comments are never text.
std::vector<std::string> text_pieces(element e, scripts mode = scripts::skip);

// The pieces joined with separator.
std::string text(element e, std::string_view separator, scripts mode = scripts::skip);
// The same appended to out.
void append_text(element e, std::string_view separator, std::string& out,
                 scripts mode = scripts::skip);

// A table cell's text: its pieces joined with nothing between them.
inline std::string cell_text(element cell) {
    return text(cell, "");
}

}  // namespace tickmere::html_text
