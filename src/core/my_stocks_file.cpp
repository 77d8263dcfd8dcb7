/*
 * Reads, cleans and saves a short list of symbols kept as a JSON array. Loading passes the file's
 * bytes to parse_my_stocks, which applies the depth check, the cleaning, the duplicate test and
 * the limit; a file with content that fails to read or parse is marked, which affects the next
 * save. Saving builds the whole text first and then hands it to atomic_file. Errors while reading,
 * parsing or writing come back as results, not exceptions.
 */
#include "core/my_stocks_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

#include "core/app_paths.h"
#include "core/atomic_file.h"
#include "core/console_log.h"
#include "core/json_depth.h"
#include "core/text_format.h"
#include "core/unreadable_files.h"

namespace tickmere::my_stocks {

namespace {

using json = nlohmann::ordered_json;

// A hand-edited file may hold numbers where symbols belong; they count by their text.
std::optional<std::string> element_text(const json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_integer() || value.is_number_unsigned()) {
        return value.dump();
    }
    if (value.is_number_float()) {
        return text_format::shortest(value.get<double>());
    }
    // Booleans, nulls, arrays and objects end here, and the caller skips them.
    return std::nullopt;
}

}  // namespace

std::string clean_symbol(std::string_view text) {
    return text_format::upper(text_format::strip(text));
}

std::vector<std::string> parse_my_stocks(std::string_view bytes) {
    bool unreadable = false;
    return parse_my_stocks(bytes, unreadable);
}

std::vector<std::string> parse_my_stocks(std::string_view bytes, bool& unreadable) {
    std::vector<std::string> out;
    unreadable = false;
    try {
        // Runs before the parse, so text nested too deep is refused before a document is built;
        // its exception takes the same path as a syntax error.
        json_depth::require_within(bytes);
        const json doc = json::parse(bytes.begin(), bytes.end());
        // Valid JSON of another shape leaves unreadable false, so load_my_stocks does not mark the
        // file.
        if (!doc.is_array()) {
            return out;
        }
        for (const json& element : doc) {
            const std::optional<std::string> text = element_text(element);
            if (!text) {
                continue;
            }
            std::string symbol = clean_symbol(*text);
            // Compares cleaned text, so [" pael ", 7, "PAEL"] gives PAEL and 7.
            if (symbol.empty() || std::find(out.begin(), out.end(), symbol) != out.end()) {
                continue;
            }
            out.push_back(std::move(symbol));
            // Tested after the push, so skipped elements do not count toward the limit.
            if (out.size() == MAX_MY_STOCKS) {
                break;
            }
        }
    } catch (const std::exception&) {
        out.clear();
        unreadable = true;
    }
    return out;
}

std::vector<std::string> load_my_stocks(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return {};
    }
    bool unreadable = false;
    std::vector<std::string> list;
    try {
        list = parse_my_stocks(atomic_file::read(path), unreadable);
    } catch (const std::exception&) {
        unreadable = true;
    }
    // An empty file has nothing to keep. file_size reports failure as a huge value, so ec must be
    // tested too, and after the call that sets it.
    if (unreadable && std::filesystem::file_size(path, ec) > 0 && !ec) {
        unreadable_files::mark(path);
    }
    return list;
}

std::string my_stocks_file_text(const std::vector<std::string>& list) {
    if (list.empty()) {
        return "[]";
    }
    const std::string_view eol = text_format::line_end;
    std::string out = "[";
    out += eol;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += "  ";
        // ASCII only; bytes that are not UTF-8 (never produced here) become U+FFFD.
        out += json(list[i]).dump(-1, ' ', true, json::error_handler_t::replace);
        if (i + 1 < list.size()) {
            out += ',';
        }
        out += eol;
    }
    out += ']';
    return out;
}

bool save_my_stocks(const std::filesystem::path& path, const std::vector<std::string>& list,
                    std::string* error) {
    try {
        const std::filesystem::path folder = path.parent_path();
        // A bare file name has an empty parent path, so there is no folder to create.
        if (!folder.empty()) {
            app_paths::ensure_folder(folder);
        }
        atomic_file::write(path, my_stocks_file_text(list));
        return true;
    } catch (const std::exception& e) {
        console_log::write(console_log::topic::my_stocks_save_error,
                           std::string("My Stocks save error: ") + e.what());
        if (error != nullptr) {
            *error = e.what();
        }
        return false;
    }
}

}  // namespace tickmere::my_stocks
