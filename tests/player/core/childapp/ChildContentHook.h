// What the child-content test hands the loading movie's compiled code, and
// what that code observed: the child movie's bytes, and one line per
// observation of its listeners in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::aot::coreparent {

extern std::vector<uint8_t> childMovieBytes;
extern std::vector<std::string> observed;

}  // namespace tolvane::aot::coreparent
