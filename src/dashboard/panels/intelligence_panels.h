#pragma once
// The intelligence bar (four counters that double as quick filters), the Hidden Gems list and
// Today's Best Opportunity: summaries of the last successful scan that point at symbols worth a
// look. They only read the last scan's rows; the filters themselves are the market table's.
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scan_row.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace tickmere {}

namespace tickmere::dashboard {

class market_table;
enum class market_filter : std::uint8_t;

inline constexpr int HIDDEN_GEMS_SHOWN = 8;

// The four counts of the bar, over every symbol of the last scan.
struct intelligence_counts {
    int hidden = 0;         // "Strong Watch" or "Watch"
    int opportunities = 0;  // rows with traded volume, at most 10
    int near_high = 0;      // breakout status "NEAR"
    int strong = 0;         // "Strong Watch"
};
intelligence_counts count_intelligence(const row_map& all_market_rows);

// The Top rows whose signal is "Strong Watch", then those with "Watch", each group in rank order,
// then stably sorted by score, highest first.
std::vector<const scan_row*> hidden_gems(const std::vector<scan_row>& latest_rows);

// The six lines of one gem in the list, each ending with a line break.
std::string hidden_gem_entry(const scan_row& row);
// The best-opportunity box's text for one gem (no line break after the reason).
std::string best_opportunity_text(const scan_row& row);

// The widgets the panels fill; the main window places them, tests may build them on plain parents.
struct intelligence_widgets {
    QGroupBox* intelligence_bar = nullptr;  // the four buttons are created inside it
    QLabel* hidden_title = nullptr;
    QLabel* hidden_summary = nullptr;
    QTextEdit* hidden_list = nullptr;
    QLabel* best_title = nullptr;
    QTextEdit* best_box = nullptr;
};

class intelligence_panels : public QObject {
    Q_OBJECT
  public:
    // Gives every widget its look and initial text and creates the counter buttons, each of which
    // applies its filter on click. search_entry is the market table's search field.
    intelligence_panels(const intelligence_widgets& widgets, const scan_outcome& last_scan,
                        market_table& table, QLineEdit* search_entry, QObject* parent = nullptr);

    // Recounts over all symbols and rewrites the four button texts.
    void update_intelligence_bar();
    // Empties the search, chooses the filter and redisplays the market table.
    void apply_quick_filter(market_filter filter);
    // Rebuilds the summary, the gems list and the best-opportunity box from the Top rows.
    void update_hidden_gems_panel();

    QPushButton* hidden_count_button() const { return buttons_[0]; }
    QPushButton* opportunity_count_button() const { return buttons_[1]; }
    QPushButton* near_count_button() const { return buttons_[2]; }
    QPushButton* strong_count_button() const { return buttons_[3]; }

  private:
    intelligence_widgets w_;
    const scan_outcome& last_scan_;
    market_table& table_;
    QLineEdit* search_entry_;
    std::array<QPushButton*, 4> buttons_{};
};

}  // namespace tickmere::dashboard
