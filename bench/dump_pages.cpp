// dump_pages FILE.tmrec OUT: writes a recording's pages as plain files for the scorecard's
// side-by-side script (bench/scorecard_side_by_side): OUT/NNNNN.html per page, OUT/store-K.json
// per 52-week store met, and OUT/pages.txt with "micros session_start store_index" per page.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "recording/recording_file.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 3) {
        std::cerr << "usage: dump_pages FILE.tmrec OUT" << std::endl;
        return 2;
    }
    const fs::path out = argv[2];
    fs::create_directories(out);
    tickmere::recording::reader in{fs::path(argv[1])};
    std::ofstream index(out / "pages.txt", std::ios::binary);
    const std::string* store = nullptr;
    int stores = -1;
    int n = 0;
    while (auto p = in.next()) {
        if (p->store && p->store.get() != store) {
            store = p->store.get();
            ++stores;
            std::ofstream(out / ("store-" + std::to_string(stores) + ".json"), std::ios::binary)
                << *p->store;
        }
        const std::string name = std::to_string(100000 + n++).substr(1) + ".html";
        std::ofstream(out / name, std::ios::binary) << p->text;
        index << std::chrono::duration_cast<std::chrono::microseconds>(p->time.time_since_epoch())
                     .count()
              << ' ' << (p->session_start ? 1 : 0) << ' ' << stores << '\n';
    }
    return 0;
}
