// tickmere-portal-sim: the simulated exchange portal as a program, for the demo and manual runs.

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/path_text.h"
#include "core/text_format.h"
#include "portal_sim/portal_sim.h"
#include "recording/recording_file.h"

namespace {

// The signal handler only sets this flag, because printing or stopping a server is not allowed
// inside one. The loop at the end of main() polls it and does the stopping.
std::atomic<bool> quit{false};

void on_signal(int) {
    quit = true;
}

// Whole simulated sessions laid out as a data folder: recordings/{date}.tmrec with one page
// every 30 seconds from 09:30 on each of days days from date (each day a market of its own, seed
// and on), each with the 52-week store it was scanned by, and data/52week_highs.json with the
// last day's store.
int simulate_day(const tickmere::portal_sim::options& opts, const std::string& root,
                 const std::string& date, int pages, int days, bool churn) {
    namespace fs = std::filesystem;
    tickmere::local_fields f;
    // The dashes in the format must match, or the one before the month would be read as a minus
    // sign. 2025-03-10 gives 2025, 3 and 10.
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d", &f.year, &f.month, &f.day) != 3) {
        std::cerr << "--date wants YYYY-MM-DD" << std::endl;
        return 2;
    }
    f.hour = 9;
    f.minute = 30;
    // Made before the loop because an ofstream does not create missing folders.
    fs::create_directories(fs::path(root) / "data");
    tickmere::recording::recorder rec(fs::path(root) / "recordings", 1000);
    for (int d = 0; d < days; ++d) {
        tickmere::portal_sim::market_model model(opts.seed + static_cast<std::uint64_t>(d),
                                                 opts.symbols, opts.shape);
        // Adding hours to a time point lets the calendar roll over by itself: one day after
        // 2025-03-31 comes out as 2025-04-01 when converted back.
        const auto start = tickmere::from_local(f) + std::chrono::hours(24 * d);
        const std::string day = tickmere::text_format::date(tickmere::to_local(start));
        nlohmann::ordered_json store = nlohmann::ordered_json::object();
        // Read before the first page moves the model. The high stored is prior_week_high, which
        // the day's trading leaves alone, so a symbol can cross its stored high during the day.
        // Prices are whole hundredths: 12345 is written as 123.45.
        for (const auto& q : model.quotes()) {
            store[q.symbol] = {{"symbol", q.symbol},
                               {"week_low", static_cast<double>(q.week_low) / 100.0},
                               {"week_high", static_cast<double>(q.prior_week_high) / 100.0},
                               {"updated_at", day + "T08:00:00"},
                               {"status", "OK"}};
        }
        const std::string store_text = store.dump(4);
        // The temporary stream is flushed and closed at the end of this statement. Each day
        // overwrites the file, which is how the last day's store is the one left.
        std::ofstream(fs::path(root) / "data" / "52week_highs.json", std::ios::binary)
            << store_text;
        // The lambda holds store_text by reference, so the text must outlive every append that is
        // given this source. It is declared inside the day's loop for that reason, and each day's
        // source carries its own number.
        const tickmere::recording::store_source source{
            static_cast<std::uint64_t>(d), [&store_text] { return std::string(store_text); }};
        auto t = start;
        // market_watch_page() steps the model before it renders, so each page is one step of
        // trading. With churn the model stands still and the page index serves as the scan number.
        for (int i = 0; i < pages; ++i) {
            // --churn: every symbol new on every page, the scorecard's worst case for memory.
            rec.append(churn ? tickmere::portal_sim::churning_symbols_page(
                                   static_cast<std::uint64_t>(i),
                                   static_cast<std::size_t>(opts.symbols), 8)
                             : model.market_watch_page(),
                       t, &source);
            t += std::chrono::seconds(30);
        }
        std::cout << "simulated day written: "
                  << tickmere::path_text::utf8(
                         tickmere::recording::day_file(fs::path(root) / "recordings", start))
                  << std::endl;
    }
    return 0;
}

// Returns 2, the exit code for a bad command line, so a caller can print the help and leave in one
// statement.
int usage() {
    std::cerr << "usage: tickmere-portal-sim --port N [--seed S] [--symbols N] [--no-token]"
                 " [--plain-markup] [--delay-ms N] [--cert FILE --key FILE] [--hostile NAME]"
                 " [--replay FILE.tmrec [--speed N] [--store 52week_highs.json]]\n"
                 "       tickmere-portal-sim --simulate-day DATA_ROOT [--date YYYY-MM-DD]"
                 " [--pages N] [--days N] [--churn] [--seed S] [--symbols N] [--plain-markup]"
              << std::endl;
    return 2;
}

}  // namespace

