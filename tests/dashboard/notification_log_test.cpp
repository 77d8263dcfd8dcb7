// The notification log box and the breakout pop-up, through the message-box seam.
#include <QApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dashboard/dialogs/message_boxes.h"
#include "dashboard/panels/notification_log.h"

// Has to sit in the global namespace beside QString, because GoogleTest finds PrintTo by
// argument-dependent lookup. With it a failed comparison prints the string in quotes.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tickmere::dashboard {
namespace {

// Members are built in the order they are declared and destroyed in reverse. The log needs the
// box, the clock and the pane when it is constructed, and it is gone before the pane deletes the
// box, so keep log last.
class notification_log_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // The mode is set through a static call and outlives the fixture, so TearDown() turns it
        // off again. While it is on, the tests read back what was shown with take_shown().
        message_boxes::set_test_mode(true);
        // 14:05:09 local time, which the log prints as 02:05:09 PM. The clock moves only when a
        // test advances it, so whole texts can be compared.
        clk.set_local({2025, 3, 4, 14, 5, 9, 0});
    }
    void TearDown() override { message_boxes::set_test_mode(false); }

    QWidget pane;
    // Owned by the pane as its child widget, so nothing here deletes it.
    QTextEdit* box = new QTextEdit(&pane);
    clock clk;
    notification_log log{box, clk, &pane};
};

// The fixture creates a plain, editable QTextEdit, so the read-only state checked here can only
// come from constructing the log over it.
TEST_F(notification_log_test, box_is_a_read_only_word_wrapped_text_box) {
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->font().families().front(), QStringLiteral("Arial"));
    EXPECT_EQ(box->font().pointSize(), 9);
    EXPECT_EQ(box->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(box->lineWrapMode(), QTextEdit::WidgetWidth);
}

TEST_F(notification_log_test, redraw_rewrites_the_box_from_the_log) {
    // A redraw of an empty log writes a placeholder line instead of leaving the box blank.
    log.update_notification_center();
    EXPECT_EQ(box->toPlainText(), QStringLiteral("No important market events recorded yet."));

    log.add_notification("🔥 OGDC Volume Surge +600,000");
    // Differs from the line before only in outer spaces, so it counts as the same message and adds
    // no entry. The blank message after it adds none either, which is why the history ends with
    // two entries from four calls.
    log.add_notification("  🔥 OGDC Volume Surge +600,000 ");  // a repeat of the newest
    log.add_notification("   ");
    // Moves the clock from 14:05:09 to 14:05:39, so the two entries carry different times and
    // their order can be checked.
    clk.advance(std::chrono::seconds(30));
    log.add_notification("📈 HUBC rank improved: 37→34→32");
    // Nothing shows until the redraw.
    EXPECT_EQ(box->toPlainText(), QStringLiteral("No important market events recorded yet."));

    const QString divider = QStringLiteral("━━━━━━━━━━━━━━━━━━━━");
    // Newest entry first. Each one is a time line, a message line and a divider, and the last
    // divider also ends in a newline.
    const QString expected = QStringLiteral("02:05:39 PM\n📈 HUBC rank improved: 37→34→32\n") +
                             divider +
                             QStringLiteral("\n02:05:09 PM\n🔥 OGDC Volume Surge +600,000\n") +
                             divider + QStringLiteral("\n");
    log.update_notification_center();
    log.update_notification_center();  // whole, never appended
    EXPECT_EQ(box->toPlainText(), expected);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(log.history().entries().size(), 2u);
}

