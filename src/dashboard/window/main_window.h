#pragma once
// The main window "root": menus, application-wide keys, the header with the logo, status line,
// buttons and filters, and the two-pane body. Every area is a named widget that the module
// filling it receives.
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/user_settings.h"
#include "core/version.h"
#include "engine/scan_row.h"
#include "engine/week52_highs.h"

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSplitter;
class QTextEdit;
class QVBoxLayout;

namespace tickmere {
class scan_engine;
}  // namespace tickmere

namespace tickmere::dashboard {

class alert_center;
class alerts_window;
class chart_windows;
class intelligence_panels;
class market_table;
class volume_profile_dialog;
class volume_profile_keeper;
class market_context_bar;
class momentum_panel;
struct momentum_widgets;
struct intelligence_widgets;
class my_stocks_monitor;
class notification_log;
class preferences_window;
class scan_cycle;
class sector_map_window;
class tickers;
class week52_tools;

inline const std::string MAIN_WINDOW_TITLE = std::string("Vantrell Tickmere v") + APP_VERSION;
inline constexpr int FALLBACK_WIDTH = 1400;
inline constexpr int FALLBACK_HEIGHT = 850;
// The left pane's width the panes keep while the side pane can still give way; below it the
// left pane narrows too, down to LEFT_PANE_SMALLEST_WIDTH, and the market table's columns
// other than Symbol and Current take less room.
inline constexpr int LEFT_PANE_MIN_WIDTH = 850;
inline constexpr int LEFT_PANE_SMALLEST_WIDTH = 600;
inline constexpr int RIGHT_PANE_DEFAULT_WIDTH = 280;
// The header's room My Stocks keeps beside the six buttons in one row; on a narrower window
// the buttons stand in two rows of three.
inline constexpr int MY_STOCKS_HEADER_ROOM = 560;
inline constexpr int HEADER_LOGO_MAX_WIDTH = 175;
// The room My Stocks keeps beside the search, filter, Sector and RVol boxes in one row (its
// controls then still show whole, its table narrows); on a narrower window the Sector and RVol
// boxes stand in a second row.
inline constexpr int MY_STOCKS_FILTER_ROOM = 300;

// Where the 1400 x 850 window stands when the platform does not maximise it: centred on the
// screen's free area, its left or top edge at the area's edge where the screen is smaller.
QPoint fallback_position(const QRect& screen_area);

// Where reset_default_layout puts the pane divider for a paned width.
int default_divider_position(int paned_width);

// The two panes' widths for panes pixels of room (the divider not counted): the side pane keeps
// the width chosen for it (right_chosen) while the left pane has LEFT_PANE_MIN_WIDTH, and gives
// way first, down to right_min; only then does the left pane narrow.
std::pair<int, int> pane_widths(int panes, int right_chosen, int right_min);

class main_window : public QMainWindow {
    Q_OBJECT
  public:
    // Only the bare window, named "root", with the application icon: start-up runs the welcome
    // screen inside it before build().
    main_window();
    ~main_window() override;

    // Creates the scan engine with the 52-week store loaded, then the menus, keys, header and
    // body, and wires every control. The window's close request asks before exiting from now on.
    void build(clock& clk);
    // The first calls: the ticker, the counters and the log are drawn, and the first scan starts.
    void start();

    // Asks "Are you sure…", and on Yes ends the application (end_application).
    void exit_application();
    // Ends the application whatever is open: scans stop, no pop-up opens any more, every box
    // and dialog still open is closed (which ends the wait of any that holds an event loop), and
    // the window goes, taking its charts, the scorecard and the update with it.
    void end_application();
    void reset_default_layout();
    // The View menu's "Breakout Pop-ups": applied at once and kept in the settings file.
    void set_breakout_popups(bool on);
    // Every user choice at once (the Preferences window's OK): applied and kept in the file.
    void apply_settings(const user_settings::settings& values);
    const user_settings::settings& settings() const { return settings_; }
    // Edit > Preferences... and View > Alerts: one window each, raised when already open.
    preferences_window* open_preferences();
    alerts_window* open_alerts();
    // Tools > Rebuild volume profile: one window, raised when already open.
    volume_profile_dialog* open_volume_profile_rebuild();
    // View > Sector Map: one window, raised when already open; a click on a tile narrows the
    // market table to that sector.
    sector_map_window* open_sector_map();

