/*
 * Turns a finished scorecard result into text for the console, the CSV and the window, and guards
 * the path the CSV would go to. Figures take one path: cells() makes the text of every row,
 * calling edge_of() for the last two columns, and both console_table() and csv_text() lay out
 * headings() over those rows. The two can therefore differ in layout but not in a figure. The
 * headings and the cells must keep the same number and order of columns.
 */
#include "scorecard/scorecard.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/path_text.h"
#include "core/text_format.h"
#include "database/logger.h"

namespace tickmere::scorecard {

namespace {

namespace fs = std::filesystem;

// The value is in percent already, so nothing is multiplied here: 1.5 means one and a half
// percent.
std::string percent(double v) {
    return text_format::signed_fixed2(v) + "%";
}

}  // namespace

// Both fields are set together or not at all. A side with a count of 0 holds zeros that were never
// measured, and subtracting them would give a believable but meaningless edge. With 60% rises
// after the events and 45% in the baseline, rises is 15.
edge edge_of(const line& l) {
    edge e;
    if (l.events.count > 0 && l.baseline.count > 0) {
        e.rises = l.events.rise_share - l.baseline.rise_share;
        e.median = l.events.median - l.baseline.median;
    }
    return e;
}

// The minutes, the rank of 10 and the store rules are written out by hand, so a change to
// HORIZON_MINUTES or TOP_ENTRY_RANK needs a change here too. Inside the raw string a closing
// bracket directly followed by a double quote would end the text.
std::string definitions() {
    return R"(Pages. Every market-watch page a scan recorded, in order. The scan engine runs over them as the application did, afresh at the start of each run (each start of the application).

Events come from every listed row of the full market, not only the Top 100, and are a change between two consecutive pages of one run: nothing counts on a run's first page.
- Strong Watch: the signal becomes Strong Watch.
- Watch: the signal becomes Watch, a fall from Strong Watch to Watch included.
- Volume Surge: the row's volume surge comes on.
- NEW BREAKOUT: every breakout a scan reports, those past the pop-up's 8 lines ("and N more") included: the cap limits what the pop-up shows, not what is counted.
- NEAR 52W HIGH: the symbol comes within 1% below its 52-week high.
- Top 10 entry: the symbol ranks 1 to 10 and was ranked lower, or not listed, on the page before.
A symbol that was not listed on the page before and returns (NEW) had no state there, so its return counts as becoming whatever it is.

After. 5, 15, 30 and 60 minutes: the first later page of the same run at or after that time on which the symbol is listed. A horizon never reaches into another run (a restart) or another day. Day close: the symbol's last listed page of the day, in whichever run of that day, so a symbol missing from the day's last page closed at its last listing. An event with no such page counts but has no figure there.

Figures. A change is (later price - event price) / event price, in percent. Rises: the share of changes above zero; an unchanged price is not a rise. Median: the middle change; of an even count, the mean of the two middle ones. Mean, Best and Worst: the average, the highest and the lowest change.

Top 100 baseline. Once for every page with at least one event of that kind, every symbol in that page's Top 100 is measured from that page at the same horizons.

Edge. Rises minus the baseline's Rises (percentage points, "pts"), and Median minus the baseline's Median.

52-week store. Each page is judged by the store recorded with it (recordings from this version on). A day recorded before that is judged by the current store, and a note says so.

Today. Today's recording is scored so far: the figures end at its last page, whose time is shown, and its Day close is that page.)";
}

std::string day_lines(const result& r) {
    std::string out;
    for (const day_summary& d : r.per_day) {
        out += d.day + ": " + std::to_string(d.pages) + " pages, " + std::to_string(d.runs) +
               (d.runs == 1 ? " run" : " runs");
        for (std::size_t k = 0; k < event_names.size(); ++k) {
            // The first count is set off from the runs by a semicolon and the others by commas, as
            // in "2 runs; Strong Watch 3, Watch 5". The name is copied into a string because a
            // string_view cannot be joined to a literal with +.
            out += (k == 0 ? "; " : ", ") + std::string(event_names[k]) + " " +
                   std::to_string(d.event_counts[k]);
        }
        if (d.skipped > 0) {
            out += "; " + std::to_string(d.skipped) + " skipped";
        }
        out += "\n";
    }
    for (const std::string& n : r.notes) {
        out += n + "\n";
    }
    return out;
}

// Three tests run in turn: the same file as an input, a recording's extension, and a recording's
// first bytes. The first that matches gives the message.
std::string refuse_output(const fs::path& out, const std::vector<fs::path>& inputs) {
    std::error_code ec;
    const fs::path out_path = fs::weakly_canonical(out, ec);
    for (const auto& in : inputs) {
        std::error_code same_ec;
        std::error_code in_ec;
        const fs::path in_path = fs::weakly_canonical(in, in_ec);
        // equivalent() asks the file system, so links to one file match whatever their names. It
        // gives no match when it fails, for instance when neither path exists, and the resolved
        // paths are compared for that case.
        if (fs::equivalent(out, in, same_ec) ||
            (!ec && !in_ec && !out_path.empty() && out_path == in_path)) {
            return path_text::utf8(out) +
                   " is one of the recordings being scored; the CSV is not written";
        }
    }
    if (out.extension() == recording::FILE_EXTENSION) {
        return path_text::utf8(out) + " is named as a recording; the CSV is not written";
    }
    // A file that is missing, or shorter than the header start, fails the open or the read and so
    // does not count as a recording. Binary mode keeps the bytes as they are on disk.
    std::ifstream probe(out, std::ios::binary);
    std::string start(recording::HEADER_START.size(), '\0');
    if (probe && probe.read(start.data(), static_cast<std::streamsize>(start.size())) &&
        start == recording::HEADER_START) {
        return path_text::utf8(out) + " is a recording; the CSV is not written over it";
    }
    return {};
}

// Two names, six event figures, the same six for the baseline and two edges: 16 columns, in the
// order cells() fills them.
std::vector<std::string> headings() {
    return {"Event",         "After",         "Count",          "Rises",
            "Median",        "Mean",          "Best",           "Worst",
            "Top 100 Count", "Top 100 Rises", "Top 100 Median", "Top 100 Mean",
            "Top 100 Best",  "Top 100 Worst", "Edge Rises",     "Edge Median"};
}

std::vector<std::vector<std::string>> cells(const result& r) {
    std::vector<std::vector<std::string>> out;
    const auto add = [](std::vector<std::string>& row, const figures& f) {
        row.push_back(std::to_string(f.count));
        if (f.count == 0) {
            // Five dashes stand for the share, median, mean, best and worst, so the later columns
            // keep their places and no zero is shown as if it had been measured.
            row.insert(row.end(), 5, "--");
            return;
        }
        row.push_back(text_format::fixed2(f.rise_share) + "%");
        for (double v : {f.median, f.mean, f.best, f.worst}) {
            row.push_back(percent(v));
        }
    };
    for (const line& l : r.lines) {
        // The names are looked up by the enum's numeric value, so event_names must stay in the
        // order of event_kind.
        std::vector<std::string> row{std::string(event_names[static_cast<std::size_t>(l.kind)]),
                                     std::string(horizon_names[l.horizon])};
        add(row, l.events);
        add(row, l.baseline);
        const edge e = edge_of(l);
        // The difference of two percentages is in percentage points, hence "pts" here and a
        // percent sign for the median.
        row.push_back(e.rises ? text_format::signed_fixed2(*e.rises) + " pts" : "--");
        row.push_back(e.median ? percent(*e.median) : "--");
        out.push_back(std::move(row));
    }
    return out;
}

std::string console_table(const result& r) {
    const auto head = headings();
    const auto body = cells(r);
    std::vector<std::size_t> width(head.size());
    for (std::size_t c = 0; c < head.size(); ++c) {
        // Widths count code points, not bytes, so a character of several bytes in UTF-8 takes one
        // column.
        width[c] = text_format::code_points(head[c]);
        for (const auto& row : body) {
            width[c] = std::max(width[c], text_format::code_points(row[c]));
        }
    }
    std::ostringstream out;
    const auto print = [&](const std::vector<std::string>& row) {
        std::string text;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The width is the largest in its column, heading included, so this unsigned
            // subtraction cannot wrap below zero.
            const std::string pad(width[c] - text_format::code_points(row[c]), ' ');
            // Names read from the left, figures line up on the right.
            text += c < 2 ? row[c] + pad : pad + row[c];
            text += c + 1 < row.size() ? "  " : "";
        }
        out << text << "\n";
    };
    print(head);
    for (const auto& row : body) {
        print(row);
    }
    return out.str();
}

// The fields hold the same text as the console's, percent signs, "pts" and "--" included; each
// passes through csv_field() before it is joined.
std::string csv_text(const result& r) {
    std::string out;
    const auto put = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            out += (c ? "," : "") + logger::csv_field(row[c]);
        }
        out += text_format::line_end;
    };
    put(headings());
    for (const auto& row : cells(r)) {
        put(row);
    }
    return out;
}

}  // namespace tickmere::scorecard
