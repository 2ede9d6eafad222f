// The intro text clip S_22 (placed unnamed on the main timeline from its frame 138 to frame
// 300): a text line fades in over frames 1 to 74 and stays; from frame 100 two pictures join
// it. Its last frame's script sends it back to frame 76, so after its first pass it repeats
// frames 76 to 125 for as long as it is on the stage.
#include "application/ClipBodies.h"

namespace tolvane::aot::app {

// The frame the clip's loop starts on.
constexpr int32_t kIntroLoopFrame = 76;

//     function frame125():* {
//         gotoAndPlay(76);
//     }
Atom S_22::frame125(MovieClipObject* self, MethodEnv* env)
{
    ClipBody body(self, env);
    block_bodies::callOwnMethod(self, clip_disp::gotoAndPlay, atomOf(env, kIntroLoopFrame));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::app
