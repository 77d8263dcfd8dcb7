#pragma once
// Lenient HTML reading on gumbo: tables by class, rows and cells at any depth, and text as
// white-space-stripped pieces. gumbo decodes character references, so &nbsp; arrives as U+00A0,
// which the stripping removes like any other Unicode white space.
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
    // Whether the class attribute, split on white space, lists name (case-sensitive).
    bool has_class(std::string_view name) const;

  private:
    const GumboInternalNode* node_ = nullptr;
};

class document {
  public:
    explicit document(std::string_view html);
    ~document();
    document(const document&) = delete;
    document& operator=(const document&) = delete;

    // The document node; every search starts here.
    element root() const;

  private:
    GumboInternalOutput* output_;
};

// The first table, in document order, whose class list contains class_name; no node when none.
element first_table_with_class(element root, std::string_view class_name);

// Descendant elements with the tag, at any depth, in document order (the start node excluded).
std::vector<element> descendants(element start, std::string_view tag);

// tr elements of a table at any depth, in document order.
inline std::vector<element> rows(element table) {
    return descendants(table, "tr");
}

// td (not th) elements of a row at any depth, in document order.
inline std::vector<element> data_cells(element row) {
    return descendants(row, "td");
}

// Whether the text inside script and style elements counts as text.
enum class scripts { skip, keep };

// Every text node under e in document order, stripped of Unicode white space at both ends;
// empty pieces dropped. Comments are never text.
std::vector<std::string> text_pieces(element e, scripts mode = scripts::skip);

// The pieces joined with separator.
std::string text(element e, std::string_view separator, scripts mode = scripts::skip);

// A table cell's text: its pieces joined with nothing between them.
inline std::string cell_text(element cell) {
    return text(cell, "");
}

}  // namespace tickmere::html_text
