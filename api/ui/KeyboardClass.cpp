/*
 * Answers script's keyboard queries by asking the core player afresh on each call; no answer is
 * kept here. When there is no player, each query has a fixed answer: false, "none" or, for the
 * access test, true. Construction is refused by throwing.
 */
#include "api/ui/KeyboardClass.h"

#include "api/system/StaticClassRefusal.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/security/SecurityContext.h"
#include "vm/core/AvmCore.h"

namespace tolvane {

namespace {

bool keyToggled(ClassClosure* cls, int32_t keyCode)
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(cls);
    return player && player->viewClient()->isKeyToggled(keyCode);
}

}  // namespace

Atom KeyboardClass::construct(int32_t, Atom*)
{
    refuseConstructionQualified(this);
}

bool KeyboardClass::get_capsLock()
{
    return keyToggled(this, kCapsLockKey);
}

bool KeyboardClass::get_numLock()
{
    return keyToggled(this, kNumLockKey);
}

bool KeyboardClass::isAccessible()
{
    // Fetched before the key event is looked at, so the error for no running code comes even when
    // no event has been recorded.
    SecurityContext* running = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    SecurityContext* owner = player ? player->currentKeyEvent().m_securityContext : nullptr;
    if (!owner)
        return true;
    return running && running->canAccess(owner, true);
}

bool KeyboardClass::get_hasVirtualKeyboard()
{
    // The player's view-client request 0 asks whether a soft keyboard is
    // offered (a desktop player offers none; the device shell does).
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    return player && player->viewClientRequest(0, 0);
}

String* KeyboardClass::get_physicalKeyboardType()
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    const uint32_t types = player ? player->viewClient()->physicalKeyboardTypes() : 0;
    // Alphanumeric is tested first: with both bits set (1 | 2 = 3) the answer is "alphanumeric",
    // with 2 alone "keypad", with 0 "none".
    const char* name = (types & kAlphanumericKeyboard) ? "alphanumeric" : (types & kKeypad) ? "keypad" : "none";
    return core()->internConstantCString(name);
}

}  // namespace tolvane
