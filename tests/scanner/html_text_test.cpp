#include "scanner/html_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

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

// A walk under an element goes through every level below it, template contents included, and
// never past its end; unknown tags are matched by name.
TEST(html_text, walks_under_an_element_stay_under_it_in_document_order) {
    struct walk_case {
        const char* name;
        const char* page;
        const char* start;  // the tag of the start element, whose id is "s"
        const char* tag;
        const char* ids;  // of descendants(start, tag), in order
        const char* text;
    };
    const std::vector<walk_case> cases = {
        {"unknown tags and a template",
         "<div id=s><x-y id=a>1<template><x-y id=b>2</x-y></template></x-y><p><x-y id=c>3</x-y>"
         "</p></div><x-y id=d>4</x-y>",
         "div", "x-y", "a b c", "1|2|3"},
        {"back up several levels to a later sibling",
         "<div id=s><div><div><span id=a>1</span></div></div><span id=b>2</span></div>"
         "<span id=c>3</span>",
         "div", "span", "a b", "1|2"},
        {"the last child's subtree ends the walk",
         "<ul><li id=s><b id=a>1</b><b id=b><i><b id=c>2</b></i></b></li><li><b id=d>3</b></li>"
         "</ul>",
         "li", "b", "a b c", "1|2"},
        {"an element without children", "<p id=s></p><p id=a>1</p>", "p", "p", "", ""},
        {"options of the next list are not this one's",
         "<select id=s><option id=a>1</option></select><select><option id=b>2</option></select>",
         "select", "option", "a", "1"},
    };
    for (const walk_case& c : cases) {
        const document doc(c.page);
        const element start = first_descendant(doc.root(), c.start, "id", "s");
        ASSERT_TRUE(start) << c.name;
        std::string ids;
        for (const element e : descendants(start, c.tag)) {
            ids += (ids.empty() ? "" : " ") + e.attribute("id");
        }
        EXPECT_EQ(ids, c.ids) << c.name;
        const element first = first_descendant(start, c.tag);
        EXPECT_EQ(first ? first.attribute("id") : "", ids.substr(0, ids.find(' '))) << c.name;
        EXPECT_EQ(text(start, "|"), c.text) << c.name;
    }
}

TEST(html_text, the_first_match_is_the_first_in_document_order) {
    const document doc(
        "<div><i class='a'></i><p><i class='b x' name=n></i></p></div><i class='x' name=n></i>"
        "<select name=other></select><table><tr><td><select name=sector id=one></select>"
        "</td></tr></table><select name=sector id=two></select>");
    EXPECT_EQ(first_descendant(doc.root(), "i", "name", "n").attribute("class"), "b x");
    EXPECT_EQ(first_descendant(doc.root(), "select", "name", "sector").attribute("id"), "one");
    EXPECT_FALSE(first_descendant(doc.root(), "select", "name", "Sector"));
    EXPECT_TRUE(any_descendant_has_class(doc.root(), "i", "x"));
    EXPECT_FALSE(any_descendant_has_class(doc.root(), "p", "x"));
    EXPECT_FALSE(any_descendant_has_class(doc.root(), "i", "c"));
}

