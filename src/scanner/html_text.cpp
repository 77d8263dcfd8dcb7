#include "scanner/html_text.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/text_format.h"

namespace tickmere::html_text {

namespace {

const GumboVector* children_of(const GumboNode* n) {
    switch (n->type) {
        case GUMBO_NODE_DOCUMENT:
            return &n->v.document.children;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            return &n->v.element.children;
        default:
            return nullptr;
    }
}

// What a walk does after visiting a node.
enum class step { into, over, stop };

// The nodes a walk has still to visit, last first: a few dozen in place (a row, a cell), more
// on the heap (a table's rows, a page of thousands of unclosed tags).
class pending_nodes {
  public:
    bool empty() const { return size_ == 0; }
    const GumboNode* pop() { return size_ <= IN_PLACE ? in_place_[--size_] : pop_heap_part(); }
    void push(const GumboNode* n) {
        if (size_ < IN_PLACE) {
            in_place_[size_++] = n;
        } else {
            heap_.push_back(n);
            ++size_;
        }
    }

  private:
    static constexpr std::size_t IN_PLACE = 64;
    const GumboNode* pop_heap_part() {
        const GumboNode* n = heap_.back();
        heap_.pop_back();
        --size_;
        return n;
    }
    std::array<const GumboNode*, IN_PLACE> in_place_{};
    std::vector<const GumboNode*> heap_;
    std::size_t size_ = 0;
};

// Pre-order walk with an explicit stack: a page of thousands of unclosed tags nests that deep,
// which recursion would not survive. visit returns step::over to leave a node's subtree out,
// step::stop to end the walk.
template <typename Visit>
void walk(const GumboNode* start, bool include_start, Visit&& visit) {
    pending_nodes pending;
    auto push_children = [&pending](const GumboNode* n) {
        if (const GumboVector* kids = children_of(n)) {
            for (unsigned i = kids->length; i > 0; --i) {
                pending.push(static_cast<const GumboNode*>(kids->data[i - 1]));
            }
        }
    };
    if (include_start) {
        pending.push(start);
    } else {
        push_children(start);
    }
    while (!pending.empty()) {
        const GumboNode* n = pending.pop();
        const step s = visit(n);
        if (s == step::stop) {
            return;
        }
        if (s == step::into) {
            push_children(n);
        }
    }
}

bool is_element(const GumboNode* n) {
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_html_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

std::string element::tag() const {
    if (node_ == nullptr || !is_element(node_)) {
        return {};
    }
    const GumboElement& e = node_->v.element;
    if (e.tag != GUMBO_TAG_UNKNOWN) {
        return gumbo_normalized_tagname(e.tag);
    }
    // Unknown tags keep their source spelling; normalise it the way known ones are.
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string name(piece.data, piece.length);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

namespace {

// The attribute's value in the tree, "" when absent. gumbo keeps names in lower case; the name
// asked for is matched without regard to case, as gumbo_get_attribute does.
std::string_view attribute_view(const GumboNode* node, std::string_view name) {
    if (node == nullptr || !is_element(node)) {
        return {};
    }
    const GumboVector& attributes = node->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
        const std::string_view key(a->name);
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(),
                       [](char x, char y) { return ascii_lower(x) == ascii_lower(y); })) {
            return a->value;
        }
    }
    return {};
}

}  // namespace

std::string element::attribute(std::string_view name) const {
    return std::string(html_text::attribute_view(node_, name));
}

std::string_view element::attribute_view(std::string_view name) const {
    return html_text::attribute_view(node_, name);
}

bool element::has_class(std::string_view name) const {
    if (name.empty()) {
        return false;
    }
    const std::string_view classes = html_text::attribute_view(node_, "class");
    std::size_t i = 0;
    while (i < classes.size()) {
        while (i < classes.size() && is_html_space(classes[i])) {
            ++i;
        }
        std::size_t j = i;
        while (j < classes.size() && !is_html_space(classes[j])) {
            ++j;
        }
        if (classes.substr(i, j - i) == name) {
            return true;
        }
        i = j;
    }
    return false;
}

element first_table_with_class(element root, std::string_view class_name) {
    element found;
    if (!root) {
        return found;
    }
    walk(root.node(), true, [&](const GumboNode* n) {
        if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_TABLE &&
            element(n).has_class(class_name)) {
            found = element(n);
            return step::stop;
        }
        return step::into;
    });
    return found;
}

