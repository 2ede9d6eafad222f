/*
 * Answers short script calls: a handler takes a NativeCallInfo, picks the operation by methodIndex
 * where it serves several, and writes its answer to call->result. A path that returns early leaves
 * the result as it came in, so script sees whatever the caller preset. Nothing is kept here
 * between calls: lasting state sits in the player or, for a Boolean, in the object's kind and
 * native data. The sandbox and cache queries first pass through privilegedContext and do nothing
 * without a privileged caller.
 */
#include "player/core/classic/ClassicSmallNatives.h"

#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CrossDomainCache.h"
#include "player/display/actions/ActionContext.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/text/Utf8.h"
#include "player/security/UrlText.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// The cast is unchecked, so these natives must be registered only with a player that really is a
// CorePlayer.
CorePlayer* smallNativesPlayer(NativeCallInfo* call)
{
    return static_cast<CorePlayer*>(call->player);
}

// Under SWF 6 and later texts are UTF-8; before, the system code page.
constexpr int kFirstUtf8Version = 6;

// The current security context when it is privileged, else null.
SecurityContext* privilegedContext(CorePlayer* player)
{
    SecurityContext* context = player->currentSecurityContext();
    return context && context->domainFlag() ? context : nullptr;
}

}  // namespace

void constructorCallNative(NativeCallInfo* call)
{
    // The current context is the one of this native's own call; the
    // function that called it runs in the context before.
    const ActionContext* own = smallNativesPlayer(call)->currentActionContext();
    // Either link may be missing; both cases answer false instead of leaving the result unset.
    const ActionContext* running = own ? own->previous : nullptr;
    call->result.setBool(running && running->callKind == kConstructorCallKind);
}

void mouseNative(NativeCallInfo* call)
{
    if (call->methodIndex > 1)
        return;
    // Method 0 shows the pointer and method 1 hides it; the answer is the integer 1 or 0, not a
    // boolean.
    const bool wasShown = smallNativesPlayer(call)->setPointerVisible(call->methodIndex == 0);
    call->result.setInt(wasShown ? 1 : 0, call->player);
}

void updateAfterEventNative(NativeCallInfo* call)
{
    smallNativesPlayer(call)->requestUpdateAfterEvent();
}

// Works in place on a private copy of the text. Only ASCII letters change, one byte for one byte,
// so the length stays the same. Index 0 means upper case, any other index lower case.
void stringCaseNative(NativeCallInfo* call)
{
    ClassicPlayer* player = call->player;
    const Krgc::SystemText text(player->atomToNewCString(call->thisAtom));
    if (!text)
        return;
    const bool upper = call->methodIndex == 0;
    const bool utf8 = player->currentVersion() >= kFirstUtf8Version;
    auto* bytes = reinterpret_cast<uint8_t*>(text.get());
    for (size_t at = 0; bytes[at];) {
        const uint8_t byte = bytes[at];
        // In a double-byte code page the second byte may equal an ASCII letter: after a lead byte
        // 0x83, a 0x61 is half a character and must not become 0x41.
        if (byte >= 0x80) {
            // A character of several bytes is skipped whole, never past the end.
            size_t length = utf8 ? static_cast<size_t>(multiByteCharLength(byte)) : (isLeadByte(byte) ? 2 : 1);
            while (length-- > 0 && bytes[at])
                ++at;
            continue;
        }
        if (upper && byte >= 'a' && byte <= 'z')
            bytes[at] = static_cast<uint8_t>(byte - 32);
        else if (!upper && byte >= 'A' && byte <= 'Z')
            bytes[at] = static_cast<uint8_t>(byte + 32);
        ++at;
    }
    call->result.setCString(player, text.get(), player->currentVersion());
}

// Method 2 converts or constructs, 0 gives the value and 1 its text.
void booleanNative(NativeCallInfo* call)
{
    ClassicPlayer* player = call->player;
    const uintptr_t method = call->methodIndex;
    if (method == 2 && !call->isConstructor) {
        if (call->argc >= 1)
            call->result.setBool(player->atomToBoolean(call->argv[0]));
        return;
    }
    ScriptObject* self = player->atomToObject(call->thisAtom);
    if (!self)
        return;
    if (method == 2) {
        // The && binds before the ?:, so a missing argument stores 0.
        self->setNativeData(call->argc >= 1 && player->atomToBoolean(call->argv[0]) ? 1 : 0);
        self->setKind(kClassicBooleanKind);
        return;
    }
    // Only an object that method 2 has marked answers; a method borrowed by another object leaves
    // the result alone.
    if (self->kind() != kClassicBooleanKind || method > 1)
        return;
    const bool value = self->info() && self->info()->nativeData != 0;
    if (method == 0)
        call->result.setBool(value);
    else
        call->result.setCString(player, value ? "true" : "false", player->currentVersion());
}

void viewStateNative(NativeCallInfo* call)
{
    if (call->methodIndex != 0 || !call->thread || !call->thread->m_view)
        return;
    // The view a display list is shown by: the main display list's is the
    // stage view, with the platform's view client behind it.
    CorePlayer* player = smallNativesPlayer(call);
    DisplayList* list = DisplayList::fromView(call->thread->m_view);
    // Only false is ever written; in other cases the preset result stands.
    if (list == player->mainDisplayList() && player->stageViewClient())
        call->result.setBool(false);
}

void sandboxQueryNative(NativeCallInfo* call)
{
    if (call->methodIndex != 101)
        return;
    CorePlayer* player = smallNativesPlayer(call);
    if (!privilegedContext(player))
        return;
    // True is provisional: a non-zero status from the lookup below turns it into false.
    call->result.setBool(true);
    int status = 0;
    player->securityContextForURL(&status, false);
    if (status != 0)
        call->result.setBool(false);
}

void assetCacheNative(NativeCallInfo* call)
{
    CorePlayer* player = smallNativesPlayer(call);
    if ((call->methodIndex != 206 && call->methodIndex != 207) || !privilegedContext(player))
        return;
    CrossDomainCache* cache = player->crossDomainCache();
    if (!cache)
        return;
    // Method 206 returns nothing. For 207 the pass through uint32_t keeps the number from being
    // negative.
    if (call->methodIndex == 206)
        cache->ensureSpace();
    else
        call->result.setDouble(static_cast<double>(static_cast<uint32_t>(cache->getCacheSizeLimit())), player);
}