TEST(html_text, absent_nodes_and_hostile_input_give_empty_results) {
    const element none;
    EXPECT_FALSE(first_table_with_class(none, "tbl"));
    EXPECT_TRUE(rows(none).empty());
    EXPECT_TRUE(text_pieces(none).empty());
    EXPECT_EQ(none.attribute("class"), "");

    // A table deep inside unclosed elements is still found, and bytes that are not UTF-8 are read.
    std::string deep;
    for (int i = 0; i < 400; ++i) {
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

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Documents share a thread's kept memory one after another and live side by side: each keeps
// its own tree whole, long values (past the small-block size) included, and attribute names
// match in any case, as gumbo's own lookup did.
TEST(html_text, documents_built_on_one_thread_keep_their_own_trees) {
    const auto page = [](const std::string& word, std::size_t long_size) {
        std::string html = "<table class='tbl'>";
        for (int i = 0; i < 3000; ++i) {
            html += "<tr><td DATA-Order='" + std::to_string(i) + "'>" + word + "</td></tr>";
        }
        return html + "</table><p title='" + std::string(long_size, 'x') + "'>" + word + "</p>";
    };
    const auto read = [](const document& doc) {
        const std::vector<element> r = rows(first_table_with_class(doc.root(), "tbl"));
        const std::vector<element> p = descendants(doc.root(), "p");
        return std::to_string(r.size()) + " " + cell_texts(r.back()).at(0) + " " +
               data_cells(r.back()).at(0).attribute("data-order") + " " +
               data_cells(r[7]).at(0).attribute("Data-Order") + " " +
               std::to_string(p.at(0).attribute("title").size()) + " " + text(p.at(0), "");
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto first = std::make_unique<document>(page("alpha", 5000));
        const document second(page("beta", 100'000));
        EXPECT_EQ(read(*first), "3000 alpha 2999 7 5000 alpha");
        first.reset();
        const document third(page("gamma", 3));
        EXPECT_EQ(read(second), "3000 beta 2999 7 100000 beta");
        EXPECT_EQ(read(third), "3000 gamma 2999 7 3 gamma");
    }
}

// open + i + close for i = 0 .. times-1.
std::string numbered(const std::string& open, int times, const std::string& close = ">") {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += open + std::to_string(i) + close;
    }
    return out;
}

struct bound_case {
    const char* name;
    std::string page;
    bool too_deep;
};

void PrintTo(const bound_case& c, std::ostream* os) {
    *os << c.name;
}

// Each pair sits on both sides of the bound: the nesting gumbo builds, counted the way the
// pre-scan must count it, and what closes or hides the same tags.
std::vector<bound_case> bound_cases() {
    const int over = static_cast<int>(MAX_NESTING) + 10;
    return {
        {"unclosed divs", repeat("<div>", over), true},
        {"closed divs", repeat("<div></div>", 100'000), false},
        {"self-closing divs still open", repeat("<div/>", over), true},
        {"self-closing in svg close", "<svg>" + repeat("<path d='M0 0'/>", 5'000) + "</svg>",
         false},
        {"div in svg leaves svg open", repeat("<svg><div/>", over), true},
        {"unclosed cells and rows", "<table>" + repeat("<tr><td>1<td>2", 20'000) + "</table>",
         false},
        {"nested tables", repeat("<table><tr><td>", over / 3 + 5), true},
        {"unclosed list items and paragraphs",
         "<ul>" + repeat("<li><p>x", 20'000) + "</ul>" + repeat("<p>y<div>z</div>", 20'000), false},
        {"end tag outside its scope", repeat("<div><table><tr><td></div>", over / 4 + 5), true},
        {"li end tag beyond a list", repeat("<li><ul></li>", over / 2 + 5), true},
        {"tags in a quoted attribute", "<a title='" + repeat("<div>", over) + "'>x</a>", false},
        {"quote in an attribute name", "<div a\"b>" + repeat("<div>", over), true},
        {"tags in a comment", "<!--" + repeat("<div>", over) + "-->", false},
        {"abrupt comment hides nothing", "<!-->" + repeat("<div>", over) + "-->", true},
        {"tags in a script", "<script>" + repeat("<div>", over) + "</script>", false},
        {"script text in svg is markup", "<svg><script>" + repeat("<g>", over) + "</script>", true},
        {"adoption agency keeps blocks open", repeat("<b><div></b>", over), true},
        {"formatting reopened after its parent closed",
         "<div>" + numbered("<b id=", 300) + "</div><div>" + numbered("<i id=", 300) + "</div>x",
         true},
        {"formatting cleared by its cell",
         "<table><tr>" + repeat("<td><b><i>x</td>", 20'000) + "</table>x", false},
        {"equal formatting kept to three", repeat("<p><font size=2>text</p>", 20'000), false},
        {"different formatting all kept", numbered("<p><font id=", 600, ">text</p>"), true},
    };
}

class page_bounds_test : public ::testing::TestWithParam<bound_case> {};

TEST_P(page_bounds_test, nesting_is_counted_as_gumbo_builds_it) {
    const bound_case& c = GetParam();
    if (c.too_deep) {
        EXPECT_THROW(check_page_bounds(c.page), page_too_complex);
    } else {
        EXPECT_NO_THROW(check_page_bounds(c.page));
        EXPECT_NO_THROW(document{c.page});
    }
}

INSTANTIATE_TEST_SUITE_P(pages, page_bounds_test, ::testing::ValuesIn(bound_cases()));

TEST(html_text, element_count_is_bounded_and_reopened_formatting_counts) {
    EXPECT_NO_THROW(check_page_bounds(repeat("<br>", static_cast<int>(MAX_ELEMENTS))));
    EXPECT_THROW(check_page_bounds(repeat("<br>", static_cast<int>(MAX_ELEMENTS) + 1)),
                 page_too_complex);
    // 400 formatting elements reopened by every text: few tags, 400,000 elements in gumbo.
    const std::string amplified =
        "<div>" + numbered("<u id=", 400) + "</div>" + repeat("<div>x</div>", 1'000);
    EXPECT_THROW(check_page_bounds(amplified), page_too_complex);
}

// Windows gives the main thread 1 MB of stack; the deep pages must fail there, not crash.
TEST(html_text, hostile_pages_fail_cleanly_on_a_one_megabyte_stack) {
    const std::vector<std::string> pages = {
        repeat("<span>", 280'000), repeat("<table><tr><td>", 20'000), repeat("<div>", 160'000),
        repeat("<b><div></b>", 40'000)};
    for (const std::string& page : pages) {
        std::string outcome;
        test::run_with_stack(std::size_t{1} << 20, [&] {
            try {
                const document doc(page);
                outcome = "parsed";
            } catch (const page_too_complex& e) {
                outcome = e.what();
            }
        });
        EXPECT_EQ(outcome, "Page nested too deeply") << page.substr(0, 40);
    }
}
}  // namespace
}  // namespace tickmere::html_text
