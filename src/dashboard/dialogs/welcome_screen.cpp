/*
 * Fills the main window with a start page and blocks in a local event loop until the user enters
 * or closes. The constructor reads the record count, builds the page and starts two timers, which
 * tick off the steps and finally enable the button. Entering goes through start_scanner() and a
 * short delay, closing goes straight through; both meet in finish(), which stores the result and
 * emits ended() to release wait(). The state and the done flag keep late timers and repeated input
 * from reopening a screen that has moved on.
 */
#include "dashboard/dialogs/welcome_screen.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "dashboard/dialogs/about_dialogs.h"
#include "dashboard/window/resources.h"
#include "dashboard/window/ui_style.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {

namespace {

using ui_style::q;
using ui_style::symbol_font;
using ui_style::text_role;
using ui_style::ui_font;
namespace palette = ui_style::palette;

const QString PAGE_BACKGROUND = q(palette::page_blue);
// Pixels for a card's wrapped text. A card's share of the window is (820 - 2*28) / 2 = 382; less
// margins of 2*6 and 2*16 about 338 remain, so 210 fits.
constexpr int CARD_DETAIL_WRAP = 210;

// The label has no parent yet; the layout it is added to hands it to the widget that owns that
// layout.
QLabel* label(const QString& text, const QFont& font, const QString& colour) {
    auto* l = new QLabel(text);
    l->setFont(font);
    ui_style::set_text_colour(l, colour);
    return l;
}

// Takes UTF-8 text. The circle is followed by the same two spaces as the tick in mark_ready(), so
// the line keeps its form when the step completes.
QString pending_line(const char* text) {
    return QString::fromUtf8("\u25CB  ") + QString::fromUtf8(text);
}

}  // namespace

welcome_screen::welcome_screen(QMainWindow* app_root) : root_(app_root) {
    root_->setWindowTitle(QStringLiteral("Vantrell Technologies"));
    root_->setFixedSize(WELCOME_WIDTH, WELCOME_HEIGHT);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size();
        // Centres on the full screen size: 1366 x 768 gives (273, 44). On 800 x 600 both offsets
        // would be negative, and max() holds them at 0 so that the title bar stays reachable.
        root_->move(std::max(0, (s.width() - WELCOME_WIDTH) / 2),
                    std::max(0, (s.height() - WELCOME_HEIGHT) / 2));
    }
    // Read before build(), because the database card prints this number; the first timer's text
    // uses it again.
    record_count_ = breakout_52week::load_cache().size();
    build();
    root_->installEventFilter(this);
    root_->show();
    root_->raise();
    root_->activateWindow();
    root_->setFocus(Qt::ActiveWindowFocusReason);

    // With this as context object, a timer still pending when the screen is destroyed does not
    // fire into it.
    QTimer::singleShot(WELCOME_DATABASE_READY_MS, this, [this] {
        if (state_ == state::loading) {
            state_ = state::database_ready;
        }
        mark_ready(database_step_,
                   QString::fromUtf8("Databases loaded \u2014 ") + QString::number(record_count_) +
                       QStringLiteral(" 52W records"),
                   70);
    });
    QTimer::singleShot(WELCOME_READY_MS, this, [this] { finish_loading(); });
}

// The filter goes first, so that later close requests reach the window normally. The shortcuts are
// children of the window, not of the page, and need their own delete. The page may already have
// been deleted by the window; the QPointer is then null and the delete does nothing. The window
// must outlive this object.
welcome_screen::~welcome_screen() {
    root_->removeEventFilter(this);
    delete enter_;
    delete keypad_enter_;
    delete screen_.data();
    root_->hide();
    // setFixedSize() had set both limits, so both must be lifted.
    root_->setMinimumSize(0, 0);
    root_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void welcome_screen::build() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("welcome_screen"));
    ui_style::set_background(page, PAGE_BACKGROUND);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addLayout(build_hero());
    layout->addLayout(build_cards());
    layout->addLayout(build_readiness());
    add_start_button(layout);
    add_enter_keys();

    // The window owns the page from setCentralWidget() on; screen_ merely tracks it.
    screen_ = page;
    root_->setCentralWidget(page);
}

