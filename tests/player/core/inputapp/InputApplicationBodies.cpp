// The compiled bodies of the real-use input test's movie block
// (InputApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class InputApp extends Sprite {
//         public function InputApp() {
//             super();
//             addButton("one", 10, 10, 20);
//             addButton("two", 50, 10, 20);
//             for each (var type:String in ["click", "mouseDown", "mouseUp", "touchBegin", "touchEnd",
//                                           "touchTap", "focusIn", "focusOut", "keyFocusChange",
//                                           "mouseFocusChange", "gesturePan"])
//                 addEventListener(type, onEvent);
//         }
//         public function addButton(label:String, x:Number, y:Number, side:Number):void {
//             var button:Sprite = new Sprite();
//             button.name = label;
//             button.buttonMode = true;
//             button.x = x;
//             button.y = y;
//             button.graphics.beginFill(0x3366CC);
//             button.graphics.drawRect(0, 0, side, side);
//             button.graphics.endFill();
//             addChild(button);
//         }
//         public function onEvent(event:Event):void {
//             trace(event.type + " " + event.target.name);
//         }
//     }
//
// trace writes its text and a line feed to the core's console.
#include "coreinput.ids.h"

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

#include <string>

namespace tolvane::aot::coreinput {

namespace {

const Multiname* inputNameCell(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

// super(): the base class's constructor on the same receiver.
void constructInputAppBase(ScriptObject* self, MethodEnv* env)
{
    VTable* base = env->vtable()->baseVTable;
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
}

// The text of a string atom ("null" for anything else).
std::string inputTextOf(MethodEnv* env, Atom value)
{
    if (!isStringAtom(value) || atomIsNull(value))
        return "null";
    StringBuffer text(coreOf(env));
    text.writeString(static_cast<String*>(atomPointer(value)));
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// A bound method of the receiver, read by its public name.
ScriptObject* inputMethodOf(MethodEnv* env, uint32_t multinameId, ScriptObject* self)
{
    return atomToObject(aotGetPropertyOfAtom(env->toplevel(), inputNameCell(multinameId), self->toAtom()));
}

}  // namespace

Atom InputApp::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructInputAppBase(self, env);
    const Multiname* addButtonName = inputNameCell(multiname::iinit_0);
    callProperty(env, addButtonName, static_cast<ScriptObject*>(self), lazyString(env, &kAbcInfo, lazy::iinit_0), 10.0,
                 10.0, 20.0);
    callProperty(env, addButtonName, static_cast<ScriptObject*>(self), lazyString(env, &kAbcInfo, lazy::iinit_1), 50.0,
                 10.0, 20.0);
    ScriptObject* listener = inputMethodOf(env, multiname::iinit_1, self);
    for (uint32_t type = lazy::iinit_2; type <= lazy::iinit_12; ++type)
        self->addEventListener(lazyString(env, &kAbcInfo, type), listener, false, 0, false);
    return kUndefinedAtom;
}

void InputApp::addButton(SpriteObject* self, String* label, double x, double y, double side, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    Toplevel* toplevel = env->toplevel();
    ScriptObject* definingScript = lazyGlobal(env, &kAbcInfo, lazy::addButton_0);
    const Atom sprites =
        aotGetPropertyOfAtom(toplevel, inputNameCell(multiname::addButton_0), definingScript->toAtom());
    ScriptObject* button = atomToObject(construct(env, sprites));
    aotSetPropertyOfAtomToAtom(toplevel, inputNameCell(multiname::addButton_8), button->toAtom(),
                               label ? label->toAtom() : kNullObjectAtom);
    aotSetPropertyOfAtomToAtom(toplevel, inputNameCell(multiname::addButton_9), button->toAtom(), kTrueAtom);
    aotSetPropertyOfAtomToAtom(toplevel, inputNameCell(multiname::addButton_6), button->toAtom(),
                               coreOf(env)->doubleToAtom(x));
    aotSetPropertyOfAtomToAtom(toplevel, inputNameCell(multiname::addButton_7), button->toAtom(),
                               coreOf(env)->doubleToAtom(y));
    ScriptObject* graphics =
        atomToObject(aotGetPropertyOfAtom(toplevel, inputNameCell(multiname::addButton_1), button->toAtom()));
    callProperty(env, inputNameCell(multiname::addButton_2), graphics, uint32_t{0x3366CC});
    callProperty(env, inputNameCell(multiname::addButton_3), graphics, 0.0, 0.0, side, side);
    callProperty(env, inputNameCell(multiname::addButton_4), graphics);
    callProperty(env, inputNameCell(multiname::addButton_5), static_cast<ScriptObject*>(self), button);
}

void InputApp::onEvent(SpriteObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    if (!event)
        throwNullReceiverError(env->toplevel());
    Toplevel* toplevel = env->toplevel();
    const Atom type = aotGetPropertyOfAtom(toplevel, inputNameCell(multiname::onEvent_0), event->toAtom());
    const Atom target = aotGetPropertyOfAtom(toplevel, inputNameCell(multiname::onEvent_1), event->toAtom());
    const Atom name = aotGetPropertyOfAtom(toplevel, inputNameCell(multiname::onEvent_2), target);
    const std::string line = inputTextOf(env, type) + " " + inputTextOf(env, name) + "\n";
    coreOf(env)->console.writeCString(line.c_str());
}

Atom InputApp::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::coreinput
