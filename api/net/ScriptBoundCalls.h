// What the script-bound core connection, remoting packet and stream do when
// the core hands them an answer for script: a remoting reply's body goes to
// a client method or to the Responder of the pending call its target
// numbers, and a pending call's answer goes to its Responder's result or
// status function. The core classes' overrides call these; the pending calls
// themselves are the core connection's, reached through the lookup given.
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstdint>
#include <functional>
#include <vector>

class ScriptObject;

namespace tolvane {

class NetConnectionObject;
class ResponderObject;

// The Responder a pending call's classic object carries (a classic object
// backed by a script object), or null.
ResponderObject* responderOfPendingCall(::ScriptObject* pendingCall);

// The answer to a pending call: the Responder's result function for a
// result, else its status function, with the value converted; errors are
// reported by the Responder's content. False when nothing was called.
bool invokeResponder(::ScriptObject* pendingCall, bool isResult, ::ScriptAtom value);

// One body of a remoting reply. A target without '/' (or empty) goes to the
// client method of that name when the client (the connection itself while
// none is set) has such a property, or always with force. A target
// "<number>/<method>" (the number in decimal, not 0) marks the call number
// answered, then "onResult" or "onStatus" reaches the Responder of that
// pending call, when there is one; any other method, a number that is not
// one, or an empty number delivers nothing. An error on the way goes to the
// uncaught-error report of the front end's content. Always true.
struct RemotingCalls {
    // The pending call of a number, or null.
    std::function<::ScriptObject*(int32_t id)> findPendingCallById;
    // The numbers answered, in order.
    std::vector<int32_t>* answered = nullptr;
};
bool handleRemotingResponse(NetConnectionObject* frontEnd, const char* target, ::ScriptAtom value, bool force,
                            const RemotingCalls& calls);

}  // namespace tolvane
