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

// Queues one hostile answer that ends (never held open: a client without an
// idle time-out would wait for ever), after a redirect to redirectPath one
// time in four; answers what was queued, for the failure message.
std::string pushEndingHostileAnswer(ScriptedHttpServer& server, std::mt19937& random, const char* redirectPath);

}  // namespace testsupport
