// A text of the system allocator (as the classic conversions make them),
// freed with its scope.
#pragma once

#include "vm/gc/SystemAlloc.h"

#include <memory>

namespace rtmpwire {

struct SystemFree {
    void operator()(char* p) const { Krgc::systemFreeIfSet(p); }
};
using OwnedText = std::unique_ptr<char, SystemFree>;

}  // namespace rtmpwire
