// tickmere-portal-sim: the simulated exchange portal as a program, for the demo and manual runs.

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "portal_sim/portal_sim.h"

namespace {

std::atomic<bool> quit{false};

void on_signal(int) {
    quit = true;
}

int usage() {
    std::cerr << "usage: tickmere-portal-sim --port N [--seed S] [--symbols N] [--no-token]"
                 " [--delay-ms N] [--cert FILE --key FILE] [--hostile NAME]"
              << std::endl;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tickmere::portal_sim::options opts;
    bool have_port = false;
    std::string hostile;  // one of portal_sim::hostile_pages(), served in place of its page
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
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
            } else {
                return usage();
            }
        }
    } catch (const std::exception&) {
        return usage();
    }
    if (!have_port || opts.port < 0 || opts.port > 65535 || opts.symbols < 0 ||
        opts.tls_cert_file.empty() != opts.tls_key_file.empty()) {
        return usage();
    }

    tickmere::portal_sim::server portal(opts);
    try {
        portal.start();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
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
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::cout << "portal_sim listening on " << portal.base_url() << std::endl;
    while (!quit)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    portal.stop();
    return 0;
}
