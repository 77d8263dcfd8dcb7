#include "dashboard/charts/chart_windows.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QShortcut>
#include <QTableView>
#include <algorithm>

#include "core/app_paths.h"
#include "core/text_format.h"
#include "core/user_settings.h"
#include "dashboard/window/turns.h"
#include "database/history_series.h"
#include "engine/scan_engine.h"

namespace tickmere::dashboard {

QString symbol_in_row(const QTableView* view, int row) {
    const QAbstractItemModel* model = view->model();
    if (model == nullptr || row < 0 || row >= model->rowCount()) {
        return {};
    }
    for (int c = 0; c < model->columnCount(); ++c) {
        // The heading may carry a sort arrow after the name.
        if (model->headerData(c, Qt::Horizontal).toString().startsWith(QStringLiteral("Symbol"))) {
            return model->index(row, c).data().toString().trimmed();
        }
    }
    return {};
}

chart_windows::chart_windows(QWidget* owner, clock& clk, std::filesystem::path history_db,
                             week52_lookup week52, QObject* parent)
    : QObject(parent),
      owner_(owner),
      clock_(clk),
      history_db_(std::move(history_db)),
      week52_(std::move(week52)) {}

void chart_windows::take_scan(const scan_outcome& outcome) {
    session_.add_scan(outcome, clock_.now());
    // Each open chart draws its point, and paints, in turns of its own, one after the other, so
    // three charts do not add up to one long stall. A chart closed meanwhile is skipped.
    const bool idle = to_draw_.empty();
    for (auto& window : windows_) {
        if (!window) {
            continue;
        }
        if (const scan_row* row = outcome.all_market_rows.find(window->symbol().toStdString())) {
            window->set_listing(row->details.company, row->details.tags);
        }
        if (std::find(to_draw_.begin(), to_draw_.end(), window) == to_draw_.end()) {
            to_draw_.push_back(window);
        }
    }
    if (idle && !to_draw_.empty()) {
        turns::post(this, [this] { draw_next(); });
    }
}

void chart_windows::draw_next() {
    // One chart at a time: the next starts once the last pane of this one has painted.
    if (current_ && current_->drawing()) {
        return;
    }
    current_ = nullptr;
    while (!to_draw_.empty()) {
        QPointer<symbol_chart_window> window = to_draw_.front();
        to_draw_.pop_front();
        if (window) {
            window->take_scan();
            if (window->drawing()) {
                current_ = window;
                return;  // drawn() goes on
            }
            break;
        }
    }
    if (!to_draw_.empty()) {
        turns::post(this, [this] { draw_next(); });
    }
}

void chart_windows::show_listing(symbol_chart_window& window) const {
    if (!row_lookup_) {
        return;
    }
    if (const scan_row* row = row_lookup_(window.symbol().toStdString())) {
        window.set_listing(row->details.company, row->details.tags);
    }
}

void chart_windows::scan_failed() {
    session_.add_failed_scan(clock_.now());
}

symbol_chart_window* chart_windows::window_for(const QString& symbol) const {
    const QString upper =
        QString::fromStdString(text_format::upper(text_format::strip(symbol.toStdString())));
    // A chart of its own first: one that follows may show another symbol a moment later.
    symbol_chart_window* following = nullptr;
    for (const auto& window : windows_) {
        if (window && window->symbol() == upper) {
            if (!window->following()) {
                return window.data();
            }
            following = following != nullptr ? following : window.data();
        }
    }
    return following;
}

std::size_t chart_windows::open_windows() const {
    return static_cast<std::size_t>(
        std::count_if(windows_.begin(), windows_.end(), [](const auto& w) { return !w.isNull(); }));
}

chart_sources chart_windows::sources_for(const std::string& symbol) {
    chart_sources sources;
    sources.session = [this, symbol](chart_series::series& s) {
        return session_.extend(s, symbol, MONITOR_LIMIT);
    };
    sources.week52 = [this, symbol] { return week52_(symbol); };
    sources.history = [this, symbol](int days) {
        const std::optional<week52_range> range = week52_(symbol);
        return history_db::load_history_series(history_db_, symbol, days, clock_.now(),
                                               range ? range->high : 0.0);
    };
    // The database is read on the history thread; the clock and the 52-week map only here.
    sources.in_background = [this, symbol](QObject* chart, int days,
                                           std::function<void(history_read)> done) {
        const std::optional<week52_range> range = week52_(symbol);
        history_reads_.run(
            chart,
            [file = history_db_, symbol, days, now = clock_.now(),
             high = range ? range->high : 0.0](const cancel_token&) {
                return history_db::load_history_series(file, symbol, days, now, high);
            },
            std::move(done));
    };
    // Read when a chart opens or changes symbol, so a changed settings file counts from then.
    // Quietly: a refused value was named once, when the window read the file at start.
    const user_settings::settings values = user_settings::read(app_paths::settings_file()).values;
    sources.hours =
        session_time::parse_hours(values.chart_session_hours)
            .value_or(session_time::parse_hours(user_settings::DEFAULT_CHART_SESSION_HOURS)
                          .value_or(session_time::week_hours{}));
    sources.average_bars = values.chart_average_bars;
    return sources;
}

void chart_windows::selection_moved(const QString& symbol_text) {
    const std::string symbol = text_format::upper(text_format::strip(symbol_text.toStdString()));
    if (symbol.empty()) {
        return;
    }
    last_selected_ = symbol;
    for (const auto& window : windows_) {
        if (window && window->following() && window->symbol().toStdString() != symbol) {
            window->show_symbol(QString::fromStdString(symbol), sources_for(symbol));
            show_listing(*window);
        }
    }
}

void chart_windows::follow_table(QTableView* view, const symbol_lookup& symbol_at_row) {
    QItemSelectionModel* selection = view->selectionModel();
    if (selection == nullptr) {
        return;
    }
    // A rebuilt table has no current row for a moment: only a real row moves the charts.
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this, symbol_at_row](const QModelIndex& current) {
                if (current.isValid()) {
                    selection_moved(symbol_at_row(current.row()));
                }
            });
}

