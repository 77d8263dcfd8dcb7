#pragma once
// One symbol's chart window: candles (or a line) of one to sixty minutes with the day's VWAP
// and a moving average, the bars' traded volume and the rank (1 at the top) in three panes over
// one time axis, with markers where the signal changed, a breakout happened or the symbol left
// the Top 100. "Today" draws the session's scans from memory on the clock; 3D to 30D the history
// database's snapshots on trading time (closed hours, nights and weekends left out).
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/user_settings.h"
#include "dashboard/chart_picture.h"
#include "dashboard/job_thread.h"
#include "engine/chart_axis.h"
#include "engine/chart_bars.h"
#include "engine/chart_series.h"
#include "engine/session_time.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QTimer;

namespace tickmere::dashboard {

class chart_canvas;

enum class chart_period { today, days_3, days_7, days_14, days_30 };

struct chart_period_choice {
    chart_period period;
    const char* label;
    const char* name;  // the button's object name
    int days;          // 0 for the session
    int bar_minutes;   // the bars it opens with
};

inline constexpr std::array<chart_period_choice, 5> chart_periods = {{
    {chart_period::today, "Today", "period_today", 0, 5},
    {chart_period::days_3, "3D", "period_3d", 3, 15},
    {chart_period::days_7, "7D", "period_7d", 7, 15},
    {chart_period::days_14, "14D", "period_14d", 14, 60},
    {chart_period::days_30, "30D", "period_30d", 30, 60},
}};

inline constexpr std::array<int, 4> chart_bar_minutes = {1, 5, 15, 60};

using history_read = job_outcome<chart_series::series>;

struct chart_sources {
    // Appends to the series given what the session (fed by the scans) gained for the symbol
    // since it was read: all of it for an empty series. False, with the series untouched, when
    // it is no longer a start of the symbol's series: it is then read anew.
    std::function<bool(chart_series::series&)> session;
    // The history database's series over the last days (throws on a database failure).
    std::function<chart_series::series(int days)> history;
    // When set, a history period is read through it instead, off the window's thread; done
    // comes later on the window's thread, unless chart is gone by then.
    std::function<void(QObject* chart, int days, std::function<void(history_read)> done)>
        in_background;
    std::function<std::optional<week52_range>()> week52;
    // The trading hours 3D to 30D are drawn on, and the moving average's length in bars.
    session_time::week_hours hours =
        session_time::parse_hours(user_settings::DEFAULT_CHART_SESSION_HOURS)
            .value_or(session_time::week_hours{});
    int average_bars = user_settings::DEFAULT_CHART_AVERAGE_BARS;
};

class symbol_chart_window : public QWidget {
    Q_OBJECT
  public:
    symbol_chart_window(const QString& symbol, chart_sources sources, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    // Shows another symbol in this window (a chart that follows the tables' selection). The
    // listing below is cleared until it is set for the new symbol.
    void show_symbol(const QString& symbol, chart_sources sources);
    // The company name and status tags the last scan gave for the symbol: the name goes into
    // the window's title and beside the symbol, the tags into a badge with their meanings as its
    // tool tip. Shown as plain text whatever they hold.
    void set_listing(const std::string& company, const std::vector<std::string>& tags);
    bool following() const;
    void set_following(bool on);

    chart_period period() const { return period_; }
    void set_period(chart_period p);
    int bar_minutes() const { return picture_.bar_minutes; }
    void set_bar_minutes(int minutes);
    void set_candles(bool on);
    void set_overlays(bool vwap, bool average);

    // After a scan: on "Today", the readings the session gained since the last draw go into
    // the bars; nothing is built again. A hidden or minimized window only notes it, and
    // catches up when shown again.
    void take_scan();
    // Scans taken while hidden or minimized and not drawn yet.
    bool behind() const { return behind_; }
    // A scan's bars are waiting for their paint.
    bool drawing() const { return drawing_; }
    // How often the bars were built from the start (a period, a bar size, a symbol, a reset).
    int rebuilds() const { return rebuilds_; }
    // A history period's series is being read.
    bool reading_history() const { return reading_history_; }

    const chart_series::series& shown() const { return shown_; }
    const chart_picture& picture() const { return picture_; }
    std::size_t markers() const { return picture_.marks.size(); }

    // The readout for the bar nearest to a time ("" without bars).
    QString hover_text_at(time_point t) const;
    QString hover_text() const;
    // The readout and the crosshair on a bar, as the mouse sets them; none clears both.
    void hover_bar(std::optional<std::size_t> bar);
    std::optional<std::size_t> hovered_bar() const { return hovered_; }

    QImage render();
    bool save_png(const QString& path);

  signals:
    // The scan's bars have painted (or the drawing was finished at once).
    void drawn();
    // The user turned "Follow selection" on or off.
    void following_changed(bool on);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void build_heading(QHBoxLayout* bar);
    void build_period_controls(QHBoxLayout* bar);
    void build_overlay_controls(QHBoxLayout* bar);
    void build_lower_lines(QVBoxLayout* layout);
    void rebuild();
    void load_history(int days);
    void show_history(history_read read);
    void add_bars_from(std::size_t from);
    void refresh_picture();
    void finish_drawing();
    void save_png_from_button();
    void catch_up();
    void draw_scans(bool spread);
    void set_title();

    QString symbol_;
    chart_sources sources_;
    chart_period period_ = chart_period::today;
    chart_series::series shown_;
    chart_bars::builder builder_{5};
    chart_picture picture_;
    std::vector<time_point> session_times_;  // the shown readings' times, for the session map
    std::optional<std::size_t> hovered_;
    int rebuilds_ = 0;
    bool reading_history_ = false;
    int history_reads_ = 0;  // a read answered after a newer one was asked for is dropped
    bool behind_ = false;
    bool drawing_ = false;
    QTimer* paint_fallback_ = nullptr;

    QLabel* title_ = nullptr;
    QString company_;
    QLabel* tag_badge_ = nullptr;
    QLabel* company_label_ = nullptr;
    QButtonGroup* period_buttons_ = nullptr;
    QComboBox* interval_box_ = nullptr;
    QAbstractButton* line_button_ = nullptr;
    QAbstractButton* vwap_button_ = nullptr;
    QAbstractButton* average_button_ = nullptr;
    QAbstractButton* follow_button_ = nullptr;
    QLabel* hover_label_ = nullptr;
    QLabel* note_label_ = nullptr;
    chart_canvas* canvas_ = nullptr;
};

}  // namespace tickmere::dashboard
