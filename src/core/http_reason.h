#pragma once
// The standard reason phrases of HTTP status codes, for the client's error texts and the
// simulated portal's status lines.
#include <string_view>

namespace tickmere::http_reason {

// The standard reason phrase of a status code ("Not Found"), "" for a code without one.
std::string_view standard(int status);

}  // namespace tickmere::http_reason
