// Bytes as the 52-week store file: loaded, looked up, saved and loaded again. The store is only
// read from its file, so each input is written to the file in a private data folder first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "core/app_paths.h"
#include "fuzz_check.h"
#include "scanner/breakout_52week.h"
#include "scanner/breakout_52week_store.h"

namespace b52 = tickmere::breakout_52week;
using tickmere::fuzz::require;

namespace {

void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The loader prints one line for every unreadable file; that is expected here.
struct discard : std::streambuf {
    int overflow(int c) override { return c; }
};

std::filesystem::path data_root;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static discard silent;
    std::cout.rdbuf(&silent);
    data_root = std::filesystem::temp_directory_path() /
                ("tickmere-fuzz-store-" + std::to_string(::getpid()));
    ::setenv("LOCALAPPDATA", data_root.c_str(), 1);
    b52::ensure_cache_folder();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(data_root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = tickmere::app_paths::week52_cache_file();
    write_file(file, std::string_view(reinterpret_cast<const char*>(data), size));

    const b52::week52_map loaded = b52::load_cache();
    for (const auto& [key, value] : loaded) {
        (void)b52::record_from_json(value);
        const b52::week52_standing standing = b52::get_52week_standing(loaded, key, 100.0);
        (void)b52::high_text(standing);
        (void)b52::distance_text(standing);
    }

    // What is saved loads back to the same map: saving it again writes the same bytes. The bytes
    // are written here rather than by save_cache, whose flush to disk would cost most of the time
    // and whose output is exactly these bytes whatever the input.
    const std::string saved = b52::serialize_cache(loaded);
    write_file(file, saved);
    const b52::week52_map again = b52::load_cache();
    require(again.size() == loaded.size(), "a saved store loads back with every member");
    require(b52::serialize_cache(again) == saved, "a saved store loads back unchanged");
    return 0;
}
