// The two ticker labels driven by their 300 ms timer and one shared counter.
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_format.h"
#include "dashboard/panels/tickers.h"
#include "dashboard/window/ui_style.h"

// Drives a tickers object and its two labels through a fixture that builds both anew for each
// test. A step comes either from the timer, once the event loop runs, or from a direct
// update_ticker call, which makes the position exact. Scan results handed over between steps show
// at the next step, while clearing the watchlist shows at once. PrintTo sits in the global
// namespace beside QString so that GoogleTest finds it by argument-dependent lookup and prints
// readable text on failure.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tickmere::dashboard {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

class tickers_test : public ::testing::Test {
  protected:
    // Declared first, so destroyed last: t goes before the labels it was given, which row deletes
    // as their parent.
    QWidget row;
    QLabel* watchlist_label = new QLabel(&row);
    QLabel* alert_label = new QLabel(&row);
    tickers t{watchlist_label, alert_label, &row};
};

TEST_F(tickers_test, labels_get_their_look_and_waiting_texts) {
    EXPECT_EQ(watchlist_label->text(), QStringLiteral("Watchlist: Waiting..."));
    EXPECT_EQ(alert_label->text(), QStringLiteral("Alerts: Waiting..."));
    for (QLabel* l : {watchlist_label, alert_label}) {
        EXPECT_EQ(l->font().families().front(), QStringLiteral("Arial"));
        EXPECT_EQ(l->font().pointSize(), 11);
        EXPECT_TRUE(l->font().bold());
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(ui_style::text_colour(watchlist_label), QColor(QStringLiteral("green")));
    EXPECT_EQ(ui_style::text_colour(alert_label), QColor(QStringLiteral("blue")));
    // Tests the one flag only, so the vertical alignment is left open.
    EXPECT_TRUE(watchlist_label->alignment() & Qt::AlignLeft);
    EXPECT_TRUE(alert_label->alignment() & Qt::AlignRight);
}

TEST_F(tickers_test, steps_every_300_ms_once_started) {
    EXPECT_FALSE(t.timer().isActive());
    t.start();
    // start() takes a step itself: position 0 is shown and the counter already names the next one.
    EXPECT_EQ(t.state().ticker_index(), 1u);
    EXPECT_TRUE(t.timer().isActive());
    EXPECT_TRUE(t.timer().isSingleShot());
    EXPECT_EQ(t.timer().interval(), 300);

    scan_outcome outcome;
    outcome.alerts = {std::string(120, 'x')};
    t.take_scan(outcome);
    EXPECT_EQ(alert_label->text(), QStringLiteral("Alerts: Waiting..."));  // until the next step
    // The timer re-arms itself: two more steps arrive without any call from here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.state().ticker_index() >= 3; }, 3000));
    EXPECT_TRUE(t.timer().isActive());
    // The new text was taken and has scrolled past its start.
    EXPECT_TRUE(alert_label->text().contains(QStringLiteral("s: xxxx")));
    EXPECT_FALSE(alert_label->text().startsWith(QStringLiteral("Al")));
}

TEST_F(tickers_test, both_labels_move_on_the_shared_counter_and_clear_is_immediate) {
    t.start();  // index 0 shown; the next step uses 1
    scan_outcome outcome;
    // The bell is four bytes in UTF-8 but one code point, so 76 + 1 + 1 gives 78.
    const std::string alert = std::string(78 - 2, 'a') + "🔔b";  // "Alerts: " + 78 = 86 points
    outcome.alerts = {alert};
    for (int i = 1; i <= 40; ++i) {
        outcome.watch_symbols.push_back("S" + std::to_string(i));
    }
    t.take_scan(outcome);
    t.update_ticker();

    const std::string alerts_text = "Alerts: " + alert;
    ASSERT_EQ(text_format::code_points(alerts_text), 86u);
    // Moved by one: all 89 points of the rotated text fit in the 95-point window.
    EXPECT_EQ(alert_label->text(), q(alerts_text.substr(1) + "   A"));
    const QString watch = watchlist_label->text();
    EXPECT_TRUE(watch.startsWith(QStringLiteral("atchlist: S1  ➜  S2"))) << watch.toStdString();
    // Ten points of "atchlist: ", nine symbols at 7 and two at 8 make 89; the window closes six
    // points later, just after S12.
    EXPECT_EQ(text_format::code_points(watch.toStdString()), 95u);
    EXPECT_FALSE(watch.contains(QStringLiteral("S31")));

    t.clear_watchlist();
    EXPECT_EQ(watchlist_label->text(), QStringLiteral("Watchlist: Waiting..."));
    EXPECT_EQ(alert_label->text(), q(alerts_text.substr(1) + "   A"));
    t.update_ticker();
    EXPECT_EQ(watchlist_label->text(), QStringLiteral("Watchlist: Waiting..."));
    // Clearing the watchlist did not reset the counter: the alerts go on from position 1 to 2.
    EXPECT_EQ(alert_label->text(), q(alerts_text.substr(2) + "   Al"));
}

}  // namespace
}  // namespace tickmere::dashboard
