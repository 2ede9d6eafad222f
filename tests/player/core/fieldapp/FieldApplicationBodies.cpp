// The compiled bodies of the text-field input test's movie block
// (FieldApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class FieldApp extends Sprite {
//         public function FieldApp() {
//             super();
//             addEventListener("textInput", onText);
//             addEventListener("link", onText);
//             addEventListener("change", onChange);
//             addEventListener("keyDown", onKey);
//             var standIn:Sprite = new Sprite();
//             standIn.name = "stand-in";
//             addChild(standIn);
//         }
//         public function onText(event:Event):void {
//             trace(event.type + " " + event.target.name + " " + event.text);
//             if (event.type == "textInput" && event.text == "x")
//                 event.preventDefault();
//         }
//         public function onChange(event:Event):void {
//             trace(event.type + " " + event.target.name);
//         }
//         public function onKey(event:Event):void {
//             trace("keyDown " + event.charCode);
//             if (event.charCode == 107)
//                 event.preventDefault();
//             if (event.charCode == 9)
//                 stage.focus = null;
//         }
//     }
//
// trace writes its text and a line feed to the core's console.
#include "corefield.ids.h"

#include "api/display/SpriteObject.h"
#include "api/events/EventObject.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <cmath>
#include <string>

namespace tolvane::aot::corefield {

namespace {

// Runs a sprite that logs its text-field events to the console and vetoes or reacts to a few of
// them. The constructor must first run the base constructor, then hooks bound methods up as
// listeners and adds a named child. From then on control arrives through event dispatch, and the
// handlers share no state of their own. They read event properties late-bound, through name cells
// indexed by generated ids, write one line, and only then act on the event.
const Multiname* fieldNameCell(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

// The text of a string atom ("null" for anything else).
std::string fieldTextOf(MethodEnv* env, Atom value)
{
    // The tag test comes before the cast below, which is valid only for a string atom. A null
    // string carries the tag as well, so it needs its own check.
    if (!isStringAtom(value) || atomIsNull(value))
        return "null";
    StringBuffer text(coreOf(env));
    text.writeString(static_cast<String*>(atomPointer(value)));
    // Passing the length copies the whole text, and the copy outlives the buffer, which ends with
    // this function.
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// The event's type and its target's name, read by their public names.
std::string fieldEventLine(MethodEnv* env, EventObject* event, uint32_t typeId, uint32_t targetId, uint32_t nameId)
{
    Toplevel* toplevel = env->toplevel();
    const Atom type = aotGetPropertyOfAtom(toplevel, fieldNameCell(typeId), event->toAtom());
    const Atom target = aotGetPropertyOfAtom(toplevel, fieldNameCell(targetId), event->toAtom());
    const Atom name = aotGetPropertyOfAtom(toplevel, fieldNameCell(nameId), target);
    return fieldTextOf(env, type) + " " + fieldTextOf(env, name);
}

}  // namespace

Atom FieldApp::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    VTable* base = env->vtable()->baseVTable;
    // The receiver travels in slot 0 and is not counted, hence an argument count of 0 with a
    // one-element array.
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
    auto method = [&](uint32_t id) {
        return atomToObject(aotGetPropertyOfAtom(env->toplevel(), fieldNameCell(id), self->toAtom()));
    };
    // One closure is fetched and registered twice below, so two event types share a handler that
    // tells them apart by the type it reads.
    ScriptObject* onText = method(multiname::iinit_0);
    ScriptObject* onChange = method(multiname::iinit_1);
    ScriptObject* onKey = method(multiname::iinit_2);
    // The trailing arguments mean no capture phase, priority 0 and a strong reference to the
    // listener.
    self->addEventListener(lazyString(env, &kAbcInfo, lazy::iinit_0), onText, false, 0, false);
    self->addEventListener(lazyString(env, &kAbcInfo, lazy::iinit_1), onText, false, 0, false);
    self->addEventListener(lazyString(env, &kAbcInfo, lazy::iinit_2), onChange, false, 0, false);
    self->addEventListener(lazyString(env, &kAbcInfo, lazy::iinit_3), onKey, false, 0, false);
    Toplevel* toplevel = env->toplevel();
    // The class to construct is a property of its defining script's global object, so that object
    // is fetched first.
    ScriptObject* definingScript = lazyGlobal(env, &kAbcInfo, lazy::iinit_5);
    const Atom sprites = aotGetPropertyOfAtom(toplevel, fieldNameCell(multiname::iinit_3), definingScript->toAtom());
    ScriptObject* standIn = atomToObject(construct(env, sprites));
    // The name is set before the child is added, so the child already carries it when it joins the
    // display list.
    aotSetPropertyOfAtomToAtom(toplevel, fieldNameCell(multiname::iinit_4), standIn->toAtom(),
                               lazyString(env, &kAbcInfo, lazy::iinit_4)->toAtom());
    callProperty(env, fieldNameCell(multiname::iinit_5), static_cast<ScriptObject*>(self), standIn);
    return kUndefinedAtom;
}

void FieldApp::onText(SpriteObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self || !event)
        throwNullReceiverError(env->toplevel());
    const std::string head = fieldEventLine(env, event, multiname::onText_0, multiname::onText_1, multiname::onText_2);
    const std::string text =
        fieldTextOf(env, aotGetPropertyOfAtom(env->toplevel(), fieldNameCell(multiname::onText_3), event->toAtom()));
    coreOf(env)->console.writeCString((head + " " + text + "\n").c_str());
    if (head.rfind("textInput ", 0) == 0 && text == "x")
        event->preventDefault();
}

void FieldApp::onChange(SpriteObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self || !event)
        throwNullReceiverError(env->toplevel());
    const std::string line =
        fieldEventLine(env, event, multiname::onChange_0, multiname::onChange_1, multiname::onChange_2);
    coreOf(env)->console.writeCString((line + "\n").c_str());
}

void FieldApp::onKey(SpriteObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self || !event)
        throwNullReceiverError(env->toplevel());
    const double code = coreOf(env)->atomToNumber(
        aotGetPropertyOfAtom(env->toplevel(), fieldNameCell(multiname::onKey_0), event->toAtom()));
    // Rounding to an integer first prints 107.0 as "107", where std::to_string on the double would
    // give "107.000000".
    coreOf(env)->console.writeCString(("keyDown " + std::to_string(std::lrint(code)) + "\n").c_str());
    // The line is already written here, so a key whose default is prevented still shows in the
    // log.
    if (code == 107)
        event->preventDefault();
    if (code == 9) {
        Toplevel* toplevel = env->toplevel();
        const Atom stage = aotGetPropertyOfAtom(toplevel, fieldNameCell(multiname::onKey_1), self->toAtom());
        // Storing null clears the focus. The stage comes from the receiver, not from the event's
        // target.
        aotSetPropertyOfAtomToAtom(toplevel, fieldNameCell(multiname::onKey_2), stage, kNullObjectAtom);
    }
}

// The class has no static state to set up, so this checks the receiver and returns undefined.
Atom FieldApp::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::corefield
