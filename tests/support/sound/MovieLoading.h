#pragma once

// A movie made in memory, loaded as the root movie of a test player through
// the SWF intake in 4 KB blocks and completed.

#include <cstdint>
#include <vector>

class ScriptPlayer;
class TestSwfPlayer;
namespace Krgc {
class GC;
}

namespace soundtest {

// The movie, kept in *kept (a word a root of the test covers); its load is
// complete when m_loadComplete is 1.
ScriptPlayer* loadRootMovie(TestSwfPlayer* player, Krgc::GC* gc, const std::vector<uint8_t>& file, void** kept);

}  // namespace soundtest
