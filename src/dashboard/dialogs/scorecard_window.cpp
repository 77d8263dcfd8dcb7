/*
 * Scores a chosen range of recorded days on a job thread and shows the result as a summary line,
 * two tables and a chart. fill_days() stores in each entry of the day box the days it stands for;
 * compute() turns them into file paths and starts score_range() on the thread, which hands back a
 * scorecard_shown for show_result() to draw. running_ holds the token of the current job and
 * decides whether the window counts as computing. Widgets are touched on the window's thread only,
 * so the job posts its progress back.
 */
#include "dashboard/dialogs/scorecard_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <string>

#include "core/app_paths.h"
#include "core/path_text.h"
#include "core/text_format.h"
#include "dashboard/charts/edge_chart.h"
#include "dashboard/dialogs/message_boxes.h"
#include "recording/recording_file.h"
#include "scorecard/scorecard.h"

namespace tickmere::dashboard {

// What a finished computation hands the window.
struct scorecard_shown {
    std::string text;
    // Empty when the scoring failed; text then holds the failure's message and the tables stay
    // cleared.
    std::optional<scorecard::result> result;
};

namespace {

// The bar counts in thousandths, so it still moves during a long range.
constexpr int PROGRESS_STEPS = 1000;
constexpr int SHORT_RANGE = 5;
constexpr int LONG_RANGE = 20;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The range scored, with the summary line the window shows; a failure's message in its place.
// Throws scorecard::cancelled when progress says stop.
scorecard_shown score_range(const std::vector<std::filesystem::path>& files,
                            const std::string& label, const std::string& today,
                            const scorecard::progress_function& progress) {
    scorecard_shown out;
    try {
        std::filesystem::path used;
        // Needs at least one file, as front() on an empty list is undefined; compute() returns
        // early when there is nothing to choose.
        const auto store = scorecard::load_store(std::nullopt, files.front(), &used);
        scorecard::result r = scorecard::score(files, store, progress);
        // The summary grows piece by piece, for example "Last 5 sessions: 900 pages scored over 5
        // days"; the day count is left out for a single day.
        std::string text = label + ": " + std::to_string(r.pages) + " pages scored";
        if (r.days > 1) {
            text += " over " + std::to_string(r.days) + " days";
        }
        for (const auto& d : r.per_day) {
            if (d.day == today && d.pages > 0) {
                // Today is not over: its close is its latest page.
                text += "; today so far, up to " + text_format::time_24h(to_local(d.last_page));
            }
        }
        text += ". Each page judged by the 52-week store recorded with it";
        if (!used.empty()) {
            text += " (or else " + path_text::utf8(used) + ")";
        }
        text +=
            "; price changes after each event against every Top 100 symbol at the same "
            "moments.";
        for (const auto& n : r.notes) {
            text += "\n" + n;
        }
        out.text = text;
        // Moved only now, because the text above is still read out of r.
        out.result = std::move(r);
    } catch (const scorecard::cancelled&) {
        // Handlers are tried in order, so this one stands first: a stop leaves the function as an
        // exception and does not become a message in the window.
        throw;
    } catch (const std::exception& e) {
        out.text = e.what();
    }
    return out;
}

// Only the columns are set up here. Rows come from fill_table(), and compute() can drop them with
// setRowCount(0) while the headings stay.
QTableWidget* make_table(QWidget* parent, const char* name, const std::vector<std::string>& heads,
                         int row_height) {
    auto* table = new QTableWidget(parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(row_height);
    table->setColumnCount(static_cast<int>(heads.size()));
    QStringList labels;
    for (const auto& h : heads) {
        labels << q(h);
    }
    table->setHorizontalHeaderLabels(labels);
    return table;
}

// Replaces the table's rows. The first text_columns columns keep the default left alignment and
// the rest are set right as figures: with 2, columns 0 and 1 are text. The column count is not
// changed, so a row must not be longer than the headings given to make_table().
void fill_table(QTableWidget* table, const std::vector<std::vector<std::string>>& rows,
                int text_columns) {
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            auto* item = new QTableWidgetItem(q(row[static_cast<std::size_t>(c)]));
            if (c >= text_columns) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            // The table takes ownership of the item.
            table->setItem(r, c, item);
        }
    }
    // Comes after the filling, since the widths are measured from the cells.
    table->resizeColumnsToContents();
}

// Pairs with day_cells() by position: three fixed columns, one for each event name, then two more.
// A column added to one must be added at the same place in the other.
std::vector<std::string> day_headings() {
    std::vector<std::string> heads = {"Day", "Pages", "Runs"};
    for (const auto name : scorecard::event_names) {
        heads.emplace_back(name);
    }
    heads.emplace_back("Skipped");
    heads.emplace_back("52-week store");
    return heads;
}

std::vector<std::vector<std::string>> day_cells(const scorecard::result& r) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& d : r.per_day) {
        std::vector<std::string> row = {d.day, std::to_string(d.pages), std::to_string(d.runs)};
        // Relies on event_counts being in the order of scorecard::event_names, which gave the
        // headings.
        for (int n : d.event_counts) {
            row.push_back(std::to_string(n));
        }
        row.push_back(std::to_string(d.skipped));
        row.emplace_back(d.own_store ? "its own" : "current");
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

scorecard_window::scorecard_window(std::filesystem::path recordings, clock& clk, QWidget* parent)
    : QDialog(parent), recordings_(std::move(recordings)), clock_(clk) {
    setObjectName(QStringLiteral("scorecard_window"));
    setWindowTitle(q(SCORECARD_TITLE));
    setAttribute(Qt::WA_DeleteOnClose);
    // Sixteen columns of figures, the edge last: as wide as the screen allows, up to all of them.
    const QRect screen_area = parent != nullptr && parent->screen() != nullptr
                                  ? parent->screen()->availableGeometry()
                                  : QRect(0, 0, 1400, 850);
    // Leaves a margin on small screens: a free area of 1366 by 728 gives a window of 1342 by 688,
    // while one of 1920 by 1040 gives the full 1370 by 800.
    resize(std::min(1370, screen_area.width() - 24), std::min(800, screen_area.height() - 40));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(build_controls());

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("scorecard_summary"));
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::PlainText);
    layout->addWidget(summary_);

    // Thirty lines of figures: compact rows keep most of them in view.
    const int row_height = fontMetrics().height() + 6;
    table_ = make_table(this, "scorecard_table", scorecard::headings(), row_height);
    layout->addWidget(table_, 3);

    auto* bottom = new QHBoxLayout;
    days_table_ = make_table(this, "scorecard_days_table", day_headings(), row_height);
    bottom->addWidget(days_table_, 3);
    chart_ = new edge_chart(this);
    chart_->setMinimumHeight(220);
    bottom->addWidget(chart_, 2);
    layout->addLayout(bottom, 1);

    connect(compute_button_, &QPushButton::clicked, this, &scorecard_window::compute);
    connect(cancel_button_, &QPushButton::clicked, this, &scorecard_window::cancel);
    // activated fires for the user's own choice, even of the same entry again, and not when
    // fill_days() adds entries, so filling the box starts no job.
    connect(day_box_, &QComboBox::activated, this, [this](int) { compute(); });
    fill_days();
    // Last, because it clears and writes to the widgets made above and reads the entry fill_days()
    // put first.
    compute();
}

