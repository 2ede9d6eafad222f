// zinth.system.Capabilities: the getters that are not a plain member read.
#include "api/system/CapabilitiesClass.h"

#include "api/system/StaticClassRefusal.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/AtomConversions.h"

namespace tolvane {

Atom CapabilitiesClass::construct(int32_t, Atom*)
{
    refuseConstructionQualified(this);
}

uint32_t CapabilitiesClass::get__internal()
{
    return static_cast<uint32_t>(doubleToInt32(readClassicCapability(this, "_internal")));
}

String* CapabilitiesClass::get_touchscreenType()
{
    PlayerAvmCore* core = PlayerToplevel::of(toplevel())->playerCore();
    CorePlayer* player = core ? core->corePlayer() : nullptr;
    const int kind = player ? player->platformAnswerB() : 0;
    const char* name = kind == 1 ? "finger" : kind == 2 ? "stylus" : "none";
    return ClassClosure::core()->internConstantCString(name);
}

}  // namespace tolvane
