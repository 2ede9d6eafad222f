// The classic capability reads of the Capabilities natives.
#include "api/system/ClassicCapabilities.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityScopes.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane {

namespace {

// The one walk of every reader: the member of the name of
// System.capabilities, handed to convert while the running code's context
// is active; fallback when a link of the path is missing or not an object.
template <typename Result, typename Convert>
Result readCapability(ClassClosure* capabilitiesClass, const char* name, Result fallback, Convert convert)
{
    // Outside a player (a bare toplevel of the class library) there is no
    // classic object to read.
    auto* toplevel = dynamic_cast<PlayerToplevel*>(capabilitiesClass->toplevel());
    PlayerAvmCore* core = toplevel ? toplevel->playerCore() : nullptr;
    CorePlayer* player = core ? core->corePlayer() : nullptr;
    if (!player)
        return fallback;
    SecurityContextScope scope(*player);
    SecurityContext* context = toplevel->getActiveSecurityContext();
    scope.enter(context);
    // The player's classic global object, made for the running code's
    // domain on its first use, as classic content would reach it.
    ::ScriptObject* global = context ? player->getGlobalObject(true) : nullptr;
    if (!global)
        return fallback;
    ScriptAtom system;
    if (!player->getMemberByCString(global, "System", &system) || system.typeCode() != ScriptAtom::kTypeObject)
        return fallback;
    ScriptAtom capabilities;
    if (!player->getMemberByCString(system.objectValue(), "capabilities", &capabilities) ||
        capabilities.typeCode() != ScriptAtom::kTypeObject)
        return fallback;
    ScriptAtom value;
    if (!player->getMemberByCString(capabilities.objectValue(), name, &value))
        return fallback;
    return convert(value.effective(), core, toplevel);
}

}  // namespace

double classicCapabilityValue(const ScriptAtom& value)
{
    return value.isNumberType() ? value.numberValue() : 0;
}

double readClassicCapability(ClassClosure* capabilitiesClass, const char* name)
{
    return readCapability(capabilitiesClass, name, 0.0,
                          [](const ScriptAtom& value, PlayerAvmCore*, Toplevel*) { return classicCapabilityValue(value); });
}

bool readClassicCapabilityBoolean(ClassClosure* capabilitiesClass, const char* name)
{
    return readCapability(capabilitiesClass, name, false, [](const ScriptAtom& value, PlayerAvmCore*, Toplevel*) {
        return value.typeCode() == ScriptAtom::kTypeBoolean && value.boolValue();
    });
}

String* readClassicCapabilityString(ClassClosure* capabilitiesClass, const char* name)
{
    return readCapability(capabilitiesClass, name, static_cast<String*>(nullptr),
                          [](const ScriptAtom& value, PlayerAvmCore* core, Toplevel*) -> String* {
                              if (!value.isStringType())
                                  return nullptr;
                              return core->newStringFromStringRep16(value.stringValue());
                          });
}

ArrayObject* readClassicCapabilityArray(ClassClosure* capabilitiesClass, const char* name)
{
    return readCapability(capabilitiesClass, name, static_cast<ArrayObject*>(nullptr),
                          [](const ScriptAtom& value, PlayerAvmCore* core, Toplevel* toplevel) -> ArrayObject* {
                              if (value.typeCode() != ScriptAtom::kTypeObject)
                                  return nullptr;
                              ::ScriptObject* list = value.objectValue();
                              if (list->kind() != ::ScriptObject::kKindArray)
                                  return nullptr;
                              auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
                              ArrayObject* out = arrays->newArray();
                              const int32_t length = list->getLength();
                              uint32_t kept = 0;
                              for (int32_t i = 0; i < length; ++i) {
                                  ScriptAtom element;
                                  list->getElement(i, &element);
                                  if (!element.isStringType())
                                      continue;
                                  out->setUintProperty(kept++,
                                                       core->newStringFromStringRep16(element.stringValue())->toAtom());
                              }
                              return out;
                          });
}

}  // namespace tolvane
