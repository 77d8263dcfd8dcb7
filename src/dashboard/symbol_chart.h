#pragma once
// One symbol's chart window: price with its stored 52-week high and low, volume bars and rank
// (1 at the top) in three panes over one time axis, with markers where the signal changed, a
// breakout happened or the symbol left the Top 100. "Today" draws the session's scans from
// memory; 3D to 30D the history database's snapshots.
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "dashboard/job_thread.h"
#include "engine/chart_series.h"

class QButtonGroup;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QDateTimeAxis;
class QValueAxis;
class QTimer;
class QChart;
class QChartView;

namespace tickmere::dashboard {

enum class chart_period { today, days_3, days_7, days_14, days_30 };

struct chart_period_choice {
    chart_period period;
    const char* label;
    const char* name;  // the button's object name
    int days;          // 0 for the session
};

inline constexpr std::array<chart_period_choice, 5> chart_periods = {{
    {chart_period::today, "Today", "period_today", 0},
    {chart_period::days_3, "3D", "period_3d", 3},
    {chart_period::days_7, "7D", "period_7d", 7},
    {chart_period::days_14, "14D", "period_14d", 14},
    {chart_period::days_30, "30D", "period_30d", 30},
}};

// The stored 52-week low and high of a symbol, when it has a record.
struct week52_range {
    double low = 0.0;
    double high = 0.0;
};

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
};

class symbol_chart_window : public QWidget {
    Q_OBJECT
  public:
    symbol_chart_window(const QString& symbol, chart_sources sources, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    chart_period period() const { return period_; }
    void set_period(chart_period p);

    // After a scan: on "Today", the points the session gained since the last draw are appended
    // to the drawn series; the chart is not rebuilt. A hidden or minimized window only notes
    // it, and catches up when shown again.
    void take_scan();
    // Scans taken while hidden or minimized and not drawn yet.
    bool behind() const { return behind_; }
    // A scan's points are still going into the panes: one pane per event-loop turn, each turn
    // after the previous pane has painted, so no single paint covers the whole window.
    bool drawing() const { return drawing_; }
    // A history period's series is being read.
    bool reading_history() const { return reading_history_; }

    // Everything drawn: price points (all segments), volume bars, rank points, markers.
    std::size_t price_points() const;
    std::size_t volume_bars() const;
    std::size_t rank_points() const;
    std::size_t markers() const;
    const chart_series::series& shown() const { return shown_; }

    // The hover text for the point nearest to a time ("" without points).
    QString hover_text_at(time_point t) const;
    QString hover_text() const;

    QImage render();
    bool save_png(const QString& path);

  signals:
    // The last pane of a scan's drawing has painted (or the drawing was finished at once).
    void drawn();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct pane {
        QChart* chart = nullptr;
        QChartView* view = nullptr;
        QDateTimeAxis* time_axis = nullptr;
        QValueAxis* value_axis = nullptr;
        std::vector<QLineSeries*> segments;
        double low = 0.0;
        double high = 0.0;
        bool any = false;
    };

    // New points of one line pane, one entry per segment; the first may continue the last one.
    struct line_chunk {
        bool new_segment = false;
        QList<QPointF> points;
    };
    struct pending_draw {
        std::vector<line_chunk> price;
        std::vector<line_chunk> rank;
        QList<QPointF> bars;
        std::array<QList<QPointF>, 3> marks;
    };

    pane make_pane(const char* name, const QString& title, bool show_time);
    void rebuild();
    void show_history(history_read read);
    void draw_from(std::size_t from);
    pending_draw collect(std::size_t from);
    void apply_pane(int index);
    void apply_line(pane& p, std::vector<line_chunk>& chunks, const QColor& colour, qreal width);
    void next_pane();
    void finish_drawing();
    // The shown series' first and last time in ms, widened to a minute; none when empty.
    std::optional<std::pair<qreal, qreal>> time_span() const;
    void update_time_axis(pane& p);
    QLineSeries* new_segment(pane& p, const QColor& colour, qreal width);
    void extend_value_range(pane& p, double v);
    void update_price_axes();
    void update_volume_axes();
    void update_rank_axes();
    void align_panes();
    void save_png_from_button();
    void catch_up();
    // The session's new points, spread over the panes' turns or all drawn at once.
    void draw_scans(bool spread);

    QString symbol_;
    chart_sources sources_;
    chart_period period_ = chart_period::today;
    chart_series::series shown_;
    std::size_t drawn_ = 0;  // points of shown_ already drawn
    bool behind_ = false;
    pending_draw pending_;
    int next_pane_ = 3;  // the pane the pending drawing gives its points to next (3: none)
    bool drawing_ = false;
    bool reading_history_ = false;
    int history_reads_ = 0;  // a read answered after a newer one was asked for is dropped
    QWidget* awaited_paint_ = nullptr;  // the viewport whose paint lets the next pane go
    QTimer* paint_fallback_ = nullptr;

    QButtonGroup* period_buttons_ = nullptr;
    QLabel* hover_label_ = nullptr;
    QLabel* note_label_ = nullptr;
    pane price_;
    pane volume_;
    pane rank_;
    QLineSeries* volume_bars_ = nullptr;
    QLineSeries* high_line_ = nullptr;
    QLineSeries* low_line_ = nullptr;
    std::array<QScatterSeries*, 3> marker_series_{};
};

}  // namespace tickmere::dashboard
