// The capacities of a core's three lookup caches; 0 stands for no limit.
#pragma once

#include <cstdint>

namespace tolvane {

struct CacheSizes {
    uint16_t bindings = 0;
    uint16_t metadata = 0;
    uint16_t methods = 0;
};

}  // namespace tolvane