// Returns a layout without a parent, as the next two builders do; addLayout() in build() passes it
// and its widgets to the page.
QLayout* welcome_screen::build_hero() {
    // The hero block.
    auto* hero = new QFrame;
    hero->setObjectName(QStringLiteral("welcome_hero"));
    ui_style::set_background(hero, q(palette::white));
    auto* hero_layout = new QVBoxLayout(hero);
    hero_layout->setSpacing(0);
    hero_layout->setContentsMargins(0, 0, 0, 0);
    // Returns the label so that a caller can name it in the same expression.
    auto add_centred = [&](QLabel* l, int above, int below) {
        l->setAlignment(Qt::AlignCenter);
        l->setContentsMargins(0, above, 0, below);
        hero_layout->addWidget(l);
        return l;
    };
    // Without a loadable logo the company name takes its place under the same object name, so a
    // lookup finds either one.
    if (const auto logo = load_logo(WELCOME_LOGO_MAX_WIDTH, "Welcome logo loading error:")) {
        auto* l = new QLabel;
        l->setPixmap(*logo);
        l->setObjectName(QStringLiteral("welcome_logo"));
        add_centred(l, 10, 0);
    } else {
        add_centred(label(QStringLiteral("Vantrell Technologies"), ui_font(text_role::brand_large),
                          q(palette::brand_blue)),
                    18, 3)
            ->setObjectName(QStringLiteral("welcome_logo"));
    }
    add_centred(
        label(QStringLiteral("TICKMERE"), ui_font(text_role::brand), q(palette::brand_blue)), 0, 1);
    add_centred(label(QString::fromUtf8("PROFESSIONAL EDITION  \u2022  VERSION ") +
                          QString::fromUtf8(APP_VERSION),
                      ui_font(text_role::control_strong), q(palette::muted_text)),
                0, 0);
    add_centred(
        label(QString::fromUtf8(SLOGAN), ui_font(text_role::tagline_large), q(palette::done_green)),
        4, 1)
        ->setObjectName(QStringLiteral("welcome_slogan"));
    add_centred(label(QStringLiteral("Professional Market Intelligence for PSX Traders"),
                      ui_font(text_role::card_heading), q(palette::heading_text)),
                0, 10);
    auto* hero_holder = new QVBoxLayout;
    hero_holder->setContentsMargins(24, 18, 24, 10);
    hero_holder->addWidget(hero);
    return hero_holder;
}

QLayout* welcome_screen::build_cards() {
    // The two cards.
    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(28, 4, 28, 4);
    cards->setSpacing(0);
    auto* coverage =
        make_card(QStringLiteral("MARKET COVERAGE"), QStringLiteral("FULL PSX"),
                  QStringLiteral("Live Market Watch coverage across all available symbols"),
                  q(palette::brand_blue));
    auto* database =
        make_card(QStringLiteral("52W DATABASE"), QString::number(record_count_),
                  QStringLiteral("Company records available for breakout confirmation"),
                  q(palette::warning_orange));
    // This names the outer holder. The frame inside keeps the name "card", which its style sheet
    // selects by.
    database->setObjectName(QStringLiteral("welcome_database_card"));
    cards->addWidget(coverage, 1);
    cards->addWidget(database, 1);
    return cards;
}

