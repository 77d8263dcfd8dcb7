// The shared table pieces: the column fit on plain numbers, then the real view with its elision,
// tool tips and sort indicator.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "dashboard/table/tagged_table.h"
#include "dashboard/table/trail_cell.h"
#include "dashboard/window/ui_style.h"

namespace tickmere::dashboard {
namespace {

// One call of fitted_widths with its wanted result. The vectors run in column order, so index i is
// the same column in given, needed, expected and, when set, kept.
struct fit_case {
    const char* name;
    std::vector<int> given;
    std::vector<int> needed;
    int room;
    column_fit fit;
    std::vector<int> expected;
    // Left empty by the cases that hold no column whole; the widening loop below walks only this
    // vector, so an empty one leaves the given widths as they are.
    std::vector<bool> kept = {};
};

TEST(fitted_widths, share_the_room_as_the_columns_need_it) {
    // The later cases round down and let the last column take what remains. With 80 kept out of
    // 150, 70 is left for needs of 40 and 180: 70 * 40 / 220 gives 12, and the last column gets
    // 58. In the last case the kept need of 100 is more than the whole room of 80, so keeping is
    // given up and equal needs get 40 each.
    const std::vector<fit_case> cases = {
        {"fits: shrink_only keeps the widths",
         {100, 200},
         {50, 50},
         400,
         column_fit::shrink_only,
         {100, 200}},
        {"fill grows in proportion", {100, 200}, {50, 50}, 600, column_fit::fill, {200, 400}},
        {"exact room is left alone", {100, 200}, {50, 50}, 300, column_fit::fill, {100, 200}},
        // 60 short: the spare widths 50 and 150 give up 15 and 45; needs stay whole.
        {"short: spare width goes first", {100, 200}, {50, 50}, 240, column_fit::fill, {85, 155}},
        {"short: a column that needs all it has keeps it",
         {100, 200},
         {100, 50},
         250,
         column_fit::shrink_only,
         {100, 150}},
        // Needs of 300 in 150: each keeps half of its need.
        {"shorter than the needs: needs shrink in proportion",
         {100, 200},
         {100, 200},
         150,
         column_fit::fill,
         {50, 100}},
        {"a need beyond the given width counts as the given width",
         {100, 200},
         {500, 50},
         250,
         column_fit::fill,
         {100, 150}},
        {"no room yet: the given widths", {100, 200}, {50, 50}, 0, column_fit::fill, {100, 200}},
        {"rounding goes to the last column",
         {100, 100, 100},
         {0, 0, 0},
         200,
         column_fit::fill,
         {66, 66, 68}},
        // Needs of 300 in 150: the kept symbol keeps its 80, the other two share 70 as 40:180.
        {"a kept column stays whole while the others shrink",
         {80, 100, 200},
         {80, 40, 180},
         150,
         column_fit::shrink_only,
         {80, 12, 58},
         {true, false, false}},
        {"a kept column is widened to its text",
         {60, 200},
         {75, 50},
         400,
         column_fit::shrink_only,
         {75, 200},
         {true, false}},
        {"kept needs beyond the room shrink like the rest",
         {100, 100},
         {100, 100},
         80,
         column_fit::fill,
         {40, 40},
         {true, false}},
    };
    for (const auto& c : cases) {
        const std::vector<int> got = fitted_widths(c.given, c.needed, c.room, c.fit, c.kept);
        EXPECT_EQ(got, c.expected) << c.name;
        // The widths before any fitting: a kept column is first raised to its need, so given 60
        // with a need of 75 starts at 75.
        std::vector<int> widened = c.given;
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            widened[i] = c.kept[i] ? std::max(c.given[i], c.needed[i]) : c.given[i];
        }
        // A result that moved away from those widths must use the room to the pixel, which catches
        // rounding losses. Unchanged widths may differ from the room: shrink_only leaves 300 in a
        // room of 400, and a room of 0 changes nothing.
        if (got != widened) {
            EXPECT_EQ(std::accumulate(got.begin(), got.end(), 0), c.room) << c.name;
        }
    }
}

TEST(sort_state, the_same_column_flips_another_sorts_ascending) {
    sort_state s{"Rank", false};
    s.click("Rank");
    EXPECT_TRUE(s.reverse);
    s.click("Rank");
    EXPECT_FALSE(s.reverse);
    // The third click leaves reverse true again, so the check after the click on Score shows that
    // a new column resets the direction instead of inheriting it.
    s.click("Rank");
    s.click("Score");
    EXPECT_EQ(s.column, "Score");
    EXPECT_FALSE(s.reverse);
}

constexpr std::array<table_column, 3> test_columns = {{
    {"Symbol", 90},
    {"Status", 90},
    {"Signal", 90},
}};

// Rows of plain texts under an identity, with a whole-number key in the Signal column.
struct text_row {
    // What update_by_identity matches old and new rows by; the cells may change while the row
    // stays the same row.
    std::string identity;
    std::array<std::string, 3> cells;
    // A view that doesn't own its characters, so it must be given text that outlives the row, such
    // as the string literals used here.
    std::string_view background = "#EEEEEE";
    // Sorts the Signal column in place of the cell's text, so tests can order rows whose Signal
    // texts are all alike.
    std::int64_t key = 0;
    // Compares every member, so a row whose key alone differs counts as changed and gets a
    // dataChanged signal.
    bool operator==(const text_row&) const = default;
};

// The smallest concrete table model: it answers the base class's questions from rows_, and show()
// is the one way its rows change.
class text_model : public tagged_table_model {
  public:
    text_model() : tagged_table_model(test_columns) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // Rows of a flat table have no children, so a valid parent must give 0; the model tester
        // checks such rules.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QString cell_at(int row, int column) const override {
        return QString::fromStdString(at(row).cells[static_cast<std::size_t>(column)]);
    }
    std::string_view background_at(int row) const override { return at(row).background; }
    sort_key sort_value_at(int row, int column) const override {
        if (column == 2) {
            return at(row).key;
        }
        // The key points into the stored row's string without copying it, so it holds only until
        // the rows change.
        return std::string_view(at(row).cells[static_cast<std::size_t>(column)]);
    }
    // The row's place in this model settles equal keys, so ties stay in the order in which the
    // model holds them.
    std::int64_t tie_order(int row) const override { return row; }
    const std::string& identity_at(int row) const override { return at(row).identity; }

