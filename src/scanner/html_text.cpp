#include "scanner/html_text.h"

#include <gumbo.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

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

// Pre-order walk with an explicit stack: a page of thousands of unclosed tags nests that deep,
// which recursion would not survive. visit returns false to leave a node's subtree out.
template <typename Visit>
void walk(const GumboNode* start, bool include_start, Visit&& visit) {
    std::vector<const GumboNode*> stack;
    auto push_children = [&stack](const GumboNode* n) {
        if (const GumboVector* kids = children_of(n)) {
            for (unsigned i = kids->length; i > 0; --i) {
                stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
            }
        }
    };
    if (include_start) {
        stack.push_back(start);
    } else {
        push_children(start);
    }
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (visit(n)) {
            push_children(n);
        }
    }
}

bool is_element(const GumboNode* n) {
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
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

std::string element::attribute(std::string_view name) const {
    if (node_ == nullptr || !is_element(node_)) {
        return {};
    }
    const std::string key(name);
    const GumboAttribute* a = gumbo_get_attribute(&node_->v.element.attributes, key.c_str());
    return a != nullptr ? std::string(a->value) : std::string();
}

bool element::has_class(std::string_view name) const {
    if (name.empty()) {
        return false;
    }
    const std::string classes = attribute("class");
    std::size_t i = 0;
    while (i < classes.size()) {
        while (i < classes.size() && is_html_space(classes[i])) {
            ++i;
        }
        std::size_t j = i;
        while (j < classes.size() && !is_html_space(classes[j])) {
            ++j;
        }
        if (std::string_view(classes).substr(i, j - i) == name) {
            return true;
        }
        i = j;
    }
    return false;
}

// A doubly linked list of gumbo's blocks, so that freeing one during the parse is O(1) and the
// rest go at once with the document.
struct document::allocations {
    struct alignas(std::max_align_t) block {
        block* prev;
        block* next;
    };
    block head{&head, &head};

    allocations() = default;
    allocations(const allocations&) = delete;
    allocations& operator=(const allocations&) = delete;
    ~allocations() {
        for (block* b = head.next; b != &head;) {
            block* next = b->next;
            std::free(b);
            b = next;
        }
    }

    static void* allocate(void* userdata, std::size_t size) {
        auto* self = static_cast<allocations*>(userdata);
        auto* b = static_cast<block*>(std::malloc(sizeof(block) + size));
        if (b == nullptr) {
            std::abort();  // gumbo cannot take a failed allocation either
        }
        b->prev = &self->head;
        b->next = self->head.next;
        self->head.next->prev = b;
        self->head.next = b;
        return b + 1;
    }

    static void deallocate(void*, void* ptr) {
        if (ptr == nullptr) {
            return;
        }
        block* b = static_cast<block*>(ptr) - 1;
        b->prev->next = b->next;
        b->next->prev = b->prev;
        std::free(b);
    }
};

document::document(std::string_view html) : memory_(std::make_unique<allocations>()) {
    check_page_bounds(html);
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &allocations::allocate;
    options.deallocator = &allocations::deallocate;
    options.userdata = memory_.get();
    // Each recorded error copies the stack of open elements; nothing here reads them.
    options.max_errors = 0;
    output_ = gumbo_parse_with_options(&options, html.data(), html.size());
}

// The tree's blocks go with memory_: gumbo_destroy_output would recurse once per level.
document::~document() = default;

element document::root() const {
    return element(output_->document);
}

element first_table_with_class(element root, std::string_view class_name) {
    element found;
    if (!root) {
        return found;
    }
    walk(root.node(), true, [&](const GumboNode* n) {
        if (found) {
            return false;
        }
        if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_TABLE &&
            element(n).has_class(class_name)) {
            found = element(n);
            return false;
        }
        return true;
    });
    return found;
}

std::vector<element> descendants(element start, std::string_view tag) {
    std::vector<element> out;
    if (!start) {
        return out;
    }
    const std::string name(tag);
    const GumboTag wanted = gumbo_tag_enum(name.c_str());
    walk(start.node(), false, [&](const GumboNode* n) {
        if (!is_element(n)) {
            return false;
        }
        const bool match =
            wanted != GUMBO_TAG_UNKNOWN ? n->v.element.tag == wanted : element(n).tag() == name;
        if (match) {
            out.emplace_back(n);
        }
        return true;
    });
    return out;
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

std::vector<std::string> text_pieces(element e, scripts mode) {
    std::vector<std::string> out;
    if (!e) {
        return out;
    }
    walk(e.node(), true, [&](const GumboNode* n) {
        switch (n->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE: {
                // gumbo decodes some out-of-range references (&#2399999999;) to a non-UTF-8 byte.
                std::string piece = text_format::strip(text_format::repair_utf8(n->v.text.text));
                if (!piece.empty()) {
                    out.push_back(std::move(piece));
                }
                return false;
            }
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                if (mode == scripts::skip &&
                    (n->v.element.tag == GUMBO_TAG_SCRIPT || n->v.element.tag == GUMBO_TAG_STYLE)) {
                    return false;
                }
                return true;
            case GUMBO_NODE_DOCUMENT:
                return true;
            default:
                return false;  // comments
        }
    });
    return out;
}

std::string text(element e, std::string_view separator, scripts mode) {
    std::string out;
    bool first = true;
    for (const std::string& piece : text_pieces(e, mode)) {
        if (!first) {
            out += separator;
        }
        out += piece;
        first = false;
    }
    return out;
}

}  // namespace tickmere::html_text
