/*
 * Appends one scan's rows to the CSV file of the day. save_market_snapshot builds the whole batch
 * in one string, with row_fields giving each row's values and append_line quoting and joining
 * them, and then hands it over in a single append. Before that, whole_lines_size finds where the
 * last complete line of an existing file ends, so that a half-written record can be cut off first.
 * The column line is written only for a file that is new or has been cut down to nothing.
 */
#include "database/logger.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/app_paths.h"
#include "core/append_file.h"
#include "core/text_format.h"
#include "engine/scan_rules.h"
#include "scanner/breakout_52week.h"

namespace tickmere::logger {

namespace {

// The size of file up to and including its last line end (0 when it has none). A writer killed
// mid-append leaves part of a record; appending after it would glue the next record to it.
std::uintmax_t whole_lines_size(const std::filesystem::path& file, std::uintmax_t size) {
    std::FILE* f = append_file::open(file, "rb");
    if (f == nullptr) {
        return size;  // the append reports what is wrong with the file
    }
    // The file is read backwards in blocks, since the last line end is normally near its end. For
    // 10,000 bytes the blocks start at 5904, 1808 and 0.
    char buf[4096];
    std::uintmax_t end = size;
    std::uintmax_t result = 0;
    while (end > 0) {
        const std::uintmax_t start = end > sizeof buf ? end - sizeof buf : 0;
        const auto n = static_cast<std::size_t>(end - start);
        if (std::fseek(f, static_cast<long>(start), SEEK_SET) != 0 ||
            std::fread(buf, 1, n, f) != n) {
            // After a failed seek or read the full size is returned, so the caller cuts nothing on
            // a guess.
            result = size;
            break;
        }
        std::size_t i = n;
        while (i > 0 && buf[i - 1] != '\n') {
            --i;
        }
        if (i > 0) {
            // i is one past the line end, which therefore counts as kept: found at buf[95] of the
            // block starting at 5904, it gives 6000.
            result = start + i;
            break;
        }
        end = start;
    }
    std::fclose(f);
    return result;
}

void append_line(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        out += csv_field(fields[i]);
    }
    out += text_format::line_end;
}

}  // namespace

std::vector<std::string> row_fields(const std::string& time, const scan_row& r) {
    using text_format::shortest;
    // The values are positional: the column line takes its names from scan_row_columns after
    // "Time", so a field added or moved here needs the same change there.
    return {time,
            std::to_string(r.rank),
            r.symbol,
            shortest(r.current),
            shortest(r.change_percent),
            move_text(r),
            shortest(r.percent_move),
            volume_text(r),
            vol_change_text(r),
            status_text(r),
            high_text(r),
            distance_text(r),
            shortest(distance_value(r)),
            std::string(breakout_52week::short_text(r.breakout)),
            std::string(breakout_52week::full_text(r.breakout)),
            r.volume_surge ? "True" : "False",
            std::to_string(r.score),
            scan_rules::signal_text(r.signal),
            r.reason,
            r.rank_info};
}

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    return out + "\"";
}

void save_market_snapshot(const std::vector<scan_row>& rows, time_point now) {
    if (rows.empty()) {
        return;
    }
    auto folder = app_paths::log_folder();
    app_paths::ensure_folder(folder);
    // The file name and the row times come from this one conversion, so a scan near midnight can't
    // get the date of one day and the time of another.
    auto local = to_local(now);
    auto file = folder / (text_format::date(local) + ".csv");
    auto time = text_format::time_24h(local);

    std::string text;
    std::error_code ec;
    bool creating = !std::filesystem::exists(file, ec);
    std::uintmax_t old_size = creating ? 0 : std::filesystem::file_size(file, ec);
    if (!creating && !ec && old_size > 0) {
        const std::uintmax_t whole = whole_lines_size(file, old_size);
        if (whole < old_size) {
            // A failed cut is kept apart from ec: old_size then stays the uncut size and is still
            // passed to the append.
            std::error_code cut;
            std::filesystem::resize_file(file, whole, cut);
            if (!cut) {
                old_size = whole;
                // Nothing whole left, not even the column line: write the file anew.
                creating = whole == 0;
            }
        }
    }
    if (creating) {
        std::vector<std::string> header{"Time"};
        header.insert(header.end(), scan_row_columns.begin(), scan_row_columns.end());
        append_line(text, header);
    }
    for (const auto& row : rows) {
        append_line(text, row_fields(time, row));
    }

    append_file::append(file, text, creating, ec ? std::nullopt : std::optional(old_size));
}

}  // namespace tickmere::logger
