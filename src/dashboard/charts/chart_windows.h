#pragma once
// The symbol charts of the window: the session's series fed from every scan's outcome, at most
// one chart window per symbol, and the context menu ("Chart {SYMBOL}") and Ctrl+G that open
// them from a table.
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "dashboard/charts/symbol_chart.h"
#include "dashboard/scan/job_thread.h"
#include "engine/chart_series.h"
#include "engine/scan_row.h"

class QMenu;
class QTableView;
class QWidget;

namespace tickmere::dashboard {

// The text of the row's "Symbol" column, found by its heading; "" when there is none.
QString symbol_in_row(const QTableView* view, int row);

class chart_windows : public QObject {
    Q_OBJECT
  public:
    using week52_lookup = std::function<std::optional<week52_range>(const std::string& symbol)>;
    using symbol_lookup = std::function<QString(int row)>;
    // The symbol's row in the last scan, or none.
    using row_lookup = std::function<const scan_row*(const std::string& symbol)>;

    chart_windows(QWidget* owner, clock& clk, std::filesystem::path history_db,
                  week52_lookup week52, QObject* parent = nullptr);

    // The scan cycle's consumer: every listed symbol's sample, then each open chart's new point.
    void take_scan(const scan_outcome& outcome);
    // A failed scan leaves a gap in every series.
    void scan_failed();

    // Raises the symbol's window, or opens it on "Today".
    symbol_chart_window* open_chart(const QString& symbol);
    symbol_chart_window* window_for(const QString& symbol) const;
    std::size_t open_windows() const;
    // Open charts that have not drawn the last scan yet.
    bool drawing() const { return !to_draw_.empty() || (current_ && current_->drawing()); }

    // Where a chart opened or moved between scans finds its symbol's name and tags.
    void set_row_lookup(row_lookup lookup) { row_lookup_ = std::move(lookup); }

    // The context menu on a row and Ctrl+G on the selected row of the view.
    void attach_table(QTableView* view, const symbol_lookup& symbol_at_row);
    // Charts set to "Follow selection" show the symbol of the view's current row whenever it
    // moves (clicks and arrow keys). Called again after the view gets a new model.
    void follow_table(QTableView* view, const symbol_lookup& symbol_at_row);
    // The symbol a following chart should show now; "" is ignored.
    void selection_moved(const QString& symbol);

    const chart_series::session_store& session() const { return session_; }

  signals:
    // A row's context menu is about to open: others may add their entries for the symbol.
    void context_menu_opening(QMenu* menu, const QString& symbol);

  private:
    void draw_next();
    // The window's name and tags from the last scan, through the row lookup.
    void show_listing(symbol_chart_window& window) const;
    chart_sources sources_for(const std::string& symbol);

    QWidget* owner_;
    clock& clock_;
    std::filesystem::path history_db_;
    week52_lookup week52_;
    row_lookup row_lookup_;
    chart_series::session_store session_;
    // Every open chart; a symbol may have one of its own and be shown by a following one too.
    std::vector<QPointer<symbol_chart_window>> windows_;
    std::deque<QPointer<symbol_chart_window>> to_draw_;
    QPointer<symbol_chart_window> current_;
    std::string last_selected_;  // the symbol the tables' current row last moved to  // the chart
                                 // whose panes are taking the scan
    // The charts' history reads, one after another; last, so it is joined first.
    job_thread history_reads_{job_thread::at_exit::cancel};
};

}  // namespace tickmere::dashboard
