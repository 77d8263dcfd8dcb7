/*
 * Backs the tests with temporary folders, environment changes that undo themselves, byte-exact
 * file access, throwaway certificates and threads of a chosen stack size. The environment is
 * shared by the whole process, so temp_folder and scoped_env each note the value they find and put
 * it back on destruction. Objects that change the same variable must therefore end in reverse
 * order of creation. Both go through three small helpers that take and return UTF-8 on Windows and
 * use the plain calls elsewhere.
 */
#include "support/test_support.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace tickmere::test {

namespace {
#ifdef _WIN32
// Windows keeps the environment in UTF-16; the tests speak UTF-8, so non-ASCII values survive.
std::wstring wide(const std::string& text) {
    // A path built from char8_t text is read as UTF-8, whatever the ANSI code page, so the path
    // does the conversion to UTF-16.
    const std::u8string u8(text.begin(), text.end());
    return std::filesystem::path(u8).wstring();
}
void set_env(const char* name, const std::string& value) {
    ::_wputenv_s(wide(name).c_str(), wide(value).c_str());
}
// The Windows runtime removes a variable when it is given an empty value.
void unset_env(const char* name) {
    ::_wputenv_s(wide(name).c_str(), L"");
}
std::optional<std::string> get_env(const char* name) {
    const wchar_t* value = ::_wgetenv(wide(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::u8string u8 = std::filesystem::path(value).u8string();
    return std::string(u8.begin(), u8.end());
}
#else
void set_env(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}
void unset_env(const char* name) {
    ::unsetenv(name);
}
std::optional<std::string> get_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}
#endif
}  // namespace

temp_folder::temp_folder() {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
            std::filesystem::temp_directory_path() /
            ("tickmere-test-" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1)));
        // False means the name already exists, so the next attempt takes a new counter number; a
        // folder left by another run is never adopted.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            break;
        }
    }
    if (path_.empty()) {
        throw std::runtime_error("cannot create a temp folder");
    }
    if (auto old = get_env("LOCALAPPDATA")) {
        had_old_ = true;
        old_value_ = *old;
    }
    const std::u8string folder = path_.u8string();
    set_env("LOCALAPPDATA", std::string(folder.begin(), folder.end()));
}

temp_folder::~temp_folder() {
    // The flag tells a variable that was unset from one that was set but empty, which old_value_
    // alone cannot.
    if (had_old_) {
        set_env("LOCALAPPDATA", old_value_);
    } else {
        unset_env("LOCALAPPDATA");
    }
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

// Only the pointer to the name is kept, so the name must outlive the object; a string literal
// does.
scoped_env::scoped_env(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (auto old = get_env(name)) {
        had_old_ = true;
        old_ = *old;
    }
    if (value) {
        set_env(name, *value);
    } else {
        unset_env(name);
    }
}

scoped_env::~scoped_env() {
    if (had_old_) {
        set_env(name_, old_);
    } else {
        unset_env(name_);
    }
}

std::optional<certificate> make_self_signed_certificate(const std::filesystem::path& folder) {
    certificate c{(folder / "cert.pem").string(), (folder / "key.pem").string()};
    // The -nodes option leaves the key unencrypted, so openssl asks for no passphrase.
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        c.key_file + "' -out '" + c.cert_file + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return c;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    // An empty file makes this insertion set failbit on out, but str() still gives "".
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
    // A bare file name has no parent, and there is then no folder to create.
    if (p.has_parent_path()) {
        std::filesystem::create_directories(p.parent_path());
    }
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(TICKMERE_FIXTURES) / name;
}

void run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (pthread_attr_setstacksize(&attr, stack_bytes) != 0) {
        throw std::runtime_error("cannot set the thread's stack size");
    }
    pthread_t thread;
    auto start = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The thread gets only the address of fn, which stays valid because the join below comes
    // before the return. The cast fits the void* parameter; start puts the const back.
    const int rc = pthread_create(&thread, &attr, start, const_cast<std::function<void()>*>(&fn));
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        throw std::runtime_error("cannot start a thread");
    }
    pthread_join(thread, nullptr);
}

}  // namespace tickmere::test
