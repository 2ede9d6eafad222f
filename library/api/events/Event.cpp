// The compiled methods of Event: the constructor, clone, toString and the
// formatting helper every event class's toString uses. The class
// initialiser (the type constants) is generated.
#include "library/api/events/EventPattern.h"

#include "api/events/EventClass.h"
#include "vm/objects/Multiname.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

Atom Event::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(type, bubbles, cancelable);
    return kUndefinedAtom;
}

::tolvane::String* Event::formatToString(::tolvane::EventObject* self, ::tolvane::String* className,
                                         const Atom* restAtoms, uint32_t restCount, ::tolvane::ArrayObject* restArray,
                                         MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    auto text = [&](const char* chars) { return core->newStringFromUtf8CString(chars); };
    String* result = core->concatStringsOrNull(text("["), className);
    // The length is read again before every step: a getter may change the
    // names array.
    for (uint32_t i = 0;; ++i) {
        const uint32_t length = restArray ? restArray->getLength() : restCount;
        if (i >= length)
            break;
        const Atom element = restArray ? restArray->getUintProperty(i) : restAtoms[i];
        String* name = atomIsNull(element) || isUndefinedAtom(element) ? nullptr : stringOf(env, element);
        // By the block's own name: members of later API versions print for
        // content of any version.
        const Atom value = propertyOf(env, self, core->internString(name ? name : text("null")));
        result = core->concatStringsOrNull(result, text(" "));
        result = core->concatStringsOrNull(result, name);
        if (isStringAtom(value) && !atomIsNull(value)) {
            result = core->concatStringsOrNull(result, text("=\""));
            result = core->concatStringsOrNull(result, static_cast<String*>(atomPointer(value)));
            result = core->concatStringsOrNull(result, text("\""));
        } else {
            result = core->concatStringsOrNull(result, text("="));
            result = core->concatStringsOrNull(result, core->atomToString(value));
        }
    }
    return core->concatStringsOrNull(result, text("]"));
}

::tolvane::EventObject* Event::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Always a plain Event, whatever the receiver's class.
    return constructEventOfClass(env, kEventClassId, readEventBasics(env, self));
}

::tolvane::String* Event::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "Event", {"type", "bubbles", "cancelable", "eventPhase"});
}

}  // namespace tolvane::aot::api
