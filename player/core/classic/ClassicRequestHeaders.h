// The request headers of classic content: a classic array of alternating
// names and values turned into the header text (RequestHeaders.h).
#pragma once

#include "player/core/classic/RequestHeaders.h"

class CorePlayer;
class ScriptObject;

namespace tolvane {
class Toplevel;
}

// headers: a classic array of alternating names and values (pairs whose
// elements are not both strings are skipped), or null. With a toplevel a
// refusal raises ArgumentError 2096. A new zero-terminated text
// (Krgc::systemFree); *contentTypeSet (when given) tells whether a content
// type came from the argument or from a "Content-Type" header.
char* buildRequestHeaders(CorePlayer* player, const char* contentType, ScriptObject* headers,
                          tolvane::Toplevel* toplevel, CHTTPHeaderFilter* filter, bool* contentTypeSet);
