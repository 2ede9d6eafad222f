// What the compiled bodies of the main timeline's screens share: the stage, display slots and
// the counter slot `i` of the document, the bound methods the frame scripts register, the event
// constants read from their classes, and the stage clean-up walk of the home button and of the
// catalogue buttons.
//
// Every piece of the decoration mode keeps the function that ends its drag as its dynamic
// property "detenerArrastre"; the stage listens to "mouseUp" with that function while the piece
// lives. A clean-up walk that removes a piece first removes that listener, so that a removed
// piece is not held by the stage's listener list (nor called on every release) any longer.
#pragma once

#include "application/ClipBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VTable.h"

#include <cstdint>

namespace tolvane::aot::app {

namespace display_disp = ::tolvane::aot::api::DisplayObject::disp;
namespace dispatcher_disp = ::tolvane::aot::api::EventDispatcher::disp;

// The document's stage (DisplayObject.stage, bound on the receiver's own method table), as an
// Atom: the null object while the document is on no stage.
inline Atom stageOf(MovieClipObject* self)
{
    auto* stage = block_bodies::callOwnMethod<ScriptObject*>(self, display_disp::get_stage);
    return stage ? stage->toAtom() : kNullObjectAtom;
}

// A slot of the document class by its id (MainTimeline::slot), as its Atom.
inline Atom timelineSlot(MovieClipObject* self, uint32_t slot)
{
    return self->getSlotAtom(slot - 1);
}

// The Number slot `i` of the stage clean-up loops.
inline double cleanUpCounter(MovieClipObject* self, MethodEnv* env)
{
    return numberOf(env, timelineSlot(self, MainTimeline::slot::i));
}
inline void setCleanUpCounter(MovieClipObject* self, MethodEnv* env, double value)
{
    self->storeSlotFromAtom(MainTimeline::slot::i - 1, atomOf(env, value));
}

// The child index a clean-up loop visits for the counter: ToInt32(i) - 1 in 32-bit signed
// arithmetic (wrapping, as the machine's integer subtraction does).
inline int32_t childIndexOf(double counter)
{
    return static_cast<int32_t>(static_cast<uint32_t>(doubleToInt32(counter)) - 1u);
}

// Class.CONSTANT: the class read from the global object of the script that defines it, then
// the constant read from the class by name.
inline Atom classConstant(MethodEnv* env, uint32_t lazyClass, uint32_t className, uint32_t constantName)
{
    const Atom cls = block_bodies::classOf(env, kAbcInfo, lazyClass, className);
    return aotGetPropertyOfAtom(env->toplevel(), appName(constantName), cls);
}

// this.method read as a property: its bound method (the closure cache gives the same one on
// every read, so a registration made again matches the first).
inline Atom boundMethod(MovieClipObject* self, MethodEnv* env, uint32_t methodName)
{
    return aotGetPropertyOfAtom(env->toplevel(), appName(methodName), self->toAtom());
}

// target.addEventListener(type, listener), late-bound: a null target raises TypeError 1009.
inline void listenOn(MethodEnv* env, uint32_t addName, Atom target, Atom type, Atom listener)
{
    callProperty(env, appName(addName), target, type, listener);
}

// this.addEventListener(type, listener) or this.removeEventListener(type, listener), bound on
// the receiver's own method table: the arguments coerced to the parameters' types (String,
// Function) first.
inline void ownListenerCall(MovieClipObject* self, MethodEnv* env, uint32_t disp, Atom type, Atom listener)
{
    String* typeText = atomIsNullOrUndefined(type) ? nullptr : stringOf(env, type);
    auto* function = static_cast<ScriptObject*>(
        aotCoerceToTraits(env, env->toplevel()->functionClass->ivtable()->traits, listener));
    block_bodies::callOwnMethod(self, disp, typeText, function);
}

// The records one stage clean-up walk reads by.
struct StageWalkNames {
    uint32_t numChildren;
    uint32_t getChildAt;
    uint32_t removeChildAt;
    uint32_t pieceScript;  // lazy: the script that defines objetos
    uint32_t pieceClass;
    uint32_t stopFunction;  // the piece's dynamic property "detenerArrastre"
    uint32_t removeEventListener;
    uint32_t mouseEventScript;  // lazy: the script that defines MouseEvent
    uint32_t mouseEvent;
    uint32_t mouseUp;
};

// Before a child of the stage is removed: when it is a piece that keeps its stop function,
//     stage.removeEventListener(MouseEvent.MOUSE_UP, pieza.detenerArrastre);
inline void releasePieceListener(MethodEnv* env, const StageWalkNames& names, Atom stage, Atom child)
{
    const Atom pieceClass = block_bodies::classOf(env, kAbcInfo, names.pieceScript, names.pieceClass);
    auto* pieces = static_cast<ClassClosure*>(atomToObject(pieceClass));
    if (!pieces || !isType(env, pieces->ivtable()->traits, child))
        return;
    const Atom stop = aotGetPropertyOfAtom(env->toplevel(), appName(names.stopFunction), child);
    if (!booleanOf(env, stop))
        return;
    const Atom mouseUp = classConstant(env, names.mouseEventScript, names.mouseEvent, names.mouseUp);
    callProperty(env, appName(names.removeEventListener), stage, mouseUp, stop);
}

// The child of the stage at index, fetched by getChildAt, late-bound.
inline Atom stageChildAt(MethodEnv* env, const StageWalkNames& names, Atom stage, int32_t index)
{
    return callProperty(env, appName(names.getChildAt), stage, index);
}

// stage.removeChildAt(index) of the child found there, its drag-end listener released first.
inline void removeStageChild(MovieClipObject* self, MethodEnv* env, const StageWalkNames& names, Atom child,
                             int32_t index)
{
    const Atom stage = stageOf(self);
    releasePieceListener(env, names, stage, child);
    callProperty(env, appName(names.removeChildAt), stage, index);
}

// i = stage.numChildren;
inline void startCleanUp(MovieClipObject* self, MethodEnv* env, const StageWalkNames& names)
{
    const Atom count = aotGetPropertyOfAtom(env->toplevel(), appName(names.numChildren), stageOf(self));
    setCleanUpCounter(self, env, numberOf(env, count));
}

// i = i + (-1); by the core's generic add, stored back through the Number slot.
inline void stepCleanUp(MovieClipObject* self, MethodEnv* env)
{
    const Atom sum = coreOf(env)->add(timelineSlot(self, MainTimeline::slot::i), atomOf(env, -1));
    setCleanUpCounter(self, env, numberOf(env, sum));
}

}  // namespace tolvane::aot::app
