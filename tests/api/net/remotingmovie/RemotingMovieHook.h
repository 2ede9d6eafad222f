// What the remoting movie's test hands the movie's compiled code, and what
// the code observed: the two gateway URLs and the idle time-out, one line per observation in
// order, and the two connections the code made (counted by the code,
// rooted by the test, which gives the counts back), so that a collection
// while the calls travel leaves them alone.
#pragma once

#include <string>
#include <vector>

namespace tolvane {
class ScriptObject;
}

namespace tolvane::aot::remotingclient {

extern std::string gatewayUrl;
extern std::string brokenGatewayUrl;
// When above 0, the gateway connection's httpIdleTimeout (milliseconds).
extern double idleTimeoutMs;
extern std::vector<std::string> observed;
extern ScriptObject* connections[2];

}  // namespace tolvane::aot::remotingclient
