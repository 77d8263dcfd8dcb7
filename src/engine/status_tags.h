#pragma once
// The texts of the status tags the exchange shows beside a symbol (XD, NC, ...), for the tool
// tips of the badges that show them.
#include <string>
#include <string_view>
#include <vector>

namespace tickmere::status_tags {

// "XD: ex-dividend", "XB: ex-bonus", "XR: ex-rights"; any other tag, NC among them, only as
// itself, as its meaning on the exchange's page is not given anywhere the page can be checked
// against. The tag is stripped and compared without regard to letter case.
std::string meaning(std::string_view tag);

// Each tag's meaning, one a line; "" for no tags.
std::string tool_tip(const std::vector<std::string>& tags);

// What a badge shows: the tags in page order, a space between; "" for no tags.
std::string badge_text(const std::vector<std::string>& tags);

}  // namespace tickmere::status_tags
