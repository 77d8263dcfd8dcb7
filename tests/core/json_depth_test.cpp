// The JSON walk shared by the depth bound and the page reader: strings are skipped whole,
// escapes included, so brackets inside them never count.
#include <gtest/gtest.h>

#include <string_view>

#include "core/json_depth.h"

namespace tickmere::json_depth {
namespace {

struct string_case {
    std::string_view text;
    std::size_t quote;
    std::size_t end;
};

TEST(json_depth, a_string_ends_one_past_its_unescaped_closing_quote) {
    for (const string_case& c : {
             string_case{R"("abc" x)", 0, 5},
             string_case{R"(x "a\"b" y)", 2, 8},
             string_case{R"("a\\" y)", 0, 5},  // an escaped backslash, then the end
             string_case{R"("[{")", 0, 4},
             string_case{R"("never closed)", 0, 13},
             string_case{R"("ends in \)", 0, 10},
         }) {
        EXPECT_EQ(string_end(c.text, c.quote), c.end) << c.text;
    }
}

TEST(json_depth, brackets_inside_strings_do_not_count_towards_the_depth) {
    EXPECT_TRUE(within(R"({"a":[1,{"b":"[[[[[["}]})", 3));
    EXPECT_FALSE(within(R"({"a":[{"b":1}]})", 2));
    EXPECT_TRUE(within(R"({"a":"\"[[["})", 1));
    EXPECT_TRUE(within(R"(["unclosed [[[)", 1));
    EXPECT_THROW(require_within("[[[", 2), std::runtime_error);
}

}  // namespace
}  // namespace tickmere::json_depth
