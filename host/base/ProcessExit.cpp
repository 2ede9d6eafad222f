/*
 * Flushes every open output stream, then exits without returning to the caller.
 */
#include "host/base/ProcessExit.h"

#include <cstdio>
#include <cstdlib>

namespace host {

void processExit(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

}  // namespace host
