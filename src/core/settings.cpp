#include "core/settings.h"

#include <cstdlib>

namespace tickmere {

std::string portal_base_url() {
    const char* env = std::getenv("TICKMERE_PORTAL_URL");
    std::string url = (env != nullptr && *env != '\0') ? std::string(env) : DEFAULT_PORTAL_BASE_URL;
    // Paths are appended with their leading "/", so a configured "http://host/" must not double it.
    while (url.size() > 1 && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

}  // namespace tickmere
