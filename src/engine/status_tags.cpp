/*
 * Turns status tags into display text: meaning explains one tag from a small table, tool_tip
 * stacks those lines, and badge_text joins the tags unchanged.
 */
#include "engine/status_tags.h"

#include <array>
#include <utility>

#include "core/text_format.h"

namespace tickmere::status_tags {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> known = {{
    {"XD", "ex-dividend"},
    {"XB", "ex-bonus"},
    {"XR", "ex-rights"},
}};

}  // namespace

std::string meaning(std::string_view tag) {
    std::string name = text_format::strip(tag);
    // The upper-cased copy serves only the comparison; the result keeps the tag's own case, so "
    // xd " gives "xd: ex-dividend".
    const std::string key = text_format::upper(name);
    for (const auto& [code, text] : known) {
        if (key == code) {
            return name + ": " + std::string(text);
        }
    }
    return name;
}

std::string tool_tip(const std::vector<std::string>& tags) {
    std::string out;
    for (const std::string& tag : tags) {
        const std::string line = meaning(tag);
        // A tag of blanks strips to nothing and is skipped, so it leaves no empty line in the tip.
        if (line.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += '\n';
        }
        out += line;
    }
    return out;
}

std::string badge_text(const std::vector<std::string>& tags) {
    std::string out;
    for (const std::string& tag : tags) {
        out += (out.empty() ? "" : " ") + tag;
    }
    return out;
}

}  // namespace tickmere::status_tags
