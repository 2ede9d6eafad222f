// The classic URL-variables natives (class 301): load variables into the
// receiver, send its variables (to a window, or with the answer loaded into
// another object), and decode URL-encoded text into its variables. The
// natives only build the core player's URL request; the queue performs it.
#include "player/core/classic/ClassicUrlVariables.h"

#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicRequestHeaders.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <memory>
#include <strings.h>
#include <string>

namespace {

// Turns a script call into a URL request for the core player, or fills the receiver's variables
// from encoded text. The method index picks the route: decoding happens on the spot, the first
// three methods go through makeRequest, and higher indexes post a bare URL. makeRequest checks the
// arguments, puts the receiver's variables into the body or the query, resets the object that
// takes the answer, then queues the request or attaches it to a security decision. In the second
// case onDecision queues or deletes it.
enum UrlVariablesMethod : uintptr_t {
    kLoad = 0,
    kSend = 1,
    kSendAndLoad = 2,
    kDecode = 3,
};

// The low two bits carry the verb and are what loaderArg receives: a posted send-and-load has
// flags 2 | 0xC0 = 0xC2 and loaderArg 2, while a plain load has flags 0xC0 and loaderArg 0.
constexpr uint32_t kGetFlags = 1;
constexpr uint32_t kPostFlags = 2;
constexpr uint32_t kNoWindowFlag = 0x40;
constexpr uint32_t kLoadTargetFlags = 0xC0;
constexpr const char kScriptPrefix[] = "asfunction:";
// "loaded", "_bytesLoaded" and "_bytesTotal" are set with these flag bits.
constexpr uint16_t kResetFlags = 3;

// The receiver's variables as URL-encoded text (its classic text form).
std::string variablesText(CorePlayer* player, ScriptAtom receiver)
{
    // The text is copied into the std::string while its holder is still alive; a null conversion
    // becomes empty text, so callers need no null test.
    const Krgc::SystemText text(player->atomToNewCString(receiver));
    return text.get() ? text.get() : "";
}

// Puts the answer object into its not-yet-loaded state. makeRequest does this before the request
// is queued or checked, and onDecision does not set the values back on a refusal.
void resetTarget(CorePlayer* player, ScriptObject* target)
{
    target->setVariableByCString("loaded", ScriptAtom::boolean(false), kResetFlags);
    target->setVariableByCString("_bytesLoaded", ScriptAtom::integer(0), kResetFlags);
    target->setVariableByCString("_bytesTotal", ScriptAtom::undefined(), kResetFlags);
    (void)player;
}

// Finishes what makeRequest left with the decision. Any result other than kDecisionAllowed counts
// as a refusal.
void onDecision(SecurityCallbackData* decision, int32_t result)
{
    auto* player = static_cast<CorePlayer*>(decision->player());
    auto* request = static_cast<coreplayer::URLRequest*>(decision->userData());
    // The decision lets go of the request here, since the request is about to be queued or
    // deleted.
    decision->setUserData(nullptr);
    if (!player || !request)
        return;
    if (result == SecurityCallbackData::kDecisionAllowed) {
        player->addURLRequest(request);
        return;
    }
    // A refused request with an answer object still reports to it, with null in place of the text;
    // a plain send has no such object and ends without a call.
    if (ScriptObject* target = request->targetObject)
        player->callOnData(target, nullptr);
    delete request;
}

// False is returned only before the request is handed over, and the unique_ptr then frees a
// half-built one. True means queued or submitted for a decision, not that the transfer succeeded.
bool makeRequest(CorePlayer* player, NativeCallInfo* call, uintptr_t method)
{
    if (call->argc < 1)
        return false;
    // Testing the second argument here lets the send-and-load branch further down read argv[1]
    // without checking the count again.
    if (method == kSendAndLoad && (call->argc < 2 || !call->argv[1].isObject()))
        return false;
    const Krgc::SystemText url(player->atomToNewCString(call->argv[0]));
    // The comparison ignores case and covers 11 characters, leaving out the terminator, so
    // "ASFunction:go" is refused as well.
    if (!url.get() || strncasecmp(url.get(), kScriptPrefix, sizeof kScriptPrefix - 1) == 0)
        return false;
    auto request = std::make_unique<coreplayer::URLRequest>(player);
    std::string target = url.get();
    // Sending posts unless the third argument spells GET in any case; a missing or unknown verb
    // keeps POST. A plain load replaces this value below.
    uint32_t flags = kPostFlags;
    bool needsDecision = false;
    if (method == kSend || method == kSendAndLoad) {
        if (call->argc >= 3) {
            const Krgc::SystemText verb(player->atomToNewCString(call->argv[2]));
            if (verb.get() && strcasecmp(verb.get(), "GET") == 0)
                flags = kGetFlags;
        }
        ScriptObject* receiver = player->atomToObject(call->thisAtom);
        const std::string variables = variablesText(player, call->thisAtom);
        // A POST reads its type and headers from members of the receiver, so it needs a real
        // object; a GET needs only the text.
        if (flags == kPostFlags) {
            if (!receiver)
                return false;
            request->setData(variables.c_str(), static_cast<int>(variables.size()));
            ScriptAtom contentType, customHeaders;
            const bool hasType = player->getMemberByCString(receiver, "contentType", &contentType) &&
                                 !contentType.isUndefined();
            const Krgc::SystemText type(hasType ? player->atomToNewCString(contentType) : nullptr);
            if (type.get()) {
                // A nonzero answer forces the security decision below even when the header text is
                // empty.
                needsDecision = player->decodeMultipartVariables(
                                    player->multipartContext(), type.get(),
                                    reinterpret_cast<const uint8_t*>(variables.data()),
                                    static_cast<int32_t>(variables.size())) != 0;
            }
            ScriptObject* headers = player->getMemberByCString(receiver, "_customHeaders", &customHeaders)
                                        ? player->atomToObject(customHeaders)
                                        : nullptr;
            const Krgc::SystemText text(buildRequestHeaders(player, type.get(), headers, nullptr, nullptr, nullptr));
            request->setHeaders(text.get());
        } else if (!variables.empty()) {
            // Variables "x=1" sent to "page" give "page?x=1"; without variables the URL gets no
            // question mark.
            target += "?" + variables;
        }
    }
    request->setUrl(target.c_str());
    ScriptObject* targetObject = nullptr;
    if (method == kLoad) {
        flags = kLoadTargetFlags;
        targetObject = player->atomToObject(call->thisAtom);
    } else if (method == kSend) {
        // A missing, undefined or null window is marked in the flags instead: a POST then carries
        // 2 | 0x40 = 0x42.
        if (call->argc < 2 || call->argv[1].isUndefined() || call->argv[1].isNull()) {
            flags |= kNoWindowFlag;
        } else {
            const Krgc::SystemText window(player->atomToNewCString(call->argv[1]));
            request->setTarget(window.get());
        }
    } else if (method == kSendAndLoad) {
        flags |= kLoadTargetFlags;
        targetObject = player->atomToObject(call->argv[1]);
    }
    request->flags = flags;
    request->loaderArg = static_cast<int>(flags & (kGetFlags | kPostFlags));
    request->targetObject = targetObject;
    if (targetObject)
        resetTarget(player, targetObject);
    SecurityContext* context = player->currentSecurityContext();
    request->securityContext = context;
    // Only the POST branch above sets header text or needsDecision; a request with neither goes
    // straight to the queue.
    const bool hasHeaders = request->headers && *request->headers;
    if ((hasHeaders || needsDecision) && context) {
        auto* decision = new SecurityCallbackData(player, context, &onDecision, context->urlText(), request->url,
                                                  request->url, "", 1, true, true);
        const HttpHeaders parsed(request->headers, HttpHeaders::kPlain);
        const std::unique_ptr<HttpHeaderName> names(parsed.parseToList());
        for (const HttpHeaderName* name = names.get(); name; name = name->m_next)
            decision->headerNames().push_back(name->m_name);
        // The decision must hold the request before the check starts, so that onDecision finds it
        // however soon it is called. From here on this function must not touch the request.
        decision->setUserData(request.release());
        player->checkURLSecurity(decision);
        return true;
    }
    player->addURLRequest(request.release());
    return true;
}

} // namespace

void urlVariablesNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    const uintptr_t method = call->methodIndex;
    // Decoding gives script no answer: call->result is left as it was on both exits.
    if (method == kDecode) {
        ScriptObject* receiver = player->atomToObject(call->thisAtom);
        if (!receiver || call->argc < 1)
            return;
        const Krgc::SystemText text(player->atomToNewCString(call->argv[0]));
        player->decodeURLVariables(receiver, text.get(), player->useCodePage(), player->currentVersion(), true,
                                   false, nullptr);
        return;
    }
    if (method > kDecode) {
        // Any other index: a plain request for the URL.
        if (call->argc < 1)
            return;
        const Krgc::SystemText url(player->atomToNewCString(call->argv[0]));
        auto* request = new coreplayer::URLRequest(player);
        request->setUrl(url.get());
        request->flags = kPostFlags;
        request->securityContext = player->currentSecurityContext();
        player->addURLRequest(request);
        call->result = ScriptAtom::boolean(true);
        return;
    }
    call->result = ScriptAtom::boolean(makeRequest(player, call, method));
}
