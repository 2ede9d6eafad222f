// The compiled bodies of the label-navigation test's movie block
// (LabelGotoApplication.asd), as a compiler would write them. In
// ActionScript:
//
//     public class Game extends MovieClip {
//         public var kid:MovieClip;
//         public function Game() {
//             super();
//             addEventListener("enterFrame", onEnterFrame);
//             addFrameScript(1, frame2);
//             var kid:DisplayObject = getChildByName("kid");
//             trace("constructed " + currentFrame + " " + currentLabel + " " + (kid ? kid.name : null));
//         }
//         public function onEnterFrame(event:Event):void {
//             trace("enterFrame " + currentFrame + " " + currentLabel);
//         }
//         public function frame2():void {
//             trace("frame2 " + currentFrame + " " + currentLabel);
//             gotoAndStop("b");
//             trace("after " + currentFrame + " " + currentLabel);
//         }
//     }
//
// trace writes its text and a line feed to the core's console.
#include "corelabel.ids.h"

#include "api/display/MovieClipObject.h"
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

namespace tolvane::aot::corelabel {

namespace {

void traceLabelLine(MethodEnv* env, const std::string& line)
{
    coreOf(env)->console.writeCString((line + "\n").c_str());
}

std::string labelTextOf(MethodEnv* env, String* value)
{
    if (!value)
        return "null";
    StringBuffer text(coreOf(env));
    text.writeString(value);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// "<frame> <label>" of the clip.
std::string framePlace(MethodEnv* env, MovieClipObject* self)
{
    return std::to_string(self->get_currentFrame()) + " " + labelTextOf(env, self->get_currentLabel());
}

// A bound method of the receiver, read by its public name.
ScriptObject* boundMethodOf(MethodEnv* env, uint32_t multinameId, ScriptObject* self)
{
    return atomToObject(aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multinameId], self->toAtom()));
}

// super(): the base class's constructor on the same receiver.
void constructLabelBase(ScriptObject* self, MethodEnv* env)
{
    VTable* base = env->vtable()->baseVTable;
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
}

}  // namespace

Atom Game::iinit(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructLabelBase(self, env);
    self->addEventListener(lazyString(env, &kAbcInfo, lazy::iinit_0), boundMethodOf(env, multiname::iinit_0, self),
                           false, 0, false);
    Atom pair[2] = {coreOf(env)->intToAtom(1), boundMethodOf(env, multiname::iinit_1, self)->toAtom()};
    self->addFrameScript(pair, 2);
    DisplayObject* kid = self->getChildByName(lazyString(env, &kAbcInfo, lazy::iinit_1));
    traceLabelLine(env, "constructed " + framePlace(env, self) + " " +
                            (kid ? labelTextOf(env, kid->get_name()) : std::string("null")));
    return kUndefinedAtom;
}

void Game::onEnterFrame(MovieClipObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    traceLabelLine(env, "enterFrame " + framePlace(env, self));
}

void Game::frame2(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    traceLabelLine(env, "frame2 " + framePlace(env, self));
    self->gotoAndStop(lazyString(env, &kAbcInfo, lazy::frame2_0)->toAtom(), nullptr);
    traceLabelLine(env, "after " + framePlace(env, self));
}

Atom Game::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::corelabel