namespace {

// Elements with a tag: by gumbo's number for a known tag, by the normalised name otherwise.
class tag_match {
  public:
    explicit tag_match(std::string_view tag)
        : name_(tag), wanted_(gumbo_tagn_enum(tag.data(), static_cast<unsigned>(tag.size()))) {}

    bool operator()(const GumboNode* n) const {
        return wanted_ != GUMBO_TAG_UNKNOWN ? n->v.element.tag == wanted_
                                            : element(n).tag() == name_;
    }

  private:
    std::string_view name_;
    GumboTag wanted_;
};

// Visits the elements under start that have the tag, in document order, until take says stop.
template <typename Take>
void each_descendant(element start, std::string_view tag, Take&& take) {
    if (!start) {
        return;
    }
    const tag_match match(tag);
    walk(start.node(), false, [&](const GumboNode* n) {
        if (!is_element(n)) {
            return step::over;
        }
        if (match(n) && !take(element(n))) {
            return step::stop;
        }
        return step::into;
    });
}

}  // namespace

void descendants(element start, std::string_view tag, std::vector<element>& out) {
    out.clear();
    each_descendant(start, tag, [&out](element e) {
        out.push_back(e);
        return true;
    });
}

std::vector<element> descendants(element start, std::string_view tag) {
    std::vector<element> out;
    descendants(start, tag, out);
    return out;
}

element first_descendant(element start, std::string_view tag) {
    element found;
    each_descendant(start, tag, [&found](element e) {
        found = e;
        return false;
    });
    return found;
}

element first_descendant(element start, std::string_view tag, std::string_view attribute,
                         std::string_view value) {
    element found;
    each_descendant(start, tag, [&](element e) {
        if (e.attribute_view(attribute) != value) {
            return true;
        }
        found = e;
        return false;
    });
    return found;
}

bool any_descendant_has_class(element start, std::string_view tag, std::string_view class_name) {
    bool found = false;
    each_descendant(start, tag, [&](element e) {
        found = e.has_class(class_name);
        return !found;
    });
    return found;
}

std::vector<element> children(element e) {
    std::vector<element> out;
    if (!e) {
        return out;
    }
    if (const GumboVector* kids = children_of(e.node())) {
        out.reserve(kids->length);
        for (unsigned i = 0; i < kids->length; ++i) {
            out.emplace_back(static_cast<const GumboNode*>(kids->data[i]));
        }
    }
    return out;
}

bool contains(element outer, element inner) {
    for (const GumboNode* n = inner.node(); n != nullptr; n = n->parent) {
        if (n == outer.node()) {
            return outer.node() != nullptr;
        }
    }
    return false;
}

namespace {

// Every text node under e in document order, stripped, empty pieces dropped, handed to take.
// A piece is a view of the node's text; only a node with a byte that is not UTF-8 (gumbo decodes
// some out-of-range references, &#2399999999;, to one) is copied, repaired, into scratch.
template <typename Take>
void each_text_piece(element e, scripts mode, Take&& take) {
    if (!e) {
        return;
    }
    std::string scratch;
    walk(e.node(), true, [&](const GumboNode* n) {
        switch (n->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE: {
                // Stripping first and repairing what is left reads the same as the other way
                // round: a byte that is not UTF-8 is no white space either way.
                std::string_view piece = text_format::strip_view(n->v.text.text);
                if (!text_format::valid_utf8(piece)) {
                    scratch = text_format::repair_utf8(piece);
                    piece = scratch;
                }
                if (!piece.empty()) {
                    take(piece);
                }
                return step::over;
            }
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                if (mode == scripts::skip &&
                    (n->v.element.tag == GUMBO_TAG_SCRIPT || n->v.element.tag == GUMBO_TAG_STYLE)) {
                    return step::over;
                }
                return step::into;
            case GUMBO_NODE_DOCUMENT:
                return step::into;
            default:
                return step::over;  // comments
        }
    });
}

}  // namespace

std::vector<std::string> text_pieces(element e, scripts mode) {
    std::vector<std::string> out;
    each_text_piece(e, mode, [&out](std::string_view piece) { out.emplace_back(piece); });
    return out;
}

void append_text(element e, std::string_view separator, std::string& out, scripts mode) {
    bool first = true;
    each_text_piece(e, mode, [&](std::string_view piece) {
        if (!first) {
            out += separator;
        }
        out += piece;
        first = false;
    });
}

std::string text(element e, std::string_view separator, scripts mode) {
    std::string out;
    append_text(e, separator, out, mode);
    return out;
}

}  // namespace tickmere::html_text