    // Read-only, for tests: the engine's memories, the last scan the widgets show, the highs.
    const scan_engine& engine() const { return *engine_; }
    const scan_outcome& last_scan() const { return last_scan_; }
    const week52_highs& highs() const { return highs_; }
    scan_cycle& cycle() { return *cycle_; }
    market_table& table() { return *table_; }
    dashboard::tickers& ticker() { return *tickers_; }
    week52_tools& week52() { return *week52_tools_; }
    volume_profile_keeper& volume_profile() { return *volume_profile_; }
    notification_log& log() { return *log_; }
    intelligence_panels& intelligence() { return *intelligence_; }
    momentum_panel& momentum() { return *momentum_; }
    my_stocks_monitor& my_stocks() { return *my_stocks_; }
    chart_windows& charts() { return *charts_; }
    alert_center& alerts() { return *alerts_; }

    QLabel* status_label() const { return status_label_; }
    QSplitter* paned() const { return paned_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void maximise();
    void build_menus();
    // The View and Help menus of build_menus().
    void add_view_menu(QMenuBar* bar);
    void add_help_menu(QMenuBar* bar);
    void build_keys();
    void build_header();
    void build_body();
    // The parts of build_header() and build_body(), in their order.
    void add_header_titles(QVBoxLayout* right);
    void add_status_row(QVBoxLayout* right);
    void add_filters(QVBoxLayout* right);
    void build_left_pane();
    void build_right_pane(momentum_widgets& momentum_parts, intelligence_widgets& gems);
    void join_panes();
    void build_market_table();
    void build_buttons();
    void wire_cycle();
    void wire_week52_tools();
    void wire_charts();
    void arrange_buttons();
    void arrange_filters();
    void fit_panes();
    void place_stale_mark();
    void wire_alerts();
    void apply_choices();

    bool built_ = false;
    bool ending_ = false;
    clock* clock_ = nullptr;
    // The 52-week highs the engine reads and the 52-week tools change; the last scan the widgets
    // show. Both outlive every widget and the engine, which hold references to them.
    week52_highs highs_;
    scan_outcome last_scan_;
    std::unique_ptr<scan_engine> engine_;
    QPixmap header_logo_image_;

    QLabel* header_logo_ = nullptr;
    QLabel* status_label_ = nullptr;
    QFrame* button_frame_ = nullptr;
    QLineEdit* search_entry_ = nullptr;
    QComboBox* filter_box_ = nullptr;
    QFrame* search_frame_ = nullptr;     // the search and the filter
    QFrame* narrowing_frame_ = nullptr;  // the Sector and RVol boxes
    QComboBox* sector_box_ = nullptr;
    QDoubleSpinBox* rvol_box_ = nullptr;
    QFrame* my_stocks_top_holder_ = nullptr;
    QSplitter* paned_ = nullptr;
    QFrame* left_frame_ = nullptr;
    QFrame* right_frame_ = nullptr;
    QLabel* watchlist_label_ = nullptr;
    QLabel* alert_label_ = nullptr;
    QGroupBox* intelligence_bar_ = nullptr;
    QFrame* table_frame_ = nullptr;
    QTextEdit* notification_box_ = nullptr;
    QLabel* stale_mark_ = nullptr;
    // Made by the build steps and wired to the 52-week tools once those exist.
    struct week52_controls {
        QAction* update_action = nullptr;
        QAction* reload_action = nullptr;
        QAction* manual_action = nullptr;
        QPushButton* update_button = nullptr;
        QPushButton* reload_button = nullptr;
        QPushButton* manual_button = nullptr;
        QFrame* progress_frame = nullptr;
        QProgressBar* progress_bar = nullptr;
        QPushButton* cancel_button = nullptr;
    } week52_controls_;
    QAction* popups_action_ = nullptr;
    std::vector<QPushButton*> buttons_;
    bool buttons_in_one_row_ = false;
    // The side pane's width as the user or the default layout last chose it.
    int right_chosen_ = RIGHT_PANE_DEFAULT_WIDTH;
    // Read once at start (a refused value is said once) and changed only through
    // apply_settings, which writes it back.
    user_settings::settings settings_;
    QPointer<preferences_window> preferences_;
    QPointer<alerts_window> alerts_window_;
    QPointer<volume_profile_dialog> profile_dialog_;
    QPointer<sector_map_window> sector_map_;

    scan_cycle* cycle_ = nullptr;
    market_table* table_ = nullptr;
    volume_profile_keeper* volume_profile_ = nullptr;
    market_context_bar* context_bar_ = nullptr;
    dashboard::tickers* tickers_ = nullptr;
    notification_log* log_ = nullptr;
    week52_tools* week52_tools_ = nullptr;
    intelligence_panels* intelligence_ = nullptr;
    momentum_panel* momentum_ = nullptr;
    my_stocks_monitor* my_stocks_ = nullptr;
    chart_windows* charts_ = nullptr;
    alert_center* alerts_ = nullptr;
};

}  // namespace tickmere::dashboard
