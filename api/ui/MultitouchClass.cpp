/*
 * Lets script read and switch the player's touch input mode and ask what touch input is supported.
 * Mode names and numbers are converted through one table in both directions, so a name that was
 * set reads back as the same name. Without a player, reads fall back to "none", false, 0 or null,
 * and a write has no effect beyond checking its name.
 */
#include "api/ui/MultitouchClass.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

namespace tolvane {

namespace {

// The MultitouchInputMode values and the modes they stand for (each mode is
// its capability bit).
const PlayerToplevel::EnumEntry kInputModes[] = {{"none", 0}, {"touchPoint", 1}, {"gesture", 2}, {nullptr, 0}};

CorePlayer* playerOf(Toplevel* toplevel)
{
    PlayerAvmCore* core = PlayerToplevel::of(toplevel)->playerCore();
    return core ? core->corePlayer() : nullptr;
}

}  // namespace

Atom MultitouchClass::construct(int32_t, Atom*)
{
    // throwError leaves by throwing, which is why no Atom is returned.
    ErrorClass::throwError(toplevel()->argumentErrorClass(), kNotConstructible,
                           core()->newStringFromUtf8CString("Multitouch"));
}

String* MultitouchClass::get_inputMode()
{
    CorePlayer* player = playerOf(toplevel());
    const int32_t mode = player ? player->getInputMode() : 0;
    return PlayerToplevel::of(toplevel())->enumArgumentName(kInputModes, "inputMode", mode);
}

void MultitouchClass::set_inputMode(String* value)
{
    // The name is checked before the player is fetched, so a bad name throws even without a
    // player.
    const int32_t wanted = PlayerToplevel::of(toplevel())->lookupEnumArgument(kInputModes, "inputMode", value);
    CorePlayer* player = playerOf(toplevel());
    if (!player || player->getInputMode() == wanted)
        return;
    // Going from "touchPoint" to "gesture" calls setInputMode(0), then setInputMode(2).
    player->setInputMode(0);
    player->setInputMode(static_cast<uint8_t>(wanted));
}

bool MultitouchClass::get_supportsTouchEvents()
{
    CorePlayer* player = playerOf(toplevel());
    // The support word is a set of bits: 3 makes both this and the gesture query true, 2 only the
    // gesture one.
    return player && (player->getMultitouchSupport() & 1) != 0;
}

bool MultitouchClass::get_supportsGestureEvents()
{
    CorePlayer* player = playerOf(toplevel());
    return player && (player->getMultitouchSupport() & 2) != 0;
}

ObjectVectorObject* MultitouchClass::get_supportedGestures()
{
    CorePlayer* player = playerOf(toplevel());
    if (!player)
        return nullptr;
    const auto names = player->getSupportedGestures();
    // Null means no list at all; a list that is present but empty gives an empty Vector.
    if (!names)
        return nullptr;
    Toplevel* top = toplevel();
    ObjectVectorObject* vector = VectorClass::of(top)->newVector(top->stringClass, 0);
    for (const std::string& name : *names) {
        const Atom item = core()->internConstantCString(name.c_str())->toAtom();
        vector->push(&item, 1);
    }
    return vector;
}

int32_t MultitouchClass::get_maxTouchPoints()
{
    CorePlayer* player = playerOf(toplevel());
    return player ? player->getMaxTouchPoints() : 0;
}

}  // namespace tolvane
