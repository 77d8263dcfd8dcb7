/*
 * Fills the counter bar and the hidden gems panel from the last scan. The constructor styles the
 * given widgets and creates one button for each entry of counter_buttons; after that the two
 * update methods rewrite the texts, and a click on a button sets that entry's filter on the market
 * table. The bar counts over all_market_rows while the panel lists gems from latest_rows, so their
 * numbers need not agree. Both update methods read last_scan_ on each call and keep no pointers to
 * rows afterwards.
 */
#include "dashboard/panels/intelligence_panels.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <algorithm>

#include "dashboard/table/market_table.h"
#include "dashboard/window/ui_style.h"
#include "engine/scan_engine.h"
#include "engine/scan_rules.h"
#include "scanner/breakout_52week.h"

namespace tickmere::dashboard {

namespace {

using ui_style::text_role;
using ui_style::ui_font;

using ui_style::q;
namespace palette = ui_style::palette;

// One button of the bar. Its place in counter_buttons is also its index in buttons_ and in the
// values of update_intelligence_bar, so a change of order has to be made there too.
struct counter_button {
    const char* name;
    const char* label;  // the text before the count
    const char* background;
    market_filter filter;
};

// In the bar's order, left to right.
constexpr std::array<counter_button, 4> counter_buttons = {{
    // Shows exactly the rows it counts, the whole market's Strong Watch and Watch rows.
    {"hidden_count_button", "\U0001F525 Hidden Gems: ", palette::gems_face,
     market_filter::hidden_gems},
    {"opportunity_count_button", "\u2B50 Top Opportunities: ", palette::opportunity_face,
     market_filter::top_opportunities},
    {"near_count_button", "\u26A1 Near Breakouts: ", palette::manual_face,
     market_filter::near_high},
    {"strong_count_button", "\U0001F4C8 Strong Watch: ", palette::add_face,
     market_filter::strong_watch},
}};

// A label with centred text on the pane's grey.
void style_label(QLabel* label, const QString& text, const QFont& font, const char* colour) {
    label->setText(text);
    label->setFont(font);
    ui_style::set_background(label, q(palette::pane_grey));
    ui_style::set_text_colour(label, q(colour));
    label->setAlignment(Qt::AlignCenter);
}

// Display-only: selectable and scrollable with the wheel, never typed into; no scroll bar.
void style_box(QTextEdit* box, int lines, bool fixed_height) {
    box->setFont(ui_font(text_role::body));
    QPalette p = box->palette();
    p.setColor(QPalette::Base, ui_style::colour(q(palette::white)));
    p.setColor(QPalette::Text, ui_style::colour(q(palette::black)));
    box->setPalette(p);
    box->setAcceptRichText(false);
    box->setLineWrapMode(QTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics fm(box->font());
    // Room for the text lines plus the frame and the document margin at top and bottom. With a
    // line spacing of 15, a frame of 1 and a margin of 4, seven lines need 105 + 2 + 8 = 115
    // pixels.
    const int height = lines * fm.lineSpacing() + 2 * box->frameWidth() +
                       2 * static_cast<int>(box->document()->documentMargin());
    // A fixed box keeps its height whatever the pane does; the other kind only sets a lower limit
    // and can grow with the space the layout gives it.
    if (fixed_height) {
        box->setFixedHeight(height);
    } else {
        box->setMinimumHeight(height);
    }
    box->setMinimumWidth(0);
    box->setReadOnly(true);
}

// Display-only boxes are rewritten whole.
void rewrite(QTextEdit* box, const std::string& text) {
    box->setReadOnly(false);
    box->clear();
    box->setPlainText(q(text));
    box->setReadOnly(true);
}

}  // namespace

// The tests are independent, so one row can raise several counters: a Strong Watch row near its
// high that has traded counts for all of them. An empty map gives zeros.
intelligence_counts count_intelligence(const row_map& all_market_rows) {
    intelligence_counts c;
    int traded = 0;
    for (const scan_row& row : all_market_rows) {
        if (row.signal == scan_rules::signal_kind::strong_watch) {
            ++c.strong;
        }
        if (scan_rules::is_watch_signal(row.signal)) {
            ++c.hidden;
        }
        if (breakout_52week::is_near_high(row.breakout)) {
            ++c.near_high;
        }
        if (clean_volume(row.volume) > 0) {
            ++traded;
        }
    }
    // Opportunities are not judged row by row: the count is the number of rows with a volume above
    // zero, capped at the limit. Below the limit it is the traded count itself, so three traded
    // rows never show more than 3.
    c.opportunities = std::min(static_cast<int>(TOP_OPPORTUNITIES_LIMIT), traded);
    return c;
}

// Returns pointers into latest_rows, best score first. They are valid only while that vector is
// neither changed nor destroyed, so use them at once and do not store them across scans.
std::vector<const scan_row*> hidden_gems(const std::vector<scan_row>& latest_rows) {
    std::vector<const scan_row*> gems;
    for (const scan_row& row : latest_rows) {
        if (row.signal == scan_rules::signal_kind::strong_watch) {
            gems.push_back(&row);
        }
    }
    for (const scan_row& row : latest_rows) {
        if (row.signal == scan_rules::signal_kind::watch) {
            gems.push_back(&row);
        }
    }
    // The stable sort keeps the order of the two passes above for equal scores, so Strong Watch
    // comes before Watch, and rows of the same signal stay in scan order. Watch 80, Strong Watch
    // 80 and Strong Watch 70 come out as Strong Watch 80, Watch 80, Strong Watch 70. With
    // std::sort the order of ties could vary.
    std::stable_sort(gems.begin(), gems.end(),
                     [](const scan_row* a, const scan_row* b) { return a->score > b->score; });
    return gems;
}

// The entry ends with the separator and a line break, so entries can simply be joined. It has six
// lines when nothing wraps, which leaves one line of the next entry visible in the seven-line list
// box.
std::string hidden_gem_entry(const scan_row& row) {
    std::string s;
    s += "\u2B50 " + row.symbol + " | Score " + std::to_string(row.score) + "\n";
    s += "Rank: " + row.rank_info + " | % Move: " + move_text(row) + "\n";
    s += "Vol : " + vol_change_text(row) + "\n";
    s += "52W : " + high_text(row) + " | " + distance_text(row) + " | " +
         std::string(breakout_52week::short_text(row.breakout)) + "\n";
    s += "Why : " + row.reason + "\n";
    s += std::string(ui_style::PANEL_SEPARATOR) + "\n";
    return s;
}

std::string best_opportunity_text(const scan_row& row) {
    std::string s;
    s += row.symbol + "\n\n";
    s += "Score  : " + std::to_string(row.score) + "\n";
    s += "Signal : " + std::string(scan_rules::signal_text(row.signal)) + "\n";
    s += "Rank   : " + row.rank_info + "\n";
    s += "Volume : " + vol_change_text(row) + "\n";
    // The price and change go through cell_text by column name, so the names must match the market
    // table's columns exactly.
    s += "Price  : " + cell_text(row, "Current") + "\n";
    s += "Change : " + cell_text(row, "Change %") + "\n";
    s += "% Move : " + move_text(row) + "\n";
    s += "52W High: " + high_text(row) + "\n";
    s += "Distance: " + distance_text(row) + "\n";
    s += "Breakout: " + std::string(breakout_52week::short_text(row.breakout)) + "\n\n";
    s += "Reason:\n";
    s += row.reason;
    return s;
}

// Only sets the look and the starting texts. The counters show 0 and the summary says it is
// waiting until the update methods are called.
intelligence_panels::intelligence_panels(const intelligence_widgets& widgets,
                                         const scan_outcome& last_scan, market_table& table,
                                         QLineEdit* search_entry, QObject* parent)
    : QObject(parent),
      w_(widgets),
      last_scan_(last_scan),
      table_(table),
      search_entry_(search_entry) {
    QGroupBox* bar = w_.intelligence_bar;
    bar->setTitle(q("\U0001F9E0 \"This software thinks like I do\""));
    bar->setFont(ui_font(text_role::control_strong));
    bar->setStyleSheet(QStringLiteral("QGroupBox::title { padding-right: 12px; }"));
    auto* layout = qobject_cast<QBoxLayout*>(bar->layout());
    // The cast also gives null when the bar has no layout yet, so a bar prepared with a box layout
    // keeps it and a bare one gets a horizontal one.
    if (layout == nullptr) {
        layout = new QHBoxLayout(bar);
    }
    // The frame's own 6/4 inner margins plus 5 pixels on each side of every button.
    layout->setContentsMargins(11, 4, 11, 4);
    // Two neighbouring buttons bring 5 pixels each, hence 10 between them; at the ends it is 6 of
    // the frame plus 5, hence 11.
    layout->setSpacing(10);
    for (std::size_t i = 0; i < counter_buttons.size(); ++i) {
        const counter_button& c = counter_buttons[i];
        auto* b = new QPushButton(q(c.label) + QStringLiteral("0"), bar);
        b->setObjectName(q(c.name));
        b->setFont(ui_font(text_role::body_strong));
        b->setStyleSheet(ui_style::button_style(
            q(c.background), QStringLiteral("2px outset %1").arg(q(palette::count_border)),
            u"3px 6px"));
        layout->addWidget(b, 1);
        // Copied so that the click handler holds the value itself and not a reference to a loop
        // variable.
        const market_filter filter = c.filter;
        connect(b, &QPushButton::clicked, this, [this, filter] { apply_quick_filter(filter); });
        buttons_[i] = b;
    }

    style_label(w_.hidden_title, q("\U0001F525 Hidden Gems Panel"),
                ui_font(text_role::panel_heading), palette::deep_red);
    w_.hidden_title->setContentsMargins(0, 3, 0, 3);
    style_label(w_.hidden_summary, QStringLiteral("Waiting for scanner..."),
                ui_font(text_role::body_strong), palette::black);
    // Lines wrap at 250 pixels; a box layout centres a widget narrower than its slot.
    w_.hidden_summary->setWordWrap(true);
    w_.hidden_summary->setMaximumWidth(250);
    w_.hidden_summary->setContentsMargins(0, 0, 0, 2);
    // The summary is two lines once gems are found; the pane below keeps its place.
    ui_style::reserve_height(w_.hidden_summary, QStringLiteral("0 Hidden Gems Found\nStrong: 0"));
    // The list stays at seven lines and is scrolled for more, while the best opportunity box below
    // starts at six lines and may grow.
    style_box(w_.hidden_list, 7, true);
    style_label(w_.best_title, q("\U0001F3C6 Today's Best Opportunity"),
                ui_font(text_role::panel_title), palette::deep_green);
    w_.best_title->setContentsMargins(0, 3, 0, 3);
    style_box(w_.best_box, 6, false);
}

void intelligence_panels::update_intelligence_bar() {
    const intelligence_counts c = count_intelligence(last_scan_.all_market_rows);
    // Same order as counter_buttons: the loop pairs label and number by index alone, so a swap
    // here would put a count under the wrong label.
    const std::array<int, 4> values = {c.hidden, c.opportunities, c.near_high, c.strong};
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setText(q(counter_buttons[i].label) + QString::number(values[i]));
    }
}

// The search text is cleared before the filter is set, so anything directly connected to the
// entry's text change has already run and the button's filter is applied last.
void intelligence_panels::apply_quick_filter(market_filter filter) {
    search_entry_->clear();
    table_.apply_filter(filter);
}

void intelligence_panels::update_hidden_gems_panel() {
    const std::vector<const scan_row*> gems = hidden_gems(last_scan_.latest_rows);
    // Returning here also guards gems.front() at the end, which needs at least one gem. All three
    // widgets are rewritten so that no text of an earlier scan remains.
    if (gems.empty()) {
        w_.hidden_summary->setText(QStringLiteral("No hidden gems detected yet."));
        rewrite(w_.hidden_list, "No Strong Watch or Watch stocks right now.");
        rewrite(w_.best_box, "Waiting for a high-score opportunity.");
        return;
    }
    const auto strong = std::count_if(gems.begin(), gems.end(), [](const scan_row* r) {
        return r->signal == scan_rules::signal_kind::strong_watch;
    });
    // hidden_gems returns only the two signals, so whatever is not Strong Watch is Watch: 5 gems
    // with 3 strong give "Strong: 3 | Watch: 2".
    const auto watch = static_cast<std::ptrdiff_t>(gems.size()) - strong;
    w_.hidden_summary->setText(
        QString::number(gems.size()) + QStringLiteral(" Hidden Gems Found\nStrong: ") +
        QString::number(strong) + QStringLiteral(" | Watch: ") + QString::number(watch));
    std::string list;
    // Only the list is cut to HIDDEN_GEMS_SHOWN; the summary above counts every gem.
    const std::size_t shown = std::min<std::size_t>(gems.size(), HIDDEN_GEMS_SHOWN);
    for (std::size_t i = 0; i < shown; ++i) {
        list += hidden_gem_entry(*gems[i]);
    }
    rewrite(w_.hidden_list, list);
    // The first gem has the highest score, so the best opportunity is the same stock that heads
    // the list.
    rewrite(w_.best_box, best_opportunity_text(*gems.front()));
}

}  // namespace tickmere::dashboard
