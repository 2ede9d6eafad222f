// The compiled bodies of the timeline-construction test's movie block
// (ConstructApplication.asd), as a compiler would write them. In
// ActionScript:
//
//     public dynamic class Stagehand extends MovieClip {
//         public function Stagehand() {
//             super();
//             addEventListener("added", onEvent);
//             addEventListener("addedToStage", onEvent);
//             addFrameScript(0, frame1, 1, frame2);
//             trace("Stagehand constructed " + numChildren);
//         }
//         public function onEvent(event:Event):void {
//             trace("Stagehand " + event.type + " " +
//                   (event.target == this ? "self" : DisplayObject(event.target).name));
//         }
//         public function frame1():void { trace("frame1 " + numChildren); }
//         public function frame2():void { trace("frame2 " + numChildren); }
//     }
//     public class Kid extends Sprite {
//         public function Kid() {
//             super();
//             addEventListener("added", onEvent);
//             addEventListener("addedToStage", onEvent);
//             trace("Kid constructed " + name + " parent " +
//                   (parent is MovieClip ? "clip" : parent ? "container" : null) +
//                   " stage " + (stage ? "yes" : "no"));
//         }
//         public function onEvent(event:Event):void { trace("Kid " + name + " " + event.type); }
//     }
//
// trace writes its text and a line feed to the core's console.
#include "coreconstruct.ids.h"

#include "api/display/MovieClipObject.h"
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

namespace tolvane::aot::coreconstruct {

namespace {

void traceConstructLine(MethodEnv* env, const std::string& line)
{
    coreOf(env)->console.writeCString((line + "\n").c_str());
}

std::string constructTextOf(MethodEnv* env, String* value)
{
    if (!value)
        return "null";
    StringBuffer text(coreOf(env));
    text.writeString(value);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

std::string displayNameOf(MethodEnv* env, ScriptObject* object)
{
    auto* display = dynamic_cast<DisplayObject*>(object);
    return display ? constructTextOf(env, display->get_name()) : std::string("null");
}

// What a Kid's parent is: a clip, another container or none.
std::string parentKindOf(ScriptObject* parent)
{
    if (!parent)
        return "null";
    return dynamic_cast<MovieClipObject*>(parent) ? "clip" : "container";
}

ScriptObject* constructMethodOf(MethodEnv* env, uint32_t multinameId, ScriptObject* self)
{
    return atomToObject(aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multinameId], self->toAtom()));
}

void constructBaseOf(ScriptObject* self, MethodEnv* env)
{
    VTable* base = env->vtable()->baseVTable;
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
}

void listenForInsertion(MethodEnv* env, EventDispatcherObject* self, uint32_t added, uint32_t addedToStage,
                        ScriptObject* listener)
{
    self->addEventListener(lazyString(env, &kAbcInfo, added), listener, false, 0, false);
    self->addEventListener(lazyString(env, &kAbcInfo, addedToStage), listener, false, 0, false);
}

}  // namespace

Atom Stagehand::iinit(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructBaseOf(self, env);
    listenForInsertion(env, self, lazy::iinit_0, lazy::iinit_1, constructMethodOf(env, multiname::iinit_0, self));
    Atom pairs[4] = {coreOf(env)->intToAtom(0), constructMethodOf(env, multiname::iinit_1, self)->toAtom(),
                     coreOf(env)->intToAtom(1), constructMethodOf(env, multiname::iinit_2, self)->toAtom()};
    self->addFrameScript(pairs, 4);
    traceConstructLine(env, "Stagehand constructed " + std::to_string(self->get_numChildren()));
    return kUndefinedAtom;
}

void Stagehand::onEvent(MovieClipObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self || !event)
        throwNullReceiverError(env->toplevel());
    const Atom target = event->get_target();
    ScriptObject* targetObject = atomIsNull(target) ? nullptr : atomToObject(target);
    traceConstructLine(env, "Stagehand " + constructTextOf(env, event->get_type()) + " " +
                                (targetObject == self ? std::string("self") : displayNameOf(env, targetObject)));
}

void Stagehand::frame1(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    traceConstructLine(env, "frame1 " + std::to_string(self->get_numChildren()));
}

void Stagehand::frame2(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    traceConstructLine(env, "frame2 " + std::to_string(self->get_numChildren()));
}

Atom Stagehand::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

Atom Kid::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructBaseOf(self, env);
    listenForInsertion(env, self, lazy::iinit_0, lazy::iinit_1, constructMethodOf(env, multiname::iinit_0, self));
    traceConstructLine(env, "Kid constructed " + constructTextOf(env, self->get_name()) + " parent " +
                                parentKindOf(self->get_parent()) + " stage " +
                                (self->get_stage() ? "yes" : "no"));
    return kUndefinedAtom;
}

void Kid::onEvent(SpriteObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self || !event)
        throwNullReceiverError(env->toplevel());
    traceConstructLine(env, "Kid " + constructTextOf(env, self->get_name()) + " " +
                                constructTextOf(env, event->get_type()));
}

Atom Kid::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::coreconstruct
