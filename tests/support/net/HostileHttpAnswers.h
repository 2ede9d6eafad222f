// Hostile answers of an HTTP server, one at a time from a seeded generator:
// random status lines, header floods, chunked codings that lie about their
// sizes, lengths smaller and larger than the body, a gigabyte promised and
// one byte sent (now and then held open), a slow drip of a valid answer,
// random bytes, and valid answers. The tests of every HTTP client of the
// player drive their loads with them.
#pragma once

#include "tests/support/net/ScriptedHttpServer.h"

#include <random>
#include <string>

namespace testsupport {

// One hostile answer; kind names it for the failure message.
ScriptedHttpServer::Answer hostileAnswer(std::mt19937& random, std::string& kind);

}  // namespace testsupport