// A long log reaches the box over several turns of the event loop. At once it must show the
// newest entries, as the start of the whole text; once written it must read exactly as the whole
// log, also when a rewrite comes before the last one was finished: the cap, repeats and blanks,
// scans without news, more news than the cap holds.
TEST_F(notification_log_test, long_log_reaches_the_box_over_turns_and_reads_as_the_whole_log) {
    // 354 messages in all. The cap of 100 is first reached in the eighth scan: by then n is 108,
    // nine of those were blank, and two extra entries came from scans 1 and 4, which makes 101.
    // The zeros are scans that redraw with nothing new.
    const std::vector<int> adds_per_scan = {3, 0, 1, 7, 2, 0, 40, 55, 1, 130, 4, 0, 9, 100, 2};
    box->resize(300, 120);
    // Renders the history afresh on each call, so it follows the entries added between two checks.
    const auto whole = [&] { return QString::fromStdString(log.history().render()); };
    int n = 0;
    for (std::size_t scan = 0; scan < adds_per_scan.size(); ++scan) {
        for (int i = 0; i < adds_per_scan[scan]; ++i) {
            ++n;
            // The test for 11 comes first, so a number divisible by both, such as 77, gives a
            // blank message. The number in the other texts keeps neighbours from being taken for
            // repeats.
            const std::string message = n % 11 == 0 ? "   "
                                        : n % 7 == 0 ? "📈 S" + std::to_string(n) + " rank improved"
                                                     : "🔥 S" + std::to_string(n) + " Volume Surge";
            log.add_notification(message);
            clk.advance(std::chrono::seconds(3));
        }
        // The user scrolled down and selected text between scans.
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
        // Leaves a selection and a scrolled view behind, so the checks for cursor 0, no selection
        // and scroll value 0 prove that the rewrite resets them.
        box->selectAll();
        log.update_notification_center();
        // True for scans 1, 4, 7, 10 and 13. No event loop turn runs between the two updates, so
        // the second one meets whatever the first has left to write.
        if (scan % 3 == 1) {
            // A second rewrite before the first was finished, with one more entry.
            log.add_notification("⚡ extra " + std::to_string(scan));
            log.update_notification_center();
        }
        // Read before the event loop runs again, so it holds only what the update wrote directly.
        const QString at_once = box->toPlainText();
        EXPECT_TRUE(whole().startsWith(at_once)) << "after scan " << scan;
        // An entry takes three lines, so at least the twelve newest entries, or all of them if
        // there are fewer, must be there at once. After the first scan that means 9 newlines for 3
        // entries, and with a full log 36.
        EXPECT_GE(at_once.count(QStringLiteral("\n")),
                  3 * std::min<int>(12, static_cast<int>(log.history().entries().size())))
            << "after scan " << scan;
        // Runs the event loop until the rest is written. The wait is asserted because comparing an
        // unfinished box with the whole log would only give a misleading difference.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !log.writing(); }, 2000));
        ASSERT_EQ(box->toPlainText().toStdString(), whole().toStdString()) << "after scan " << scan;
        EXPECT_LE(log.history().entries().size(), 100u);
        EXPECT_EQ(box->textCursor().position(), 0) << "after scan " << scan;
        EXPECT_FALSE(box->textCursor().hasSelection());
        EXPECT_EQ(box->verticalScrollBar()->value(), 0) << "after scan " << scan;
        EXPECT_TRUE(box->isReadOnly());
    }
    EXPECT_EQ(log.history().entries().size(), 100u);
    // The many rewrites must not pile up as undo steps in the document.
    EXPECT_FALSE(box->document()->isUndoAvailable());
}

// Nine breakouts give twelve lines: the heading at 0, eight breakouts from 2 to 9, an empty line
// at 10 and the count of the rest at 11, here 9 - 8 = 1.
TEST_F(notification_log_test, one_popup_for_all_breakouts_and_none_without) {
    log.show_breakout_popup({});
    EXPECT_TRUE(message_boxes::take_shown().empty());

    std::vector<breakout_event> events;
    for (int i = 1; i <= 9; ++i) {
        events.push_back({"B" + std::to_string(i), 64.6, "1,250.50", "+0.85%"});
    }
    log.show_breakout_popup(events);
    const auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, message_boxes::box_kind::information);
    EXPECT_EQ(shown[0].title, QStringLiteral("52-Week Breakout Alert"));
    const QStringList lines = shown[0].text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], QStringLiteral("🔥 NEW 52-WEEK BREAKOUT DETECTED"));
    EXPECT_EQ(lines[2], QStringLiteral("B1 | Price 64.6 | 52W High 1,250.50 | +0.85%"));
    EXPECT_EQ(lines[9], QStringLiteral("B8 | Price 64.6 | 52W High 1,250.50 | +0.85%"));
    EXPECT_EQ(lines[10], QString());
    EXPECT_EQ(lines[11], QStringLiteral("And 1 more breakout(s)."));
}

// The same arguments give the same events, named prefix1 to prefixN, so a test can build its
// expected text with a second call instead of keeping the first list.
std::vector<breakout_event> breakouts(const char* prefix, int count) {
    std::vector<breakout_event> out;
    for (int i = 1; i <= count; ++i) {
        out.push_back({prefix + std::to_string(i), 64.6, "1,250.50", "+0.85%"});
    }
    return out;
}

std::vector<std::string> lines_of(const std::vector<breakout_event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        out.push_back(notifications::breakout_line(e));
    }
    return out;
}

