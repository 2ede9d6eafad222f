// The classic capability reads of the Capabilities natives.
#include "api/system/ClassicCapabilities.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityScopes.h"
#include "vm/objects/ClassClosure.h"

namespace tolvane {

double classicCapabilityValue(const ScriptAtom& value)
{
    return value.isNumberType() ? value.numberValue() : 0;
}

double readClassicCapability(ClassClosure* capabilitiesClass, const char* name)
{
    auto* toplevel = PlayerToplevel::of(capabilitiesClass->toplevel());
    CorePlayer* player = toplevel->playerCore()->corePlayer();
    SecurityContextScope scope(*player);
    SecurityContext* context = toplevel->getActiveSecurityContext();
    scope.enter(context);
    ::ScriptObject* global = player->domainGlobalObject(context);
    if (!global)
        return 0;
    ScriptAtom system;
    if (!player->getMemberByCString(global, "System", &system) || system.typeCode() != ScriptAtom::kTypeObject)
        return 0;
    ScriptAtom capabilities;
    if (!player->getMemberByCString(system.objectValue(), "capabilities", &capabilities) ||
        capabilities.typeCode() != ScriptAtom::kTypeObject)
        return 0;
    ScriptAtom value;
    if (!player->getMemberByCString(capabilities.objectValue(), name, &value))
        return 0;
    return classicCapabilityValue(value);
}

}  // namespace tolvane
