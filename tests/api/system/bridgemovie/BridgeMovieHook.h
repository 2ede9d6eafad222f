// What the sandbox-bridge movie's test hands the loading movie's compiled
// code, and what the code of both movies observed: the child movie's URL,
// one line per observation in order, the parent's function offered to the
// child (compared, never read, by the child), and the weak Dictionary the
// parent filled before it asked for a collection.
#pragma once

#include <string>
#include <vector>

namespace tolvane {
class ScriptObject;
}

namespace tolvane::aot::bridgeparent {

extern std::string childMovieUrl;
extern std::vector<std::string> observed;
extern const void* parentAnswer;
// Counted by the parent's code, rooted by the test, which gives the count
// back.
extern ScriptObject* weakDictionary;

}  // namespace tolvane::aot::bridgeparent
