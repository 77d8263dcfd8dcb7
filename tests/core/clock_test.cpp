// The fixed clock's steady time behaves like a real steady clock beside a wall clock that can
// be set anywhere.
#include <gtest/gtest.h>

#include "core/clock.h"

namespace tickmere {
namespace {

using namespace std::chrono_literals;

TEST(Clock, SteadyTimeFollowsForwardStepsAndIgnoresSettingBack) {
    clock c;
    const time_point t0 = from_local({2025, 1, 15, 10, 0, 0, 0});
    c.set(t0);
    const steady_point s0 = c.steady_now();
    struct step {
        const char* name;
        time_point wall;
        std::chrono::seconds steady_since_start;
    };
    const step steps[] = {
        {"30 s on", t0 + 30s, 30s},
        {"a day ahead", t0 + 24h + 30s, 24h + 30s},
        {"set right again", t0 + 60s, 24h + 30s},
        {"30 s after that", t0 + 90s, 24h + 60s},
    };
    for (const auto& s : steps) {
        c.set(s.wall);
        EXPECT_EQ(c.now(), s.wall) << s.name;
        EXPECT_EQ(c.steady_now() - s0, s.steady_since_start) << s.name;
    }
    c.advance(5min);
    EXPECT_EQ(c.steady_now() - s0, 24h + 60s + 5min);
}

}  // namespace
}  // namespace tickmere