// The returned layout has no parent until the constructor adds it. The day box, the buttons and
// the bar must exist before the constructor connects them and calls compute().
QHBoxLayout* scorecard_window::build_controls() {
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Days:"), this));
    day_box_ = new QComboBox(this);
    day_box_->setObjectName(QStringLiteral("scorecard_day_box"));
    day_box_->setMinimumContentsLength(22);
    top->addWidget(day_box_);
    compute_button_ = new QPushButton(QStringLiteral("Compute"), this);
    compute_button_->setObjectName(QStringLiteral("scorecard_compute_button"));
    top->addWidget(compute_button_);
    cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_button_->setObjectName(QStringLiteral("scorecard_cancel_button"));
    // Enabled by compute() for the length of a job, and disabled again by cancel() or
    // show_result().
    cancel_button_->setEnabled(false);
    top->addWidget(cancel_button_);
    auto* help = new QPushButton(QStringLiteral("How it is measured"), this);
    help->setObjectName(QStringLiteral("scorecard_help_button"));
    top->addWidget(help);
    connect(help, &QPushButton::clicked, this, [this] {
        message_boxes::information(this, QStringLiteral("How the scorecard is measured"),
                                   q(scorecard::definitions()));
    });
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("scorecard_progress"));
    progress_->setRange(0, PROGRESS_STEPS);
    progress_->setValue(0);
    top->addWidget(progress_, 1);
    return top;
}

// The scoring thread goes first (it is the last member): a job running is cancelled and joined
// there, and nothing it posts is delivered after.
scorecard_window::~scorecard_window() = default;

// Relies on recorded_days() listing the newest day first. With eight days recorded, today among
// them, the box gets today, "Last 5 sessions", "Last 20 sessions" holding all eight, and then the
// seven earlier days. It runs once, in the constructor, so a day first recorded later is not
// listed in an open window.
void scorecard_window::fill_days() {
    const std::string today = text_format::date(to_local(clock_.now()));
    const auto days = recording::recorded_days(recordings_);
    const auto item = [this](const std::string& label, const std::vector<std::string>& chosen) {
        // Oldest first, so the per-day counts read down the calendar.
        QStringList list;
        for (const auto& d : chosen) {
            list.prepend(q(d));
        }
        day_box_->addItem(q(label), list);
    };
    std::size_t i = 0;
    // Without a recording of today there is no such entry, and the first one, which the
    // constructor scores, is a range or the only day.
    if (!days.empty() && days.front() == today) {
        item("Today so far (" + today + ")", {today});
    }
    // With a single day both ranges would only repeat that day's own entry.
    if (days.size() > 1) {
        for (const int n : {SHORT_RANGE, LONG_RANGE}) {
            // The end is capped at the number of days, so the iterator cannot run past the list
            // when fewer than n are recorded.
            item("Last " + std::to_string(n) + " sessions",
                 {days.begin(), days.begin() + std::min<std::ptrdiff_t>(
                                                   n, static_cast<std::ptrdiff_t>(days.size()))});
        }
    }
    for (; i < days.size(); ++i) {
        if (days[i] != today) {
            item(days[i], {days[i]});
        }
    }
}

