#include "player/core/classic/ClassicSystemNatives.h"

#include "host/ui/Clipboard.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicArguments.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/render/ViewWindowLink.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

namespace {

enum ImeMethod : uintptr_t {
    kImeEnabled = 0,
    kImeSetEnabled = 1,
    kImeConversionMode = 2,
    kImeSetConversionMode = 3,
    kImeSetCompositionString = 4,
    kImeDoConversion = 5,
};

// The security log's message for a clipboard write refused to content
// without trusted access, and its level (error).
constexpr int kClipboardRefusedMessage = 101;
constexpr int kClipboardRefusedLevel = 3;

constexpr uint32_t kDefaultRedrawRegionColor = 0xFF0000;

// The text of a string argument (owned by the caller), or null when the
// argument is missing or not a string.
char* stringArgument(CorePlayer* player, const NativeCallInfo* call)
{
    if (call->argc < 1 || !call->argv[0].effective().isStringType())
        return nullptr;
    return player->atomToNewCString(call->argv[0]);
}

// The input-method requests that carry a text argument: false without the
// text (or, for the composition string, without a focused field).
bool imeTextRequest(CorePlayer* player, const NativeCallInfo* call, ViewWindowLink* link, uintptr_t index)
{
    if (index == kImeSetCompositionString && !player->getViewFocusObject())
        return false;
    char* text = stringArgument(player, call);
    if (!text)
        return false;
    bool answer = false;
    if (link) {
        answer = index == kImeSetConversionMode ? link->imeSetConversionMode(text)
                                                : link->imeSetCompositionString(text);
    }
    Krgc::systemFree(text);
    return answer;
}

// The decision's answer told to the asking object, when it still lives.
void tellResolveResult(SecurityCallbackData* decision, int32_t result)
{
    auto* player = static_cast<CorePlayer*>(decision->player());
    auto* handle = static_cast<ScriptObjectHandle*>(decision->userData());
    decision->setUserData(nullptr);
    ScriptObject* receiver = handle ? handle->getObject(true) : nullptr;
    if (!player || !receiver)
        return;
    player->inSecurityContextScope(decision->requestingContext(), [&] {
        ScriptAtom url;
        url.setZinthString(player, decision->targetUrl(), player->currentVersion());
        const char* method =
            result == SecurityCallbackData::kDecisionAllowed ? "onResolveSuccess" : "onResolveFailure";
        // The receiver's own method, with the URL on the argument stack.
        player->pushArgument(url);
        if (player->callMethodByName(receiver, method, 1))
            player->doActions(1);
        player->popResult();
    });
}

}  // namespace

void imeNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (!player)
        return;
    ViewWindowLink* link = player->getWindowLink();
    switch (call->methodIndex) {
    case kImeEnabled:
        call->result.setBool(link && link->imeIsEnabled());
        break;
    case kImeSetEnabled: {
        const bool given = call->argc >= 1 && call->argv[0].effective().typeCode() == ScriptAtom::kTypeBoolean;
        call->result.setBool(given && link && link->imeSetEnabled(player->atomToBoolean(call->argv[0])));
        break;
    }
    case kImeConversionMode:
        call->result.setCString(player, link ? link->imeGetConversionMode() : "UNKNOWN", player->currentVersion());
        break;
    case kImeSetConversionMode:
    case kImeSetCompositionString:
        call->result.setBool(imeTextRequest(player, call, link, call->methodIndex));
        break;
    case kImeDoConversion:
        call->result.setBool(link && link->imeDoConversion());
        break;
    default:
        break;
    }
}

void urlResolveNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (!player || call->methodIndex != 0)
        return;
    ScriptObject* receiver = call->thisAtom.toScriptObject();
    SecurityContext* context = receiver ? receiver->getPlayerSecurityContext() : nullptr;
    if (!context)
        return;
    char* url = stringArgument(player, call);
    if (!url)
        return;
    const char* own = context->urlText() ? context->urlText() : "";
    auto* decision = new SecurityCallbackData(player, context, &tellResolveResult, own, url, url, own, 1, false, false);
    // The record is a root over itself: the handle it holds stays while the
    // decision waits, and tells whether the receiver is still there.
    decision->setUserData(receiver->getWeakHandle());
    Krgc::systemFree(url);
    player->checkURLSecurity(decision);
}

void showRedrawRegionsNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (!player || call->methodIndex != 1 || call->argc < 1)
        return;
    const bool on = player->atomToBoolean(call->argv[0]);
    // Outlining redrawn regions is a debugging aid: a player that allows
    // debugging permits it.
    if (!player->debuggingAllowed())
        return;
    player->setRedrawRegionsMode(on);
    const uint32_t color = call->argc >= 2 ? static_cast<uint32_t>(classicIntegerArgument(player, call->argv[1]))
                                           : kDefaultRedrawRegionColor;
    player->setShowRedrawRegions(color & 0xFFFFFFu);
}

void setClipboardNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (!player || call->methodIndex != 0 || call->argc != 1)
        return;
    ScriptPlayer* movie = call->thread ? call->thread->m_movie.value() : nullptr;
    SecurityContext* context = movie ? tolvane::PlayerAvmCore::movieSecurityContext(movie) : nullptr;
    if (!context || !player->hasTrustedAccess(context)) {
        player->logPolicyFileMessage(kClipboardRefusedLevel, kClipboardRefusedMessage, false, nullptr, 0);
        return;
    }
    char* text = player->atomToNewCString(call->argv[0]);
    if (!text)
        return;
    platformSetClipboardText(text, player->currentVersion());
    Krgc::systemFree(text);
}

void platformSetClipboardText(const char* text, int32_t version)
{
    // The player's texts are UTF-8 whatever the content's version, as the
    // host's clipboard keeps them.
    (void)version;
    host::processClipboard().setText(text ? text : "");
}
