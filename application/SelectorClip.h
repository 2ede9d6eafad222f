// The code of the ten object selector clips (S_84, S_86 ... S_95), written
// once: each class's two bodies are one line over these functions, with the
// class's own records. A selector shows one variant of a furniture category
// per frame (1 to 10) and the blank picture on frame 11; every click shows
// the next frame, from 10 to the blank 11 and from 11 back to 1.
#pragma once

#include "application/ClipBodies.h"

#include "vm/compiled/CompiledConversions.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VTable.h"

#include <cstdint>

namespace tolvane::aot::app {

// The records one selector class's frame 1 script reads by: the script that
// defines MouseEvent (a lazy value), the names MouseEvent, CLICK and
// fmoverframe (multiname records).
struct SelectorNames {
    uint32_t mouseEventScript;
    uint32_t mouseEvent;
    uint32_t click;
    uint32_t listener;
};

// The last variant frame: a clip past it shows the blank frame.
inline constexpr int32_t kLastVariantFrame = 10;

//     function frame1():* {
//         stop();
//         addEventListener(MouseEvent.CLICK, fmoverframe);
//     }
// fmoverframe is read as a property of the clip: the method's closure cache
// gives the same bound method each time the clip enters frame 1, so the
// registration made again then matches the first and adds nothing.
inline Atom selectorFrame1(MovieClipObject* self, MethodEnv* env, const SelectorNames& names)
{
    ClipBody body(self, env);
    stopOwnTimeline(self);
    Toplevel* toplevel = env->toplevel();
    const Atom mouseEvent = block_bodies::classOf(env, kAbcInfo, names.mouseEventScript, names.mouseEvent);
    const Atom type = aotGetPropertyOfAtom(toplevel, appName(names.click), mouseEvent);
    const Atom listener = aotGetPropertyOfAtom(toplevel, appName(names.listener), self->toAtom());
    // The arguments coerced to the parameters' types (String, Function).
    String* typeText = atomIsNullOrUndefined(type) ? nullptr : stringOf(env, type);
    auto* function = static_cast<ScriptObject*>(
        aotCoerceToTraits(env, toplevel->functionClass->ivtable()->traits, listener));
    block_bodies::callOwnMethod(self, ::tolvane::aot::api::EventDispatcher::disp::addEventListener, typeText,
                                function);
    return kUndefinedAtom;
}

//     public function fmoverframe(event:*):* {
//         if (currentFrame > 10)
//             gotoAndStop(1);
//         else
//             nextFrame();
//     }
inline Atom selectorMoveFrame(MovieClipObject* self, MethodEnv* env)
{
    ClipBody body(self, env);
    if (block_bodies::callOwnMethod<int32_t>(self, clip_disp::get_currentFrame) > kLastVariantFrame)
        block_bodies::callOwnMethod(self, clip_disp::gotoAndStop, atomOf(env, int32_t{1}));
    else
        block_bodies::callOwnMethod(self, clip_disp::nextFrame);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::app