    void show(std::vector<text_row> next) {
        // Built in step with next: position j means the same row in ids and in both lambdas, which
        // compare a kept row with next[j] or fetch it.
        std::vector<std::string> ids;
        for (const auto& r : next) {
            ids.push_back(r.identity);
        }
        update_by_identity(
            rows_, ids, [&](const text_row& r, std::size_t j) { return r == next[j]; },
            [&](std::size_t j) { return next[j]; });
    }

  private:
    // No range check: callers must pass a row below rowCount().
    const text_row& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    std::vector<text_row> rows_;
};

// The id serves as both the identity and the Symbol text. The Signal text stays "Weak" whatever
// the key is.
text_row text(const char* id, std::int64_t key = 0, const char* status = "-") {
    return {id, {id, status, "Weak"}, "#EEEEEE", key};
}

std::vector<std::string> shown(const QAbstractItemModel& m) {
    std::vector<std::string> out;
    for (int r = 0; r < m.rowCount(); ++r) {
        // Asks through identity_role instead of text_model's own methods, so the same helper reads
        // a sort proxy in its sorted order.
        out.push_back(m.index(r, 0).data(identity_role).toString().toStdString());
    }
    return out;
}

TEST(update_by_identity, removes_changes_and_appends_by_identity_in_runs) {
    text_model model;
    // Checks the model at each change signal and aborts on a broken rule, so wrong row numbers in
    // an insert or removal fail even where no expectation looks.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.show({text("A"), text("B"), text("C"), text("D"), text("E"), text("F")});
    // The spies start after the first show(), so its inserted rows are not in the counts below.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // B and C go (one run), E goes, A and D change (two runs), F stays, G and H come (one run);
    // a repeated identity counts once.
    model.show({text("H"), text("A", 1), text("F"), text("D", 1), text("G"), text("H", 9)});
    // Surviving rows keep their old order A, D, F although the new list has F before D. New ones
    // follow in the order they arrive, H before G.
    EXPECT_EQ(shown(model), (std::vector<std::string>{"A", "D", "F", "H", "G"}));
    // Each recorded signal holds the parent, the first row and the last row. Removing row 4 before
    // rows 1 to 2 keeps the lower numbers valid.
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[0][1].toInt(), 4);  // E, from the end first
    EXPECT_EQ(removed[1][1].toInt(), 1);
    EXPECT_EQ(removed[1][2].toInt(), 2);
    ASSERT_EQ(changed.count(), 1);  // A and D are neighbours once B, C and E are gone
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 4);
    EXPECT_EQ(model.index(3, 2).data(sort_role).toLongLong(), 0);  // the first H
}

