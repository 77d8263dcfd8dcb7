#include "scanner/html_text.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>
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
    return std::string(attribute_view(node_, name));
}

bool element::has_class(std::string_view name) const {
    if (name.empty()) {
        return false;
    }
    const std::string_view classes = attribute_view(node_, "class");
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

// gumbo allocates and frees a block for nearly every token, text piece and vector it grows; with
// malloc that was a third of a page's parse. Blocks are carved from large chunks instead, freed
// small blocks are reused by size, and everything goes at once with the document (gumbo's own
// destroy recurses once per level of nesting). A thread keeps a few chunks for its next page.
struct document::allocations {
    static constexpr std::size_t ALIGN = alignof(std::max_align_t);
    static constexpr std::size_t CHUNK = 256 * 1024;
    // Larger blocks (the page-sized buffers) go to malloc, linked so they can be freed early.
    static constexpr std::size_t SMALL = 2048;
    static constexpr std::size_t CLASSES = SMALL / ALIGN + 1;
    // What the thread keeps between documents: enough for a market-watch page of 1000 rows.
    static constexpr std::size_t KEPT_CHUNKS = 32;

    // Before every block: its size class (0 for a large block), and for a large block the links.
    struct alignas(std::max_align_t) small_header {
        std::size_t size_class;
    };
    struct alignas(std::max_align_t) large_header {
        large_header* prev;
        large_header* next;
        alignas(std::max_align_t) std::size_t size_class;  // 0, at the same place as a small one's
    };
    static_assert(sizeof(small_header) == ALIGN);
    static_assert(sizeof(large_header) % ALIGN == 0);

    struct kept_chunks {
        std::vector<char*> chunks;
        kept_chunks() = default;
        kept_chunks(const kept_chunks&) = delete;
        kept_chunks& operator=(const kept_chunks&) = delete;
        ~kept_chunks() {
            for (char* c : chunks) {
                std::free(c);
            }
        }
    };
    static kept_chunks& kept() {
        thread_local kept_chunks k;
        return k;
    }

    std::vector<char*> chunks;
    char* next_free = nullptr;
    char* chunk_end = nullptr;
    std::array<void*, CLASSES> free_blocks{};
    large_header large{&large, &large, 0};

    allocations() = default;
    allocations(const allocations&) = delete;
    allocations& operator=(const allocations&) = delete;
    ~allocations() {
        for (large_header* b = large.next; b != &large;) {
            large_header* next = b->next;
            std::free(b);
            b = next;
        }
        std::vector<char*>& keep = kept().chunks;
        for (char* c : chunks) {
            if (keep.size() < KEPT_CHUNKS) {
                keep.push_back(c);
            } else {
                std::free(c);
            }
        }
    }

    static void* checked(void* p) {
        if (p == nullptr) {
            std::abort();  // gumbo cannot take a failed allocation either
        }
        return p;
    }

    char* new_chunk() {
        std::vector<char*>& keep = kept().chunks;
        char* c = nullptr;
        if (!keep.empty()) {
            c = keep.back();
            keep.pop_back();
        } else {
            c = static_cast<char*>(checked(std::malloc(CHUNK)));
        }
        chunks.push_back(c);
        return c;
    }

    void* allocate_small(std::size_t size_class) {
        if (void* reused = free_blocks[size_class]) {
            free_blocks[size_class] = *static_cast<void**>(reused);
            return reused;
        }
        const std::size_t need = sizeof(small_header) + size_class * ALIGN;
        if (static_cast<std::size_t>(chunk_end - next_free) < need) {
            next_free = new_chunk();
            chunk_end = next_free + CHUNK;
        }
        auto* h = new (next_free) small_header{size_class};
        next_free += need;
        return h + 1;
    }

    static void* allocate(void* userdata, std::size_t size) {
        auto* self = static_cast<allocations*>(userdata);
        if (size <= SMALL) {
            return self->allocate_small(std::max<std::size_t>(1, (size + ALIGN - 1) / ALIGN));
        }
        auto* b = static_cast<large_header*>(checked(std::malloc(sizeof(large_header) + size)));
        b->prev = &self->large;
        b->next = self->large.next;
        b->size_class = 0;
        self->large.next->prev = b;
        self->large.next = b;
        return b + 1;
    }

    static void deallocate(void* userdata, void* ptr) {
        if (ptr == nullptr) {
            return;
        }
        auto* self = static_cast<allocations*>(userdata);
        const std::size_t size_class = (static_cast<small_header*>(ptr) - 1)->size_class;
        if (size_class != 0) {
            *static_cast<void**>(ptr) = self->free_blocks[size_class];
            self->free_blocks[size_class] = ptr;
            return;
        }
        large_header* b = static_cast<large_header*>(ptr) - 1;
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

namespace {

// Every text node under e in document order, stripped, empty pieces dropped, handed to take.
template <typename Take>
void each_text_piece(element e, scripts mode, Take&& take) {
    if (!e) {
        return;
    }
    walk(e.node(), true, [&](const GumboNode* n) {
        switch (n->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE: {
                // gumbo decodes some out-of-range references (&#2399999999;) to a non-UTF-8 byte.
                std::string piece = text_format::strip(text_format::repair_utf8(n->v.text.text));
                if (!piece.empty()) {
                    take(std::move(piece));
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
}

}  // namespace

std::vector<std::string> text_pieces(element e, scripts mode) {
    std::vector<std::string> out;
    each_text_piece(e, mode, [&out](std::string&& piece) { out.push_back(std::move(piece)); });
    return out;
}

std::string text(element e, std::string_view separator, scripts mode) {
    std::string out;
    bool first = true;
    each_text_piece(e, mode, [&](std::string&& piece) {
        if (!first) {
            out += separator;
        }
        out += piece;
        first = false;
    });
    return out;
}

}  // namespace tickmere::html_text