QLayout* welcome_screen::build_readiness() {
    // The readiness box.
    auto* ready = new QFrame;
    ready->setObjectName(QStringLiteral("welcome_readiness"));
    // The selector by name confines the border to this box; a bare rule would also be inherited by
    // the labels inside.
    ready->setStyleSheet(
        QStringLiteral("#welcome_readiness { background: %1; border: 1px solid %2; }")
            .arg(q(palette::white), q(palette::card_border)));
    auto* ready_layout = new QVBoxLayout(ready);
    ready_layout->setContentsMargins(0, 0, 0, 0);
    ready_layout->setSpacing(0);
    auto* heading = label(QStringLiteral("SYSTEM INITIALIZATION"),
                          ui_font(text_role::control_strong), q(palette::heading_text));
    heading->setContentsMargins(18, 12, 18, 7);
    ready_layout->addWidget(heading);
    database_step_ = label(pending_line("Loading market intelligence databases"),
                           symbol_font(text_role::control), q(palette::faint_text));
    database_step_->setObjectName(QStringLiteral("welcome_database_step"));
    scanner_step_ = label(pending_line("Preparing live scanner engine"),
                          symbol_font(text_role::control), q(palette::faint_text));
    scanner_step_->setObjectName(QStringLiteral("welcome_scanner_step"));
    for (QLabel* step : {database_step_, scanner_step_}) {
        step->setContentsMargins(20, 3, 20, 3);
        ready_layout->addWidget(step);
    }
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("welcome_progress"));
    // mark_ready() is given values on this scale: 70 after the databases, 100 at the end.
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    auto* progress_holder = new QVBoxLayout;
    progress_holder->setContentsMargins(20, 10, 20, 12);
    progress_holder->addWidget(progress_);
    ready_layout->addLayout(progress_holder);
    auto* ready_holder = new QVBoxLayout;
    ready_holder->setContentsMargins(34, 14, 34, 8);
    ready_holder->addWidget(ready);
    return ready_holder;
}

void welcome_screen::add_start_button(QVBoxLayout* layout) {
    // The status line and the start button.
    status_ = label(QStringLiteral("Initializing Vantrell Market Intelligence..."),
                    ui_font(text_role::control_strong), q(palette::brand_blue));
    status_->setObjectName(QStringLiteral("welcome_status"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setContentsMargins(0, 1, 0, 7);
    layout->addWidget(status_);

    button_ = new QPushButton(QString::fromUtf8("\u25B6  ENTER MARKET"));
    button_->setObjectName(QStringLiteral("welcome_button"));
    button_->setFont(symbol_font(text_role::panel_title));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; }"
                       "QPushButton:hover, QPushButton:pressed { background: %3; }"
                       "QPushButton:disabled { color: %4; }")
            .arg(q(palette::white), q(palette::deep_green), q(palette::done_green),
                 q(palette::pale_green)));
    // Sized from the font set above: an average character width of 9 and a line spacing of 20 give
    // 9*24 + 8 = 224 by 20*2 + 8 = 48. Being fixed, the button keeps its size when its text
    // changes to "Opening Scanner...".
    const QFontMetrics fm(button_->font());
    button_->setFixedSize(fm.averageCharWidth() * 24 + 8, fm.lineSpacing() * 2 + 8);
    button_->setEnabled(false);
    connect(button_, &QPushButton::clicked, this, &welcome_screen::start_scanner);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addStretch(1);
}

void welcome_screen::add_enter_keys() {
    // Enter starts only while the button is enabled.
    auto on_enter = [this] {
        // start_scanner() does not check that loading is over, so this test keeps an early key
        // press from skipping it.
        if (button_->isEnabled()) {
            start_scanner();
        }
    };
    // Return and the keypad's Enter are separate key codes, hence two shortcuts. Parented to the
    // window, they work wherever in it the focus is.
    enter_ = new QShortcut(QKeySequence(Qt::Key_Return), root_);
    keypad_enter_ = new QShortcut(QKeySequence(Qt::Key_Enter), root_);
    connect(enter_, &QShortcut::activated, this, on_enter);
    connect(keypad_enter_, &QShortcut::activated, this, on_enter);
}