TEST(tagged_sort_proxy, equal_keys_keep_their_tie_order_in_both_directions) {
    tagged_sort_proxy proxy(new text_model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The cast holds because the proxy was built on a text_model just above.
    auto* model = static_cast<text_model*>(proxy.table());
    model->show({text("a", 2), text("b", 1), text("c", 2), text("d", 1)});
    proxy.sort_by("Signal", false);
    EXPECT_EQ(shown(proxy), (std::vector<std::string>{"b", "d", "a", "c"}));
    proxy.sort_by("Signal", true);
    // Only the keys are reversed: simply turning the ascending list around would give c, a, d, b.
    EXPECT_EQ(shown(proxy), (std::vector<std::string>{"a", "c", "b", "d"}));
    // A changed key moves its row among the others at once; ties still keep their order.
    model->show({text("a", 2), text("b", 3), text("c", 2), text("d", 1)});
    // No sort_by() comes between: b's key rises from 1 to 3, and the proxy must re-sort on the
    // model's change signal alone.
    EXPECT_EQ(shown(proxy), (std::vector<std::string>{"b", "a", "c", "d"}));
    proxy.sort_by("Symbol", true);
    EXPECT_EQ(shown(proxy), (std::vector<std::string>{"d", "c", "b", "a"}));
}

class tagged_table_view_test : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* layout = new QHBoxLayout(&window);
        // Without margins the view spans the window, so resizing the window sets the view's width
        // directly.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* model = new text_model;
        view = new tagged_table_view(new tagged_sort_proxy(model), column_fit::fill, 5);
        layout->addWidget(view);
        view->elide_left("Status");
        tester = std::make_unique<QAbstractItemModelTester>(
            view->proxy(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Row 0 has texts long enough to be cut in the 300 pixel window, while row 1 has short
        // ones that fit. The tests below rely on this pairing.
        text_row trail = text("AAA", 0, "MIX 20→18→21→19→17→15→16→14");
        trail.cells[2] = "Strong Watch";
        trail.background = "#FFCC80";
        model->show({trail, text("BBB")});
        view->fit_columns();
        window.resize(300, 200);
        window.show();
        // Column widths and cell rectangles mean little until the window is really laid out, so
        // the tests start only after it is exposed and pending events have run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    // The tool tip a hover over the cell brings up, "" for none.
    QString hover_tip(int row, int column) {
        // A tip fades out after hideText(); wait until the last one is gone.
        QToolTip::hideText();
        // A tip still fading would make isVisible() true below, and the previous cell's text would
        // pass for this cell's.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        const QRect cell = view->visualRect(view->model()->index(row, column));
        QHelpEvent event(QEvent::ToolTip, cell.center(),
                         view->viewport()->mapToGlobal(cell.center()));
        // The event goes straight to the viewport, where an item view handles tool tips, so
        // neither the real mouse nor the hover delay plays a part.
        QApplication::sendEvent(view->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    const tagged_cell_delegate* delegate_of(int column) const {
        // Gives null when the column is drawn by another kind of delegate, so check the result
        // before using it.
        return qobject_cast<const tagged_cell_delegate*>(
            view->itemDelegateForIndex(view->model()->index(0, column)));
    }

    QWidget window;
    // Not owned here: adding it to the layout makes it a child of window, which deletes it.
    tagged_table_view* view = nullptr;
    // Declared after window, so it is destroyed first, while the view still exists.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(tagged_table_view_test, columns_fill_the_width_without_a_horizontal_scroll_bar) {
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const auto total = [&] {
        return view->columnWidth(0) + view->columnWidth(1) + view->columnWidth(2);
    };
    // An exact match: one pixel less leaves a strip, one more pushes the last column out of sight
    // with no scroll bar to reach it.
    EXPECT_EQ(total(), view->viewport()->width());
    window.resize(900, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(total(), view->viewport()->width());
    EXPECT_GT(view->columnWidth(2), 250);  // no blank strip right of the last column
}

TEST_F(tagged_table_view_test, a_cut_status_keeps_its_end_and_shows_the_whole_text_as_tip) {
    ASSERT_NE(delegate_of(1), nullptr);
    const QString trail = QStringLiteral("MIX 20→18→21→19→17→15→16→14");
    const QModelIndex status = view->model()->index(0, 1);
    // Makes sure the text really is cut with the font in use; otherwise the tip checks below would
    // test nothing.
    ASSERT_LT(view->columnWidth(1), view->fontMetrics().horizontalAdvance(trail));
    // The delegate is asked directly first, then through a hover, so a failure shows whether the
    // decision or the event's path is at fault.
    EXPECT_EQ(delegate_of(1)->elided_tool_tip(view, status), trail);
    EXPECT_EQ(hover_tip(0, 1), trail);

    // The trail loses its start when drawn cut, so the newest ranks stay in sight.
    EXPECT_EQ(delegate_of(1)->elide_mode(), Qt::ElideLeft);
    EXPECT_EQ(delegate_of(0)->elide_mode(), Qt::ElideRight);

    // Cells that fit have no tip.
    EXPECT_EQ(delegate_of(1)->elided_tool_tip(view, view->model()->index(1, 1)), QString());
    EXPECT_EQ(hover_tip(1, 1), QString());
    EXPECT_EQ(hover_tip(1, 0), QString());
}

TEST_F(tagged_table_view_test, every_cut_cell_shows_its_whole_text_and_fits_show_none) {
    window.resize(120, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(hover_tip(0, 2), QStringLiteral("Strong Watch"));
    window.resize(900, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(hover_tip(0, 2), QString());
    EXPECT_EQ(hover_tip(0, 1), QString());  // the whole trail fits now
}

TEST_F(tagged_table_view_test, the_indicator_follows_the_sort_and_hides_for_no_column) {
    QHeaderView* header = view->horizontalHeader();
    EXPECT_TRUE(header->isSortIndicatorShown());
    view->show_sort("Signal", false);
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    view->show_sort("Signal", true);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // An empty name matches no column, and section -1 is how Qt's header shows no arrow.
    view->show_sort("", false);
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

// Each case's room is just wider than the text it should give, so the expected texts are the
// longest that fit.
TEST(elide_trail, keeps_the_word_the_first_rank_and_the_newest_ranks) {
    const QFontMetrics fm(ui_style::ui_font(ui_style::text_role::body));
    struct trail_case {
        const char* text;
        const char* shown;
    };
    const trail_case cases[] = {
        {"MIX 3→224→226→224", "MIX 3→224→226→224"},  // fits
        {"MIX 3→224→226→224", "MIX 3→…→226→224"},
        {"MIX 7→110→112→9", "MIX 7→…→9"},
        {"DOWN 12→13→14→300→301", "DOWN 12→…→300→301"},
    };
    // Rooms are measured from the expected text, so the cases don't depend on a font's pixel
    // widths. In the last one the room has no place for 14, so 13 and 14 together become a single
    // "…".
    for (const auto& c : cases) {
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(elide_trail(QString::fromUtf8(c.text), fm, fm.horizontalAdvance(shown) + 1),
                  shown)
            << c.shown;
    }
    // Narrower than the first rank allows: the word and the newest rank.
    const QString last = QString::fromUtf8("UP …→226");
    EXPECT_EQ(elide_trail(QString::fromUtf8("UP 1000→500→226"), fm, fm.horizontalAdvance(last) + 1),
              last);
    // Not a trail: cut at its end.
    const QString text = QStringLiteral("Not Found");
    // Two pixels less than the text needs, which forces a cut while leaving room for most of it.
    const QString cut = elide_trail(text, fm, fm.horizontalAdvance(text) - 2);
    // Checks just the two ends, since how many letters survive depends on the font.
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")) && cut.startsWith(QStringLiteral("Not")))
        << cut.toStdString();
}

}  // namespace
}  // namespace tickmere::dashboard
