#include "scanner/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tickmere::html_text {
namespace {

std::vector<std::string> cell_texts(element row) {
    std::vector<std::string> out;
    for (element cell : data_cells(row)) {
        out.push_back(cell_text(cell));
    }
    return out;
}

struct class_case {
    const char* class_attribute;
    bool matches;
};

void PrintTo(const class_case& c, std::ostream* os) {
    *os << "[";
    for (const char ch : std::string(c.class_attribute)) {
        *os << (ch == '\t' ? "\\t" : ch == '\n' ? "\\n" : std::string(1, ch));
    }
    *os << "] " << (c.matches ? "matches" : "no match");
}

class table_class_test : public ::testing::TestWithParam<class_case> {};

TEST_P(table_class_test, class_list_is_split_on_white_space_and_compared_exactly) {
    const class_case c = GetParam();
    const std::string html = std::string("<div class=\"tbl\">not a table</div><table class=\"") +
                             c.class_attribute + "\"><tr><td>T</td></tr></table>";
    const document doc(html);
    const element table = first_table_with_class(doc.root(), "tbl");
    EXPECT_EQ(static_cast<bool>(table), c.matches) << c.class_attribute;
    if (table) {
        EXPECT_EQ(table.tag(), "table");
    }
}

INSTANTIATE_TEST_SUITE_P(classes, table_class_test,
                         ::testing::Values(class_case{"tbl", true}, class_case{"tbl striped", true},
                                           class_case{"striped tbl", true},
                                           class_case{"\ttbl\n", true}, class_case{"tbls", false},
                                           class_case{"TBL", false}, class_case{"x-tbl", false},
                                           class_case{"", false}));

TEST(html_text, first_matching_table_in_document_order_wins_even_when_nested) {
    const document doc(
        "<table class='outer tbl'><tr><td><table class='tbl'><tr><td>INNER</td></tr></table>"
        "</td></tr></table><table class='tbl'><tr><td>LATER</td></tr></table>");
    const element table = first_table_with_class(doc.root(), "tbl");
    ASSERT_TRUE(table);
    EXPECT_TRUE(table.has_class("outer"));
}

TEST(html_text, rows_and_data_cells_are_collected_at_any_depth_in_document_order) {
    // Unclosed cells and rows, a row in a nested table, header cells and a comment: the lenient
    // parser repairs the structure, rows come from every section, and th never counts as data.
    const document doc(
        "<table class='tbl'>"
        "<thead><tr><th>H1</th><th>H2</th></tr></thead>"
        "<tbody><tr><td>a<td><div><span>b</span></div><th>skip</th><td><!-- c --></td>"
        "<tr><td><table><tr><td>n1</td><td>n2</td></tr></table></td>"
        "</tbody><tfoot><tr><td>f</td></tr></tfoot></table>");
    const element table = first_table_with_class(doc.root(), "tbl");
    ASSERT_TRUE(table);
    const std::vector<element> all = rows(table);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_TRUE(cell_texts(all[0]).empty());
    EXPECT_EQ(cell_texts(all[1]), (std::vector<std::string>{"a", "b", ""}));
    // The outer cell holds the nested row's text; the nested cells follow it.
    EXPECT_EQ(cell_texts(all[2]), (std::vector<std::string>{"n1n2", "n1", "n2"}));
    EXPECT_EQ(cell_texts(all[3]), (std::vector<std::string>{"n1", "n2"}));
    EXPECT_EQ(cell_texts(all[4]), (std::vector<std::string>{"f"}));
}

TEST(html_text, text_pieces_are_stripped_of_unicode_space_and_skip_comments_and_scripts) {
    const document doc(
        "<html><head><style>.x{width:52px}</style><script>var n = 64.6;</script></head><body>"
        "<p> &nbsp;AB&amp;C\xC2\xA0</p>\n  <!-- 99 -->\n<p>\xE2\x80\x83 x \t</p><p> \xC2\xA0 </p>"
        "<td>ignored?</td><div>caf&eacute; &#x41;</div></body></html>");
    EXPECT_EQ(text_pieces(doc.root()),
              (std::vector<std::string>{"AB&C", "x", "ignored?", "caf\xC3\xA9 A"}));
    EXPECT_EQ(text_pieces(doc.root(), scripts::keep),
              (std::vector<std::string>{".x{width:52px}", "var n = 64.6;", "AB&C", "x", "ignored?",
                                        "caf\xC3\xA9 A"}));
    EXPECT_EQ(text(doc.root(), " | "), "AB&C | x | ignored? | caf\xC3\xA9 A");
}

TEST(html_text, cell_text_joins_pieces_with_nothing_between) {
    const document doc(
        "<table><tr><td> <a href='/company/ABC'><strong> ABC </strong></a>\n<span>x</span> "
        "</td><td><i class='icon-up-dir'></i> 1.25 </td></tr></table>");
    const std::vector<element> r = rows(doc.root());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(cell_texts(r[0]), (std::vector<std::string>{"ABCx", "1.25"}));
}

TEST(html_text, absent_nodes_and_hostile_input_give_empty_results) {
    const element none;
    EXPECT_FALSE(first_table_with_class(none, "tbl"));
    EXPECT_TRUE(rows(none).empty());
    EXPECT_TRUE(text_pieces(none).empty());
    EXPECT_EQ(none.attribute("class"), "");

    // A table deep inside unclosed elements is still found, and bytes that are not UTF-8 are read.
    // (gumbo's own parse time grows with the square of the depth, hence a modest depth.)
    std::string deep;
    for (int i = 0; i < 5000; ++i) {
        deep += "<div>";
    }
    deep += "<table class='tbl'><tr><td>\xFF\xFE deep</td></tr></table>";
    const document doc(deep);
    const element table = first_table_with_class(doc.root(), "tbl");
    ASSERT_TRUE(table);
    const std::vector<element> r = rows(table);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(cell_texts(r[0]).at(0).find("deep"), std::string::npos);
}

}  // namespace
}  // namespace tickmere::html_text
