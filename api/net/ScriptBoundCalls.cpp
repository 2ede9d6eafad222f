#include "api/net/ScriptBoundCalls.h"

#include "api/net/ClassicValueBridge.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/ResponderObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/Multiname.h"

#include <cstring>
#include <string>

namespace tolvane {

namespace {

constexpr uint8_t kBackedByScriptObject = 39;

// The call number of a target's number part: decimal digits only, not 0,
// within int32 (a larger number names no call); -1 otherwise.
int32_t callNumberOf(const std::string& digits)
{
    if (digits.empty())
        return -1;
    int64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
        if (number > INT32_MAX)
            return -1;
    }
    return number == 0 ? -1 : static_cast<int32_t>(number);
}

}  // namespace

ResponderObject* responderOfPendingCall(::ScriptObject* pendingCall)
{
    if (!pendingCall || pendingCall->kind() != kBackedByScriptObject)
        return nullptr;
    const Atom backing = static_cast<Atom>(pendingCall->info()->nativeData);
    return isNonNullObject(backing) ? dynamic_cast<ResponderObject*>(atomToObject(backing)) : nullptr;
}

bool invokeResponder(::ScriptObject* pendingCall, bool isResult, ::ScriptAtom value)
{
    ResponderObject* responder = responderOfPendingCall(pendingCall);
    if (!responder)
        return false;
    const Atom converted = scriptAtomToAtom(responder->toplevel(), value);
    return invokeClosureCatching(responder, isResult ? responder->result() : responder->status(), converted);
}

bool handleRemotingResponse(NetConnectionObject* frontEnd, const char* target, ::ScriptAtom value, bool force,
                            const RemotingCalls& calls)
{
    const std::string name = target ? target : "";
    const size_t lastSlash = name.rfind('/');
    if (lastSlash == std::string::npos) {
        if (!frontEnd)
            return true;
        PlayerAvmCore* core = PlayerAvmCore::of(frontEnd->core());
        PlayerToplevel* top = PlayerToplevel::of(frontEnd->toplevel());
        ExceptionFrame frame;
        frame.run(
            core,
            [&] {
                frame.catchAction = ExceptionFrame::kCatch;
                ScriptObject* client = frontEnd->clientOrSelf();
                const Multiname member = top->publicNameOn(client, name.c_str());
                if (force || top->hasProperty(client->toAtom(), &member, client->vtable))
                    frontEnd->callClientMethod(name.c_str(), &value, 1, frontEnd, nullptr);
            },
            [&](Exception* thrown) { core->reportUncaughtError(thrown, top); });
        return true;
    }

    const std::string method = name.substr(lastSlash + 1);
    const size_t previousSlash = lastSlash == 0 ? std::string::npos : name.rfind('/', lastSlash - 1);
    const size_t numberStart = previousSlash == std::string::npos ? 0 : previousSlash + 1;
    const int32_t number = callNumberOf(name.substr(numberStart, lastSlash - numberStart));
    if (number < 0)
        return true;
    ::ScriptObject* pending = calls.findPendingCallById ? calls.findPendingCallById(number) : nullptr;
    if (calls.answered)
        calls.answered->push_back(number);
    ResponderObject* responder = responderOfPendingCall(pending);
    if (!responder)
        return true;
    const bool result = method == "onResult";
    if (!result && method != "onStatus")
        return true;
    // The Responder's functions report their own errors; the conversion
    // cannot raise.
    const Atom converted = scriptAtomToAtom(responder->toplevel(), value);
    invokeClosureCatching(responder, result ? responder->result() : responder->status(), converted);
    return true;
}

}  // namespace tolvane
