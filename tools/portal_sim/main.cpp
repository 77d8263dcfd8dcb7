// tickmere-portal-sim: the simulated exchange portal as a program, for the demo and manual runs.

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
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
                 " [--cert FILE --key FILE]"
                 " [--replay FILE.tmrec [--speed N] [--store 52week_highs.json]]"
              << std::endl;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tickmere::portal_sim::options opts;
    bool have_port = false;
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
            } else if (arg == "--cert") {
                opts.tls_cert_file = value();
            } else if (arg == "--key") {
                opts.tls_key_file = value();
            } else if (arg == "--replay") {
                opts.replay_file = value();
            } else if (arg == "--speed") {
                opts.replay_speed = std::stod(value());
            } else if (arg == "--store") {
                opts.replay_store = value();
            } else {
                return usage();
            }
        }
    } catch (const std::exception&) {
        return usage();
    }
    if (!have_port || opts.port < 0 || opts.port > 65535 || opts.symbols < 0 ||
        opts.tls_cert_file.empty() != opts.tls_key_file.empty() || opts.replay_speed < 0 ||
        (opts.replay_file.empty() && (opts.replay_speed != 0 || !opts.replay_store.empty()))) {
        return usage();
    }

    std::unique_ptr<tickmere::portal_sim::server> made;
    try {
        made = std::make_unique<tickmere::portal_sim::server>(opts);
        made->start();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    tickmere::portal_sim::server& portal = *made;
    std::cout << "portal_sim listening on " << portal.base_url() << std::endl;
    while (!quit)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    portal.stop();
    return 0;
}