// The token is dropped at once, without waiting for the job to stop, so computing() is false from
// here on. As the dropped job's result is not shown, computed() is sent here to tell listeners the
// run is over.
void scorecard_window::cancel() {
    if (running_) {
        running_->cancel();
        running_.reset();
        cancel_button_->setEnabled(false);
        summary_->setText(QStringLiteral("Cancelled."));
        emit computed();
    }
}

void scorecard_window::compute() {
    // A new choice replaces the job still running; no computed() is sent for the old one, only for
    // the run that follows.
    if (running_) {
        running_->cancel();
        running_.reset();
    }
    table_->setRowCount(0);
    days_table_->setRowCount(0);
    chart_->clear();
    progress_->setValue(0);
    if (day_box_->count() == 0) {
        summary_->setText(QStringLiteral("No recordings yet: every scan from now on is recorded."));
        emit computed();
        return;
    }
    // The list fill_days() attached to the entry, oldest day first, which is also the order of the
    // files.
    const QStringList days = day_box_->currentData().toStringList();
    std::vector<std::filesystem::path> files;
    files.reserve(static_cast<std::size_t>(days.size()));
    for (const QString& d : days) {
        files.push_back(recordings_ / (d.toStdString() + recording::FILE_EXTENSION));
    }
    const std::string label = day_box_->currentText().toStdString();
    // Read again for each run, so a window left open overnight compares the recorded days with the
    // current date.
    const std::string today = text_format::date(to_local(clock_.now()));
    summary_->setText(q("Scoring " + label + "..."));
    cancel_button_->setEnabled(true);

    // The job owns copies of what it needs; its progress and result come back to the window's
    // thread only while it is the one running.
    running_ = scoring_.run(
        this,
        [this, files, label, today](const cancel_token& token) {
            // Starts at a step that cannot occur, so the first report is posted even when it is 0.
            // After that only a changed step is posted: shares of 0.0012 and 0.0018 both give step
            // 1 and cost one post.
            int shown = -1;
            const auto progress = [&](double share) {
                const int step = static_cast<int>(share * PROGRESS_STEPS);
                if (step != shown) {
                    shown = step;
                    scoring_.post_back(token, [this, step] { progress_->setValue(step); });
                }
                // False tells the scoring to stop, which it does by throwing scorecard::cancelled.
                return !token.cancelled();
            };
            return score_range(files, label, today, progress);
        },
        [this](job_outcome<scorecard_shown> outcome) {
            // Cleared before show_result() sends computed(), so a listener finds computing() false
            // and may start another run.
            running_.reset();
            // No value means the job ended in an exception. It is thrown again here only to read
            // its message, which then goes the same way as a normal summary.
            if (!outcome.value) {
                outcome.value.emplace();
                try {
                    std::rethrow_exception(outcome.failure);
                } catch (const std::exception& e) {
                    outcome.value->text = e.what();
                } catch (...) {
                    outcome.value->text = "The scorecard failed";
                }
            }
            show_result(*outcome.value);
        });
}

// Used for success and failure alike: the bar is filled either way, and without a result only the
// text changes.
void scorecard_window::show_result(const scorecard_shown& shown) {
    cancel_button_->setEnabled(false);
    progress_->setValue(PROGRESS_STEPS);
    summary_->setText(q(shown.text));
    if (shown.result) {
        // The main table has two leading text columns, the day table one.
        fill_table(table_, scorecard::cells(*shown.result), 2);
        fill_table(days_table_, day_cells(*shown.result), 1);
        chart_->show_result(*shown.result);
    }
    emit computed();
}

scorecard_window* show_scorecard_window(QWidget* root, clock& clk) {
    // Searches root's children by type, so root must not be null. A window already open keeps its
    // range and figures, and nothing is computed again.
    if (auto* open = root->findChild<scorecard_window*>()) {
        open->raise();
        open->activateWindow();
        return open;
    }
    // root owns the window, and closing deletes it, so a later call builds a new one with a fresh
    // list of days.
    auto* w = new scorecard_window(app_paths::recordings_folder(), clk, root);
    w->show();
    return w;
}

}  // namespace tickmere::dashboard
