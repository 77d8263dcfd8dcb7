// The document: gumbo's tree of a page, its blocks carved from chunks of this file's allocator.
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "scanner/html_text.h"

namespace tickmere::html_text {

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

    // The rare paths stay out of line, so gumbo's two hundred thousand calls a page take only
    // a free list's head or a step of the chunk.
    [[gnu::noinline]] void* allocate_in_new_chunk(std::size_t size_class) {
        next_free = new_chunk();
        chunk_end = next_free + CHUNK;
        return carve(size_class);
    }

    [[gnu::noinline]] void* allocate_large(std::size_t size) {
        auto* b = static_cast<large_header*>(checked(std::malloc(sizeof(large_header) + size)));
        b->prev = &large;
        b->next = large.next;
        b->size_class = 0;
        large.next->prev = b;
        large.next = b;
        return b + 1;
    }

    void* carve(std::size_t size_class) {
        auto* h = new (next_free) small_header{size_class};
        next_free += sizeof(small_header) + size_class * ALIGN;
        return h + 1;
    }

    static void* allocate(void* userdata, std::size_t size) {
        auto* self = static_cast<allocations*>(userdata);
        if (size > SMALL) {
            return self->allocate_large(size);
        }
        const std::size_t size_class = std::max<std::size_t>(1, (size + ALIGN - 1) / ALIGN);
        if (void* reused = self->free_blocks[size_class]) {
            self->free_blocks[size_class] = *static_cast<void**>(reused);
            return reused;
        }
        const std::size_t need = sizeof(small_header) + size_class * ALIGN;
        if (static_cast<std::size_t>(self->chunk_end - self->next_free) < need) {
            return self->allocate_in_new_chunk(size_class);
        }
        return self->carve(size_class);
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

}  // namespace tickmere::html_text
