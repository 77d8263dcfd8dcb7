#pragma once
// Shared test helpers: a fresh temp folder per test with LOCALAPPDATA pointed at it.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

// Collects what is written to standard output for the life of the object.
class console_capture {
  public:
    console_capture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~console_capture() { std::cout.rdbuf(old_); }
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    std::string text() const { return buffer_.str(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(buffer_.str());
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
    std::ostringstream buffer_;
    std::streambuf* old_;
};

}  // namespace tickmere::test