// Parses the options, then runs in one of two modes: writing simulated days and exiting, or
// serving the portal until a signal arrives. Exit code 1 means the work itself failed, 2 that the
// command line was wrong.
int main(int argc, char** argv) {
    tickmere::portal_sim::options opts;
    bool have_port = false;
    std::string hostile;  // one of portal_sim::hostile_pages(), served in place of its page
    std::string day_root;
    std::string day_date = "2025-03-10";
    // At 30 seconds a page this is six and a half hours: the first page is at 09:30:00 and the
    // last at 15:59:30.
    int day_pages = 780;
    int day_count = 1;
    bool day_churn = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Takes the next argument and moves i past it, so the loop does not read it as an
            // option. A missing value throws the same kind of exception as std::stoi does for text
            // that is no number, and the one catch below turns both into the usage text.
            const auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg);
                return argv[++i];
            };
            if (arg == "--port") {
                opts.port = std::stoi(value());
                have_port = true;
            } else if (arg == "--seed") {
                opts.seed = std::stoull(value());
            } else if (arg == "--symbols") {
                opts.symbols = std::stoi(value());
            } else if (arg == "--plain-markup") {
                opts.shape = tickmere::portal_sim::markup::plain;
            } else if (arg == "--no-token") {
                opts.require_token = false;
            } else if (arg == "--delay-ms") {
                const int ms = std::stoi(value());
                if (ms < 0)
                    return usage();
                opts.market_watch_delay = std::chrono::milliseconds(ms);
            } else if (arg == "--cert") {
                opts.tls_cert_file = value();
            } else if (arg == "--key") {
                opts.tls_key_file = value();
            } else if (arg == "--hostile") {
                hostile = value();
            } else if (arg == "--simulate-day") {
                day_root = value();
            } else if (arg == "--date") {
                day_date = value();
            } else if (arg == "--pages") {
                day_pages = std::stoi(value());
            } else if (arg == "--churn") {
                day_churn = true;
            } else if (arg == "--days") {
                day_count = std::stoi(value());
                if (day_count < 1 || day_count > 400)
                    return usage();
            } else if (arg == "--replay") {
                opts.replay_file = value();
            } else if (arg == "--speed") {
                opts.replay_speed = std::stod(value());
                // NaN would compare false with every bound and pace nothing; inf is no speed.
                if (!std::isfinite(opts.replay_speed))
                    return usage();
            } else if (arg == "--store") {
                opts.replay_store = value();
            } else {
                return usage();
            }
        }
    } catch (const std::exception&) {
        return usage();
    }
    // Comes before the port check, so writing days needs no --port. The serving options are parsed
    // but their combinations are not checked in this mode.
    if (!day_root.empty()) {
        try {
            return simulate_day(opts, day_root, day_date, day_pages, day_count, day_churn);
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
            return 1;
        }
    }
    // A certificate and a key must come together or not at all, and a speed or a store makes sense
    // only with a replay file. Port 0 is accepted.
    if (!have_port || opts.port < 0 || opts.port > 65535 || opts.symbols < 0 ||
        opts.tls_cert_file.empty() != opts.tls_key_file.empty() || opts.replay_speed < 0 ||
        (opts.replay_file.empty() && (opts.replay_speed != 0 || !opts.replay_store.empty()))) {
        return usage();
    }

    // Declared outside the try so the server outlives it, while a failure to construct or to start
    // is still reported as one line and exit code 1.
    std::unique_ptr<tickmere::portal_sim::server> made;
    try {
        made = std::make_unique<tickmere::portal_sim::server>(opts);
        made->start();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    tickmere::portal_sim::server& portal = *made;
    // The page is put in place before the listening line is printed, so a script that waits for
    // that line gets the hostile page from its first request. An unknown name ends the program
    // with the usage text.
    if (!hostile.empty()) {
        bool found = false;
        for (const auto& page : tickmere::portal_sim::hostile_pages()) {
            if (page.name == hostile) {
                portal.set_fixture(page.path, page.body);
                found = true;
            }
        }
        if (!found) {
            return usage();
        }
    }
    // Installed before the listening line, so a script that sends SIGTERM as soon as it reads that
    // line still gets an orderly stop.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::cout << "portal_sim listening on " << portal.base_url() << std::endl;
    // A signal is noticed within about 100 ms, and stop() then runs on the main thread instead of
    // in the handler.
    while (!quit)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    portal.stop();
    return 0;
}
