/*
 * Checks that a known tag gains its meaning, any other is only trimmed, and a tool tip puts one
 * tag on each line.
 */
#include "engine/status_tags.h"

#include <gtest/gtest.h>

namespace tickmere::status_tags {
namespace {

TEST(status_tags, known_tags_say_what_they_mean_and_others_read_as_themselves) {
    struct tag_case {
        const char* tag;
        const char* expected;
    };
    // The bytes C2 A0 are a UTF-8 no-break space: it is trimmed too, while the tag's lower case is
    // kept.
    for (const tag_case& c : {
             tag_case{"XD", "XD: ex-dividend"},
             tag_case{"XB", "XB: ex-bonus"},
             tag_case{"XR", "XR: ex-rights"},
             tag_case{" xd\xC2\xA0", "xd: ex-dividend"},
             tag_case{"NC", "NC"},
             tag_case{"XDX", "XDX"},
             tag_case{"<b>XD</b>", "<b>XD</b>"},
             tag_case{"  ", ""},
         }) {
        EXPECT_EQ(meaning(c.tag), c.expected) << c.tag;
    }
    EXPECT_EQ(tool_tip({"XD", " ", "NC"}), "XD: ex-dividend\nNC");
    EXPECT_EQ(tool_tip({}), "");
}

}  // namespace
}  // namespace tickmere::status_tags