TEST_F(notification_log_test, popup_is_not_modal_and_later_breakouts_are_written_into_it) {
    pane.show();
    log.show_breakout_popup(breakouts("A", 3));
    // Hides the fixture's text box of the same name for the rest of this test. The pointer is kept
    // to show that later breakouts reuse this very box.
    QMessageBox* box = log.popup();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->text(),
              QString::fromStdString(notifications::breakout_popup_text(breakouts("A", 3))));

    // A2 again with new figures, and A4: one box, A2 once, the newest scan's lines on top.
    std::vector<breakout_event> second = {{"A2", 70.25, "1,250.50", "+1.20%"},
                                          {"A4", 64.6, "1,250.50", "+0.85%"}};
    log.show_breakout_popup(second);
    EXPECT_EQ(log.popup(), box);
    const auto first = breakouts("A", 3);
    // The second scan's A2 and A4 lead in their own order, followed by A1 and A3 of the first
    // scan. The old A2, first[1], is left out because its new line replaces it.
    EXPECT_EQ(
        box->text().toStdString(),
        notifications::popup_text(
            {notifications::breakout_line(second[0]), notifications::breakout_line(second[1]),
             notifications::breakout_line(first[0]), notifications::breakout_line(first[2])}));
    EXPECT_EQ(box->text().count(QStringLiteral("A2 |")), 1);
    const auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 2u);  // shown, then written in place
    EXPECT_EQ(shown[1].text, box->text());

    // Beyond eight symbols the cap and the count of the rest, as for one scan.
    log.show_breakout_popup(breakouts("C", 6));
    const QStringList lines = box->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[2], QString::fromStdString(notifications::breakout_line(breakouts("C", 1)[0])));
    EXPECT_EQ(lines[11], QStringLiteral("And 2 more breakout(s)."));

    // Dismissed: the next breakout opens a fresh box with only its own line.
    QTest::keyClick(box, Qt::Key_Escape);
    // popup() must become null once the box is dismissed, and the wait lets the event loop do
    // that. Otherwise the next call could still find the old box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.popup() == nullptr; }));
    log.show_breakout_popup(breakouts("D", 1));
    ASSERT_NE(log.popup(), nullptr);
    EXPECT_EQ(log.popup()->text(),
              QString::fromStdString(notifications::breakout_popup_text(breakouts("D", 1))));
}

TEST_F(notification_log_test, summary_is_a_line_of_its_own_above_the_scans_lines) {
    breakout_alerts::announcement a;
    a.summary = breakout_alerts::store_change_summary_text(33);
    // Symbols covered by the summary get no line of their own: the exact comparison below allows
    // just the summary and P1.
    a.summarised = {"X1", "X2"};
    a.lines = breakouts("P", 1);
    log.show_announcement(a);
    ASSERT_NE(log.popup(), nullptr);
    EXPECT_EQ(log.popup()->text().toStdString(),
              notifications::popup_text(
                  {"33 symbols are above their stored 52-week high after the update",
                   notifications::breakout_line(a.lines[0])}));
}

// Both scans arrive while another modal window is open, so their lines are held back and
// popup_waiting() reports it. Closing that window must bring up a single box for the two of them.
TEST_F(notification_log_test, popup_waits_for_an_open_modal_window_then_shows_all_at_once) {
    QWidget question;
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
    // Without an active modal window the popup would open at once and the rest of the test would
    // prove nothing.
    ASSERT_EQ(QApplication::activeModalWidget(), &question);

    log.show_breakout_popup(breakouts("A", 5));
    log.show_breakout_popup(breakouts("B", 5));
    EXPECT_TRUE(message_boxes::take_shown().empty());
    EXPECT_TRUE(log.popup_waiting());
    EXPECT_EQ(log.popup(), nullptr);

    question.close();
    std::vector<message_boxes::shown_box> shown;
    // take_shown() hands over the recorded boxes and empties the record, so each poll has to add
    // its result to shown or it would be lost.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto more = message_boxes::take_shown();
        shown.insert(shown.end(), more.begin(), more.end());
        return !shown.empty();
    }));
    // Gives a second box time to turn up, so the count of one covers late boxes too.
    QTest::qWait(50);
    const auto later = message_boxes::take_shown();
    ASSERT_EQ(shown.size() + later.size(), 1u);
    // The newer scan's lines first.
    std::vector<std::string> all = lines_of(breakouts("B", 5));
    const auto a = lines_of(breakouts("A", 5));
    all.insert(all.end(), a.begin(), a.end());
    // Ten lines are waiting, so the text holds B1 to B5, then A1 to A3, and counts the last two.
    EXPECT_EQ(shown[0].text.toStdString(), notifications::popup_text(all));
    EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral("And 2 more breakout(s).")));
    EXPECT_FALSE(log.popup_waiting());
    ASSERT_NE(log.popup(), nullptr);
    EXPECT_TRUE(log.popup()->isVisible());
}

// Breakouts that come while popups are off are dropped, not queued. If they were kept, A1 would
// show up in the box opened for B1 after popups are turned on again.
TEST_F(notification_log_test, popups_turned_off_show_nothing_and_keep_nothing_waiting) {
    log.set_popups_enabled(false);
    log.show_breakout_popup(breakouts("A", 3));
    EXPECT_TRUE(message_boxes::take_shown().empty());
    EXPECT_EQ(log.popup(), nullptr);
    EXPECT_FALSE(log.popup_waiting());

    log.set_popups_enabled(true);
    log.show_breakout_popup(breakouts("B", 1));
    const auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].text.contains(QStringLiteral("A1 |")));
}

}  // namespace
}  // namespace tickmere::dashboard
