/*
 * Fills a text box with the momentum leaders of the picked period, under a title that names the
 * period. The constructor lays out and styles the widgets it is given and connects the drop-down,
 * but starts no query itself. A refresh reads the period on the window's thread and hands a job
 * its own copies of the inputs; the job queries the history and builds the whole text, and
 * show_answer() puts the text or the failure into the box. pending_ holds the cancel token of the
 * latest refresh until its answer arrives.
 */
#include "dashboard/momentum_panel.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>

#include <charconv>
#include <exception>
#include <utility>

#include "core/text_format.h"
#include "dashboard/ui_style.h"

namespace tickmere::dashboard {

namespace {

using ui_style::text_role;
using ui_style::ui_font;

using ui_style::q;
namespace palette = ui_style::palette;

// Exactly one decimal, correctly rounded from the exact double (2.46 -> 2.5, 0.04 -> 0.0).
std::string one_decimal(double v) {
    // Room for a sign, 61 digits, the point and one decimal. to_chars writes no terminating zero,
    // so the string is built from the range that ends at r.ptr.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

}  // namespace

int momentum_days_for(std::string_view period_text) {
    if (period_text == "3 Days") {
        return 3;
    }
    if (period_text == "2 Weeks") {
        return 14;
    }
    if (period_text == "1 Month") {
        return 30;
    }
    // "7 Days" has no branch of its own: it ends here together with unknown and empty texts.
    return 7;
}

std::string momentum_entry(int i, const std::string& period_label,
                           const history_db::momentum_item& item) {
    std::string s;
    s += std::to_string(i) + ". " + item.symbol + " | Score " + std::to_string(item.score) + "\n";
    // For the label "7D" and a volume ratio of 2.46 this line starts with "   7D: " and ends with
    // "Vol x2.5".
    s += "   " + period_label + ": " + text_format::signed_percent(item.price_gain) + " | Vol x" +
         one_decimal(item.volume_ratio) + "\n";
    s += "   Rank: " + item.rank_info + " | Price " + text_format::shortest(item.last_price) + "\n";
    s += std::string(ui_style::PANEL_SEPARATOR) + "\n";
    return s;
}

std::string momentum_empty_text(int days) {
    return "No " + std::to_string(days) +
           "-day history yet.\nKeep the software running. History is saved every 5 minutes.";
}

std::string momentum_failure_text(const std::string& error) {
    return "Momentum history not ready.\n" + error;
}

momentum_panel::momentum_panel(const momentum_widgets& widgets, const clock& clk,
                               std::filesystem::path db_file, QObject* parent)
    : QObject(parent), w_(widgets), clock_(clk), db_file_(std::move(db_file)) {
    ui_style::set_background(w_.momentum_header, q(palette::pane_grey));
    // A widget can have only one layout, so a header that already has one is left as its owner
    // arranged it. Adding the title and the drop-down to the row also makes the header their
    // parent.
    if (w_.momentum_header->layout() == nullptr) {
        auto* row = new QHBoxLayout(w_.momentum_header);
        row->setContentsMargins(8, 7, 8, 3);
        row->addWidget(w_.weekly_title);
        row->addStretch(1);
        row->addWidget(w_.momentum_period_box);
    }

    w_.weekly_title->setText(q("\U0001F4C8 Momentum"));
    w_.weekly_title->setFont(ui_font(text_role::panel_title));
    ui_style::set_background(w_.weekly_title, q(palette::pane_grey));
    ui_style::set_text_colour(w_.weekly_title, q(palette::brand_blue));

    QComboBox* box = w_.momentum_period_box;
    box->setEditable(false);
    // Entries already in the box would otherwise stay ahead of the periods.
    box->clear();
    for (std::string_view period : momentum_periods) {
        box->addItem(q(period));
    }
    // In a box that cannot be edited this selects the entry with the same text. activated()
    // reports only the user's picks, so setting the start value refreshes nothing.
    box->setCurrentText(q(DEFAULT_MOMENTUM_PERIOD));
    box->setMinimumContentsLength(9);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A pick refreshes the panel, also when the same period is picked again.
    connect(box, &QComboBox::activated, this, [this](int) { update_weekly_momentum_panel(); });

    // Display-only from the start: selectable and wheel-scrollable, never typed into.
    QTextEdit* text = w_.weekly_box;
    text->setFont(ui_font(text_role::body));
    QPalette p = text->palette();
    p.setColor(QPalette::Base, ui_style::colour(q(palette::white)));
    p.setColor(QPalette::Text, ui_style::colour(q(palette::black)));
    text->setPalette(p);
    text->setAcceptRichText(false);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics fm(text->font());
    // Seven text lines plus the frame and the document margin, each on both sides. With a line
    // spacing of 16, a frame of 1 and a margin of 4 pixels that is 112 + 2 + 8 = 122.
    text->setFixedHeight(7 * fm.lineSpacing() + 2 * text->frameWidth() +
                         2 * static_cast<int>(text->document()->documentMargin()));
    text->setMinimumWidth(0);
    text->clear();
    text->setReadOnly(true);
}

int momentum_panel::get_selected_momentum_days() const {
    return momentum_days_for(w_.momentum_period_box->currentText().toStdString());
}

void momentum_panel::update_weekly_momentum_panel() {
    const int days = get_selected_momentum_days();
    // The title follows the pick at once, in the same turn as before the query left this
    // thread, so the window lays out its new width with the rest of the scan's step.
    w_.weekly_title->setText(q("\U0001F4C8 ") + w_.momentum_period_box->currentText() +
                             QStringLiteral(" Momentum"));
    // The old token must be used before the assignment below replaces it; otherwise the earlier
    // job could no longer be cancelled from here.
    if (pending_) {
        pending_->cancel();
    }
    // The path, the days and the current time are captured by value, so the job touches neither
    // the widgets nor the clock. It ignores its token, so a query that has begun is not cut short
    // by a cancel.
    pending_ = query_.run(
        this,
        [file = db_file_, days, now = clock_.now()](const cancel_token&) {
            const auto items = history_db::get_momentum(file, days, MOMENTUM_LIMIT, now);
            if (items.empty()) {
                return momentum_empty_text(days);
            }
            // The entries carry the length in days and not the drop-down's text: "2 Weeks" becomes
            // "14D".
            const std::string label = std::to_string(days) + "D";
            std::string text;
            for (std::size_t i = 0; i < items.size(); ++i) {
                text += momentum_entry(static_cast<int>(i) + 1, label, items[i]);
            }
            return text;
        },
        [this](job_outcome<std::string> answer) { show_answer(std::move(answer)); });
}

void momentum_panel::show_answer(job_outcome<std::string> answer) {
    // This job is finished, so the next refresh has nothing left to cancel.
    pending_.reset();
    std::string text;
    if (answer.value) {
        text = std::move(*answer.value);
    } else {
        try {
            // Without a value the outcome must carry an exception, because rethrowing a null one
            // is not allowed. Rethrowing is the way to get at the message; a type not derived from
            // std::exception has none and gets a fixed text.
            std::rethrow_exception(answer.failure);
        } catch (const std::exception& e) {
            text = momentum_failure_text(e.what());
        } catch (...) {
            text = momentum_failure_text("unknown error");
        }
    }
    // Replaces the whole text. As plain text, an error message with angle brackets is shown
    // literally and not read as markup.
    w_.weekly_box->setPlainText(q(text));
}

}  // namespace tickmere::dashboard