symbol_chart_window* chart_windows::open_chart(const QString& symbol_text) {
    const std::string symbol = text_format::upper(text_format::strip(symbol_text.toStdString()));
    if (symbol.empty()) {
        return nullptr;
    }
    // Ctrl+G and the menu raise the symbol's own chart; a following one showing it does not
    // count, as it moves on with the selection.
    symbol_chart_window* open = window_for(QString::fromStdString(symbol));
    if (open != nullptr && !open->following()) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    // A top-level window of its own (non-modal); the main window only owns it.
    auto* window =
        new symbol_chart_window(QString::fromStdString(symbol), sources_for(symbol), owner_);
    std::erase_if(windows_, [](const auto& w) { return w.isNull(); });
    windows_.emplace_back(window);
    show_listing(*window);
    // A chart done with its scan, or closed in the middle of it, lets the next one go.
    const auto go_on = [this] { turns::post(this, [this] { draw_next(); }); };
    connect(window, &symbol_chart_window::drawn, this, go_on);
    connect(window, &QObject::destroyed, this, go_on);
    // Turned on, it shows the selection at once rather than at the next move.
    connect(window, &symbol_chart_window::following_changed, this, [this, window](bool on) {
        if (on && !last_selected_.empty() && window->symbol().toStdString() != last_selected_) {
            window->show_symbol(QString::fromStdString(last_selected_),
                                sources_for(last_selected_));
            show_listing(*window);
        }
    });
    window->show();
    return window;
}

void chart_windows::attach_table(QTableView* view, const symbol_lookup& symbol_at_row) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view, symbol_at_row](const QPoint& pos) {
                const QModelIndex index = view->indexAt(pos);
                if (!index.isValid()) {
                    return;
                }
                const QString symbol = symbol_at_row(index.row());
                if (symbol.isEmpty()) {
                    return;
                }
                auto* menu = new QMenu(view);
                menu->setObjectName(QStringLiteral("chart_context_menu"));
                menu->setAttribute(Qt::WA_DeleteOnClose);
                // A "&" in the symbol is shown, not taken for a shortcut mark.
                QAction* chart = menu->addAction(
                    QStringLiteral("Chart ") + QString(symbol).replace(u'&', QStringLiteral("&&")));
                chart->setObjectName(QStringLiteral("chart_action"));
                connect(chart, &QAction::triggered, this, [this, symbol] { open_chart(symbol); });
                emit context_menu_opening(menu, symbol);
                // Not exec(): the menu must not hold the scan cycle's timers.
                menu->popup(view->viewport()->mapToGlobal(pos));
            });
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), view);
    key->setObjectName(QStringLiteral("chart_key"));
    key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, this, [this, view, symbol_at_row] {
        int row = -1;
        if (QItemSelectionModel* selection = view->selectionModel()) {
            const QModelIndexList rows = selection->selectedRows();
            row = rows.isEmpty() ? selection->currentIndex().row() : rows.front().row();
        }
        if (row >= 0) {
            open_chart(symbol_at_row(row));
        }
    });
}

}  // namespace tickmere::dashboard
