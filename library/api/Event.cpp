// The compiled methods of Event: the constructor, clone, toString and the
// formatting helper every event class's toString uses. The class
// initialiser (the type constants) is generated.
#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "api/events/EventClass.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

namespace {

// The class clone builds, whatever the class of its receiver.
constexpr int32_t kEventClassId = 29;

}  // namespace

Atom Event::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    // Runs after the Object constructor, in the order of a super call before the class's own
    // set-up.
    self->ctor(type, bubbles, cancelable);
    return kUndefinedAtom;
}

::tolvane::String* Event::formatToString(::tolvane::EventObject* self, ::tolvane::String* className,
                                         const Atom* restAtoms, uint32_t restCount, ::tolvane::ArrayObject* restArray,
                                         MethodEnv* env)
{
    // Builds "[Class name=value ...]" by reading each named property from self. The names come
    // from restArray when it is given, else from the restCount atoms at restAtoms.
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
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
        // A null or undefined entry leaves name null, yet the property called "null" is still
        // looked up for it.
        String* name = atomIsNull(element) || isUndefinedAtom(element) ? nullptr : stringOf(env, element);
        const Atom value = getProperty(env, self->toAtom(), name ? name : text("null"));
        result = core->concatStringsOrNull(result, text(" "));
        result = core->concatStringsOrNull(result, name);
        // Strings are quoted and other values are not: type="change" but bubbles=false. A null
        // that carries the string tag takes the unquoted branch, so atomPointer is not used on it.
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
    if (!self)
        throwNullReceiverError(env->toplevel());
    // The three values are looked up by name on self, not taken from its native fields, so the
    // lookup decides what the copy receives.
    const Atom type = getProperty(env, self->toAtom(), nameOf(env, "type"));
    const Atom bubbles = getProperty(env, self->toAtom(), nameOf(env, "bubbles"));
    const Atom cancelable = getProperty(env, self->toAtom(), nameOf(env, "cancelable"));
    ClassClosure* cls = PlayerToplevel::of(env->toplevel())->resolveClassById(kEventClassId);
    // The copy is a plain Event even for an instance of a subclass, and nothing beyond these three
    // values is passed on; a subclass with more state needs its own clone.
    const Atom made = construct(env, cls->toAtom(), type, bubbles, cancelable);
    return static_cast<::tolvane::EventObject*>(atomPointer(made));
}

::tolvane::String* Event::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // The order here is the order in the text: a "change" event in phase 2 prints as [Event
    // type="change" bubbles=false cancelable=false eventPhase=2].
    const Atom names[] = {nameOf(env, "type")->toAtom(), nameOf(env, "bubbles")->toAtom(),
                          nameOf(env, "cancelable")->toAtom(), nameOf(env, "eventPhase")->toAtom()};
    // The count must match the names array, and the null restArray makes formatToString read that
    // array directly.
    return formatToString(self, nameOf(env, "Event"), names, 4, nullptr, env);
}

}  // namespace tolvane::aot::api
