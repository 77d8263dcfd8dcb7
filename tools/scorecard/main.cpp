// tickmere-scorecard FILE... [--csv OUT] [--store 52week_highs.json] [--threads N]: how the
// scanner's signals did on recorded days, as a console table and, when asked, a CSV file.
// --store stands in for days recorded without their store; --threads 1 parses on one thread,
// 0 (the default) on every core.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/path_text.h"
#include "scorecard/scorecard.h"

namespace {

// Returns the exit code as well as printing, so a bad command line can be left with a single
// `return usage()`. Code 2 means the arguments were refused before any scoring; 1 is kept for a
// failure during the work itself.
int usage() {
    std::cerr << "usage: tickmere-scorecard FILE.tmrec... [--csv OUT] [--store 52week_highs.json] "
                 "[--threads N]"
              << std::endl;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace tickmere;
    std::vector<fs::path> files;
    std::optional<fs::path> csv;
    std::optional<fs::path> store_file;
    int threads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads") {
            if (i + 1 >= argc) {
                return usage();
            }
            const std::string n = argv[++i];
            // One to three digits only, so `std::stoi` below can neither throw nor overflow; this
            // loop runs outside the try block. "8" and "007" pass, while "-1", "4x" and "1000" get
            // the usage text.
            if (n.empty() || n.size() > 3 ||
                n.find_first_not_of("0123456789") != std::string::npos) {
                return usage();
            }
            threads = std::stoi(n);
        } else if (arg == "--csv" || arg == "--store") {
            // The value is whatever argument comes next, even one starting with "--". When an
            // option is repeated, the last value wins.
            if (i + 1 >= argc) {
                return usage();
            }
            (arg == "--csv" ? csv : store_file) = fs::path(argv[++i]);
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        return usage();
    }
    // Checked against the complete input list, hence after the loop, and before scoring, so a
    // refused output path costs no long run. An empty string means the path is accepted.
    if (csv) {
        const std::string refusal = tickmere::scorecard::refuse_output(*csv, files);
        if (!refusal.empty()) {
            std::cerr << "tickmere-scorecard: " << refusal << std::endl;
            return 2;
        }
    }
    try {
        fs::path used;
        // `used` reports back which store file was read; if it stays empty, the line below says
        // none was found.
        const auto store = scorecard::load_store(store_file, files.front(), &used);
        std::cout << "52-week store: "
                  << (used.empty() ? "none found" : tickmere::path_text::utf8(used)) << " ("
                  << store.size() << " symbols)" << std::endl;
        const scorecard::result r = scorecard::score(files, store, {}, threads);
        std::cout << "Scored " << r.days << (r.days == 1 ? " day, " : " days, ") << r.pages
                  << " pages";
        if (r.ignored_bytes > 0) {
            std::cout << " (" << r.ignored_bytes << " bytes of cut-off frames ignored)";
        }
        // Flushed before the CSV is written, so the results are already on the console if that
        // write throws and the run ends with 1.
        std::cout << std::endl
                  << scorecard::console_table(r) << scorecard::day_lines(r) << std::flush;
        if (csv) {
            atomic_file::write(*csv, scorecard::csv_text(r));
            std::cout << "CSV written: " << csv->string() << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "tickmere-scorecard: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
