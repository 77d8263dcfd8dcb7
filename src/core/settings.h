#pragma once
// Endpoints the system is configured with. The portal address can be pointed elsewhere
// (tests, the demo) through the environment.
#include <string>

namespace tickmere {

inline constexpr const char* DEFAULT_PORTAL_BASE_URL = "https://dps.psx.com.pk";

// TICKMERE_PORTAL_URL when set and not empty, else DEFAULT_PORTAL_BASE_URL. No trailing "/".
std::string portal_base_url();

}  // namespace tickmere
