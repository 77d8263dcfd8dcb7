#pragma once
// Shared test helpers: a fresh temp folder per test with LOCALAPPDATA pointed at it.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/console_log.h"

namespace tickmere::test {

// Creates a new empty folder under the system temp folder; sets LOCALAPPDATA to it for the
// lifetime of the object (the old value is put back) and removes the folder at the end.
class temp_folder {
  public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
    bool had_old_ = false;
    std::string old_value_;
};

// Sets an environment variable (value in UTF-8), or unsets it for nullopt, for the lifetime of
// the object; the old value comes back.
class scoped_env {
  public:
    scoped_env(const char* name, const std::optional<std::string>& value);
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

  private:
    const char* name_;
    bool had_old_ = false;
    std::string old_;
};

// A throwaway self-signed certificate for 127.0.0.1 (subject and IP name), made in folder with
// the openssl command; nothing when openssl cannot make one.
struct certificate {
    std::string cert_file;
    std::string key_file;
};
std::optional<certificate> make_self_signed_certificate(const std::filesystem::path& folder);

// Whole file as bytes ("" when missing); writes bytes exactly.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

// A fixture file under tests/fixtures.
std::filesystem::path fixture(const std::string& name);

// Runs fn on a new thread with a stack of stack_bytes (as small as Windows' main thread) and
// waits for it; fn must not throw.
void run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn);

// Collects the console's messages for the life of the object, from every thread; they are not
// printed meanwhile.
class console_capture {
  public:
    std::vector<console_log::message> messages() const { return capture_.messages(); }
    std::vector<std::string> texts(console_log::topic about) const { return capture_.texts(about); }
    // The lines as the console would have shown them.
    std::string text() const {
        std::string out;
        for (const auto& m : capture_.messages()) {
            out += m.text + "\n";
        }
        return out;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> lines_starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& line : lines()) {
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

  private:
    console_log::capture capture_;
};

}  // namespace tickmere::test
