// What the compiled bodies of the application's timeline classes share. A
// call of a MovieClip member on the clip itself (stop(), nextFrame(),
// gotoAndPlay(76), root ...) is bound by its dispatch id in the clip's own
// method table, as the compiler binds a call on `this` of a known class;
// members of other objects (the main timeline reached through root, the
// constants of an event class) are found late-bound by name through the
// block's multiname records.
#pragma once

#include "api.ids.h"
#include "app.ids.h"

#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "vm/compiled/BlockBodies.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/Atom.h"
#include "vm/objects/MethodEnv.h"

#include <cstdint>

namespace tolvane::aot::app {

namespace clip_disp = ::tolvane::aot::api::MovieClip::disp;

// A multiname record of the application block.
inline const Multiname* appName(uint32_t id)
{
    return block_bodies::nameCell(kAbcInfo, id);
}

// The frame and the receiver check every compiled body starts with: a null
// receiver raises TypeError 1009.
class ClipBody : public CompiledFrame {
public:
    ClipBody(MovieClipObject* self, MethodEnv* env) : CompiledFrame(env)
    {
        if (!self)
            throwNullReceiverError(env->toplevel());
    }
};

// stop() on the clip.
inline void stopOwnTimeline(MovieClipObject* self)
{
    block_bodies::callOwnMethod(self, clip_disp::stop);
}

// The whole body of a frame script that only stops its clip:
//     function frameN():* { stop(); }
inline Atom stopClip(MovieClipObject* self, MethodEnv* env)
{
    ClipBody body(self, env);
    stopOwnTimeline(self);
    return kUndefinedAtom;
}

// The clip's root (DisplayObject.root), as an Atom: the null object when the
// clip is on no display list.
inline Atom rootOf(MovieClipObject* self)
{
    auto* root = block_bodies::callOwnMethod<DisplayObject*>(self, ::tolvane::aot::api::DisplayObject::disp::get_root);
    return root ? root->toAtom() : kNullObjectAtom;
}

}  // namespace tolvane::aot::app
