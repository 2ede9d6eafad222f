// What the child-content test hands the loading movie's compiled code, and
// what that code observed: the child movie's and the image's bytes, and one line per
// observation of its listeners in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::aot::coreparent {

extern std::vector<uint8_t> childMovieBytes;
// When set, the child movie is loaded from this URL instead (Loader.load of
// a URLRequest) and childMovieBytes is not used.
extern std::string childMovieUrl;
// An image the Loader loads next, with the "onLoad" decoding policy, once
// the child movie completed (none when empty).
extern std::vector<uint8_t> imageBytes;
extern std::vector<std::string> observed;

}  // namespace tolvane::aot::coreparent
