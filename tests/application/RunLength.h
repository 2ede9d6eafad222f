// How long the application's long-running tests run, from the environment.
//
// ZINTH_MONKEY_TICKS sets the ticks of one seeded monkey session, for the screens' monkey and
// the memory game's alike (300 by default): ZINTH_MONKEY_TICKS=3000 is the screens' long run,
// ZINTH_MONKEY_TICKS=5000 the game's.
#pragma once

#include <cstdlib>

namespace application_test {

// The count a variable gives, or the fallback when it is unset or not a positive number.
inline int countFromEnvironment(const char* variable, int fallback)
{
    const char* text = std::getenv(variable);
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

inline constexpr int kDefaultMonkeyTicks = 300;

// The ticks of one monkey session.
inline int monkeyTicksPerSession()
{
    return countFromEnvironment("ZINTH_MONKEY_TICKS", kDefaultMonkeyTicks);
}

}  // namespace application_test