// Returns a holder whose side margins make the gap between neighbouring cards; the visible frame
// sits inside it.
QWidget* welcome_screen::make_card(const QString& title, const QString& value,
                                   const QString& detail, const QString& accent) {
    auto* holder = new QWidget;
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(6, 0, 6, 0);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    card->setStyleSheet(QStringLiteral("#card { background: %1; border: 1px solid %2; }")
                            .arg(q(palette::white), q(palette::card_border)));
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(16, 12, 16, 12);
    l->setSpacing(0);
    l->addWidget(label(title, ui_font(text_role::body_strong), q(palette::muted_text)));
    auto* v = label(value, ui_font(text_role::section_title), accent);
    v->setObjectName(QStringLiteral("card_value"));
    v->setContentsMargins(0, 4, 0, 1);
    l->addWidget(v);
    auto* d = label(detail, ui_font(text_role::body), q(palette::detail_text));
    d->setObjectName(QStringLiteral("card_detail"));
    d->setWordWrap(true);
    // Must precede the height loop: heightForWidth() is asked at the label's current width, which
    // this makes 210. The value line does not wrap and takes its height from sizeHint().
    d->setFixedWidth(CARD_DETAIL_WRAP);
    l->addWidget(d, 0, Qt::AlignLeft);
    // The card's layout does not ask its wrapped line for its height at this width, so each
    // line claims the height it needs and the three never overlap or clip.
    for (QLabel* line : {v, d}) {
        line->setMinimumHeight(line->hasHeightForWidth() ? line->heightForWidth(line->width())
                                                         : line->sizeHint().height());
    }
    outer->addWidget(card);
    return holder;
}

// Changes the display alone; moving state_ on is left to the callers.
void welcome_screen::mark_ready(QLabel* step_line, const QString& completed_text,
                                int progress_value) {
    step_line->setText(QString::fromUtf8("\u2714  ") + completed_text);
    step_line->setFont(symbol_font(text_role::control_strong));
    ui_style::set_text_colour(step_line, q(palette::done_green));
    progress_->setValue(progress_value);
}

void welcome_screen::finish_loading() {
    mark_ready(scanner_step_, QStringLiteral("Live intelligence scanner ready"), 100);
    status_->setText(QString::fromUtf8("Initialization complete \u2014 enter the market."));
    ui_style::set_text_colour(status_, q(palette::done_green));
    // Loading is accepted as well as database_ready, so the step does not depend on the first
    // timer having run. In opening or ended the button must stay disabled.
    if (state_ == state::loading || state_ == state::database_ready) {
        state_ = state::ready;
        button_->setEnabled(true);
        button_->setFocus(Qt::OtherFocusReason);
    }
}

// The button and both shortcuts lead here. The first call wins; a repeat returns at once, so a
// single closing timer is started.
void welcome_screen::start_scanner() {
    if (done_ || state_ == state::opening) {
        return;
    }
    state_ = state::opening;
    button_->setText(QStringLiteral("Opening Scanner..."));
    button_->setEnabled(false);
    status_->setText(QStringLiteral("Launching live PSX market intelligence..."));
    // The delay lets the new texts be painted. If the window is closed meanwhile, finish(false)
    // comes first and this later finish(true) has no effect.
    QTimer::singleShot(WELCOME_OPENING_MS, this, [this] { finish(true); });
}

void welcome_screen::close_application() {
    finish(false);
}

// The first result stands. It is stored before ended() is emitted, so that anyone reacting to the
// signal already reads the final values.
void welcome_screen::finish(bool result) {
    if (done_) {
        return;
    }
    result_ = result;
    done_ = true;
    state_ = state::ended;
    emit ended();
}

bool welcome_screen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root_ && event->type() == QEvent::Close) {
        // The close request ends the screen; the window itself stays for start-up to dispose of.
        event->ignore();
        close_application();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool welcome_screen::wait() {
    // If the screen has already ended, ended() will not come again and the loop would never quit,
    // so the stored result is returned directly.
    if (!done_) {
        QEventLoop loop;
        connect(this, &welcome_screen::ended, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result_;
}

// The result is taken before the local screen is destroyed, so the caller gets it with the page
// gone and the window hidden.
bool show_welcome_screen(QMainWindow* app_root) {
    welcome_screen screen(app_root);
    return screen.wait();
}

}  // namespace tickmere::dashboard
