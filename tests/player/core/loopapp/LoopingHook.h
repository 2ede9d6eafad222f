// What the looping movie's compiled loop does on each pass in the world of
// its test (moves the manual clock, waits for the watchdog's check), and
// how many passes it made.
#pragma once

#include <functional>

namespace tolvane::aot::coreloop {

extern std::function<void()> loopPassHook;
extern int loopPasses;

}  // namespace tolvane::aot::coreloop
