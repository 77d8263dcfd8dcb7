/*
 * Shows the scores of one recorded day as a summary line and a table. Opening the window fills the
 * day list and scores its current entry at once; the button and a pick from the list go through
 * the same compute. That reads the chosen day, then gives jobs_ a work function, which loads the
 * store and scores the recording without touching the widgets, and a result function, which fills
 * them. computed is emitted when the result has been shown, or immediately when there is no
 * recording.
 */
#include "dashboard/scorecard_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <vector>

#include "core/app_paths.h"
#include "core/path_text.h"
#include "core/text_format.h"
#include "recording/recording_file.h"
#include "scorecard/scorecard.h"

namespace tickmere::dashboard {

namespace {

// The bar's range: a share of 0.5 becomes step 500, and 0.1234 is cut to step 123.
constexpr int PROGRESS_STEPS = 1000;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

scorecard_window::scorecard_window(std::filesystem::path recordings, clock& clk, QWidget* parent)
    : QDialog(parent), recordings_(std::move(recordings)), clock_(clk) {
    setObjectName(QStringLiteral("scorecard_window"));
    setWindowTitle(q(SCORECARD_TITLE));
    // Closing destroys the window, so a pointer to it must not be kept past that; the next opening
    // builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1180, 720);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Day:"), this));
    day_box_ = new QComboBox(this);
    day_box_->setObjectName(QStringLiteral("scorecard_day_box"));
    day_box_->setMinimumContentsLength(22);
    top->addWidget(day_box_);
    compute_button_ = new QPushButton(QStringLiteral("Compute"), this);
    compute_button_->setObjectName(QStringLiteral("scorecard_compute_button"));
    top->addWidget(compute_button_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("scorecard_progress"));
    progress_->setRange(0, PROGRESS_STEPS);
    progress_->setValue(0);
    top->addWidget(progress_, 1);
    layout->addLayout(top);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("scorecard_summary"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("scorecard_table"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    // Thirty lines of figures: compact rows keep most of them in view.
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    const auto heads = scorecard::headings();
    table_->setColumnCount(static_cast<int>(heads.size()));
    QStringList labels;
    for (const auto& h : heads) {
        labels << q(h);
    }
    table_->setHorizontalHeaderLabels(labels);
    layout->addWidget(table_, 1);

    connect(compute_button_, &QPushButton::clicked, this, &scorecard_window::compute);
    // activated comes only from a choice by the user, also when the same day is picked again, so
    // filling the list does not start a computation.
    connect(day_box_, &QComboBox::activated, this, [this](int) { compute(); });
    // Must come before compute, which reads the current entry: the first item added to an empty
    // box becomes current.
    fill_days();
    compute();
}

void scorecard_window::fill_days() {
    const std::string today = text_format::date(to_local(clock_.now()));
    for (const auto& day : recording::recorded_days(recordings_)) {
        // The bare day is stored as the item's data, because compute builds the file name from it;
        // the "Today so far" wording stays in the visible text.
        day_box_->addItem(q(day == today ? "Today so far (" + day + ")" : day), q(day));
    }
}

void scorecard_window::compute() {
    jobs_.cancel_all();
    table_->setRowCount(0);
    progress_->setValue(0);
    if (day_box_->count() == 0) {
        computing_ = false;
        summary_->setText(QStringLiteral("No recordings yet: every scan from now on is recorded."));
        emit computed();
        return;
    }
    // Read from the box here, before the job starts; the job works on its own copies of the day
    // and the path.
    const std::string day = day_box_->currentData().toString().toStdString();
    const std::filesystem::path file = recordings_ / (day + recording::FILE_EXTENSION);
    summary_->setText(q("Scoring " + day + "..."));
    computing_ = true;

    struct scored {
        std::string text;
        std::vector<std::vector<std::string>> rows;
    };
    jobs_.run(
        this,
        [this, file, day](const cancel_token& token) {
            // Starts at -1 so that even step 0 is posted. After that only a changed step is:
            // shares 0.5001 and 0.5004 both give 500 and cause one post, which keeps the event
            // queue short.
            int shown = -1;
            const auto progress = [&](double share) {
                const int step = static_cast<int>(share * PROGRESS_STEPS);
                if (step != shown) {
                    shown = step;
                    jobs_.post_back(token, [this, step] { progress_->setValue(step); });
                }
                return !token.cancelled();
            };
            // Stays empty if scoring ends with scorecard::cancelled; for any other standard
            // exception its text becomes the error message.
            scored out;
            try {
                // Receives the path of the store that was loaded; left empty, the summary says
                // "none found".
                std::filesystem::path used;
                const auto store = scorecard::load_store(std::nullopt, file, &used);
                const scorecard::result r = scorecard::score({file}, store, progress);
                out.rows = scorecard::cells(r);
                out.text = day + ": " + std::to_string(r.pages) + " pages scored; 52-week store: " +
                           (used.empty() ? std::string("none found") : path_text::utf8(used)) +
                           ". Price changes after each event, against every Top 100 symbol at "
                           "the same moments.";
            } catch (const scorecard::cancelled&) {
            } catch (const std::exception& e) {
                out.text = e.what();
            }
            return out;
        },
        [this](job_outcome<scored> outcome) {
            computing_ = false;
            // A job without a value counts as an empty result: the summary and table end up blank,
            // and computed is still emitted.
            const scored done = outcome.value ? std::move(*outcome.value) : scored{};
            progress_->setValue(PROGRESS_STEPS);
            summary_->setText(q(done.text));
            // The rows must exist before setItem, which cannot place an item outside the table's
            // current size. The table takes ownership of each item.
            table_->setRowCount(static_cast<int>(done.rows.size()));
            for (int r = 0; r < static_cast<int>(done.rows.size()); ++r) {
                for (int c = 0; c < static_cast<int>(done.rows[r].size()); ++c) {
                    auto* item = new QTableWidgetItem(q(done.rows[r][c]));
                    // From the third column on, cells are right-aligned so their figures line up;
                    // the first two keep the default alignment.
                    if (c >= 2) {
                        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    }
                    table_->setItem(r, c, item);
                }
            }
            table_->resizeColumnsToContents();
            emit computed();
        });
}

// The search covers root's children at any depth and finds an earlier window because each is
// created with root as its parent. root must not be null.
scorecard_window* show_scorecard_window(QWidget* root, clock& clk) {
    if (auto* open = root->findChild<scorecard_window*>()) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* w = new scorecard_window(app_paths::recordings_folder(), clk, root);
    w->show();
    return w;
}

}  // namespace tickmere::dashboard
