#pragma once
// The welcome screen: built inside the still hidden main window at start-up, it shows the
// product, two cards and a short initialisation list, and ends when the user enters the market
// or closes the window.
#include <QObject>
#include <QPointer>

class QEventLoop;
class QLabel;
class QLayout;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QShortcut;
class QVBoxLayout;
class QWidget;

namespace tickmere::dashboard {

inline constexpr int WELCOME_WIDTH = 820;
inline constexpr int WELCOME_HEIGHT = 680;
inline constexpr int WELCOME_LOGO_MAX_WIDTH = 390;
inline constexpr int WELCOME_DATABASE_READY_MS = 750;
inline constexpr int WELCOME_READY_MS = 1300;
inline constexpr int WELCOME_OPENING_MS = 350;

class welcome_screen : public QObject {
    Q_OBJECT
  public:
    enum class state { loading, database_ready, ready, opening, ended };

    // Builds the screen into app_root, shows it and starts the two loading timers.
    explicit welcome_screen(QMainWindow* app_root);
    // Removes every widget of the screen, hides the window and makes it resizable again.
    ~welcome_screen() override;
    welcome_screen(const welcome_screen&) = delete;
    welcome_screen& operator=(const welcome_screen&) = delete;

    // Serves the event loop until the screen ends; true when the user entered the market.
    bool wait();

    state current_state() const { return state_; }
    bool done() const { return done_; }
    bool result() const { return result_; }
    std::size_t record_count() const { return record_count_; }

    void mark_ready(QLabel* step_line, const QString& completed_text, int progress_value);
    void finish_loading();
    void start_scanner();
    void close_application();

  signals:
    void ended();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* make_card(const QString& title, const QString& value, const QString& detail,
                       const QString& accent);
    void build();
    // The parts of build(), top to bottom.
    QLayout* build_hero();
    QLayout* build_cards();
    QLayout* build_readiness();
    void add_start_button(QVBoxLayout* layout);
    void add_enter_keys();
    void finish(bool result);

    QMainWindow* root_;
    QPointer<QWidget> screen_;
    QLabel* database_step_ = nullptr;
    QLabel* scanner_step_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* button_ = nullptr;
    QShortcut* enter_ = nullptr;
    QShortcut* keypad_enter_ = nullptr;
    std::size_t record_count_ = 0;
    state state_ = state::loading;
    bool result_ = false;
    bool done_ = false;
};

// Runs the screen inside app_root and returns whether to start the scanner.
bool show_welcome_screen(QMainWindow* app_root);

}  // namespace tickmere::dashboard
