#include "api/ui/ExternalInterfaceClass.h"

#include "api/system/StaticClassRefusal.h"
#include "api/toplevel/PlayerToplevel.h"
#include "api/ui/ExternalCallbackAS3.h"
#include "player/classic/natives/ExternalInterface.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

namespace {

CorePlayer* playerOf(ClassClosure* cls)
{
    return PlayerAvmCore::corePlayerOf(cls);
}

[[noreturn]] void throwNull(Toplevel* toplevel, const char* argument)
{
    ErrorClass::throwError(toplevel->typeErrorClass(), ExternalInterfaceClass::kParameterNull,
                           toplevel->core()->newStringFromUtf8CString(argument));
}

// A host answer as a string (decoded from UTF-8 and freed), or null.
String* takeAnswer(AvmCore* core, char* answer)
{
    if (!answer)
        return nullptr;
    String* text = core->newStringFromUtf8CString(answer);
    Krgc::systemFree(answer);
    return text;
}

// Whether a binding is what the script-text form writes: a variable, or an
// accessor with a getter.
bool writtenBinding(uint32_t binding)
{
    const uint32_t kind = bindingKind(binding);
    return kind == kBindVar || kind == kBindGetter || kind == kBindGetSet;
}

}  // namespace

Atom ExternalInterfaceClass::construct(int32_t, Atom*)
{
    refuseConstructionQualified(this);
}

bool ExternalInterfaceClass::get_available()
{
    CorePlayer* player = playerOf(this);
    return player && ExternalInterface::isAvailable(player);
}

String* ExternalInterfaceClass::get_objectID()
{
    CorePlayer* player = playerOf(this);
    return player ? takeAnswer(core(), ExternalInterface::objectID(player)) : nullptr;
}

void ExternalInterfaceClass::_initJS()
{
    CorePlayer* player = playerOf(this);
    if (!player)
        return;
    OutboundScriptingSecurityCheckerAS3 checker(toplevel());
    ExternalInterface::sendHelperScript(player, PlayerToplevel::of(toplevel())->getActiveSecurityContext(), &checker);
}

ArrayObject* ExternalInterfaceClass::_getPropNames(Atom object)
{
    AvmCore* c = core();
    ArrayObject* names = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray(0);
    if (!isNonNullObject(object))
        return names;
    ScriptObject* target = atomToObject(object);
    for (Traits* level = target->traits(); level; level = level->baseTraits()) {
        QualifiedNameTable* own = level->getBindings()->table();
        for (uint32_t c0 = own->nextIndex(0); c0; c0 = own->nextIndex(c0)) {
            String* name = own->nameAt(c0);
            Namespace* ns = own->namespaceAt(c0);
            if (!name || !ns || ns->getKind() != Namespace::kPublic || !ns->getURI()->isEmpty())
                continue;
            if (!writtenBinding(static_cast<uint32_t>(own->valueAt(c0))))
                continue;
            const Atom entry = name->toAtom();
            names->push(&entry, 1);
        }
    }
    if (!target->isDynamic())
        return names;
    Traits* functionTraits = static_cast<Traits*>(c->builtinTraits[kBuiltinFunction - 1]);
    for (int32_t index = target->nextNameIndex(0); index; index = target->nextNameIndex(index)) {
        const Atom value = target->nextValue(index);
        if (isNonNullObject(value) && atomToObject(value)->traits()->subtypeOf(functionTraits))
            continue;
        const Atom entry = c->atomToString(target->nextName(index))->toAtom();
        names->push(&entry, 1);
    }
    return names;
}

void ExternalInterfaceClass::_addCallback(String* name, FunctionObject* closure)
{
    if (!name)
        throwNull(toplevel(), "name");
    SecurityContext* context = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    if (!context)
        ErrorClass::throwError(toplevel()->securityErrorClass(), kNoSecurityContext);
    CorePlayer* player = playerOf(this);
    if (!player)
        return;
    const ZinthString utf8(name);
    auto* callback = new ExternalCallbackAS3(player, utf8.buffer() ? utf8.buffer() : "", context, closure);
    ExternalInterface::addCallback(player, callback, toplevel());
}

String* ExternalInterfaceClass::_evalJS(String* expression)
{
    if (!expression)
        throwNull(toplevel(), "expression");
    CorePlayer* player = playerOf(this);
    if (!player || expression->isEmpty())
        return nullptr;
    const ZinthString utf8(expression);
    OutboundScriptingSecurityCheckerAS3 checker(toplevel());
    SecurityContext* context = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    return takeAnswer(core(), ExternalInterface::evaluate(player, context, utf8.buffer(), &checker));
}

String* ExternalInterfaceClass::_callOut(String* request)
{
    if (!request)
        throwNull(toplevel(), "request");
    CorePlayer* player = playerOf(this);
    if (!player || request->isEmpty())
        return nullptr;
    const ZinthString utf8(request);
    OutboundScriptingSecurityCheckerAS2 checker;
    SecurityContext* context = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    return takeAnswer(core(), ExternalInterface::callOut(player, context, utf8.buffer(), &checker));
}

}  // namespace tolvane
