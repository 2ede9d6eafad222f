// The ten object selector clips (objeto1 ... objeto10 of the memory game's frame), classes of
// identical code, written once in SelectorClip.h; each class passes its own records. In
// ActionScript, each class:
//
//     public function fmoverframe(event:*):* {
//         if (currentFrame > 10)
//             gotoAndStop(1);
//         else
//             nextFrame();
//     }
//     function frame1():* {
//         stop();
//         addEventListener(MouseEvent.CLICK, fmoverframe);
//     }
#include "application/SelectorClip.h"

namespace tolvane::aot::app {

// S_84 (objeto5).
Atom S_84::fmoverframe(MovieClipObject* self, Atom, MethodEnv* env)
{
    // The event atom is dropped, as the step depends on currentFrame alone. From variant 7 to
    // variant 3 the clip passes 8, 9, 10, 11, 1, 2, 3: seven clicks, since a selector has no step
    // back.
    return selectorMoveFrame(self, env);
}

Atom S_84::frame1(MovieClipObject* self, MethodEnv* env)
{
    // The four records go in by position, in the field order of SelectorNames: script, class name,
    // event constant, method name. All are uint32_t, so two swapped ones would still compile. The
    // names resolve inside S_84, so the same spelling in the classes below picks their own
    // records.
    return selectorFrame1(self, env, {lazy::frame1_0, multiname::frame1_0, multiname::frame1_1, multiname::frame1_2});
}

// S_86 (objeto8).
Atom S_86::fmoverframe(MovieClipObject* self, Atom, MethodEnv* env)
{
    // On frame 10 the test 10 > 10 fails and nextFrame gives the blank 11; on 11 it holds and the
    // clip wraps to 1.
    return selectorMoveFrame(self, env);
}

Atom S_86::frame1(MovieClipObject* self, MethodEnv* env)
{
    // The shared body stops the clip before it registers the listener, so the picture changes by
    // clicks and not by playback.
    return selectorFrame1(self, env, {lazy::frame1_0, multiname::frame1_0, multiname::frame1_1, multiname::frame1_2});
}

// S_87 (objeto10).
Atom S_87::fmoverframe(MovieClipObject* self, Atom, MethodEnv* env)
{
    return selectorMoveFrame(self, env);
}

Atom S_87::frame1(MovieClipObject* self, MethodEnv* env)
{
    return selectorFrame1(self, env, {lazy::frame1_0, multiname::frame1_0, multiname::frame1_1, multiname::frame1_2});
}

// S_88 (objeto9).
Atom S_88::fmoverframe(MovieClipObject* self, Atom, MethodEnv* env)
{
    return selectorMoveFrame(self, env);
}

Atom S_88::frame1(MovieClipObject* self, MethodEnv* env)
{
    // The class number does not give the place: S_88 serves place 9 and S_89 place 3, so the
    // pairing has to be looked up.
    return selectorFrame1(self, env, {lazy::frame1_0, multiname::frame1_0, multiname::frame1_1, multiname::frame1_2});
}

// S_89 (objeto3).
Atom S_89::fmoverframe(MovieClipObject* self, Atom, MethodEnv* env)
{
    return selectorMoveFrame(self, env);
}

Atom S_89::frame1(MovieClipObject* self, MethodEnv* env)
{
    return selectorFrame1(self, env, {lazy::frame1_0, multiname::frame1_0, multiname::frame1_1, multiname::frame1_2});
}

// S_90 (objeto7).
Atom S_90::fmoverframe(MovieClipObject* self, Atom, MethodEnv* env)
{
    // The undefined atom of the shared body is passed on as the handler's result.
    return selectorMoveFrame(self, env);
}

Atom S_90::frame1(MovieClipObject* self, MethodEnv* env)
{
    return selectorFrame1(self, env, {lazy::frame1_0, multiname::frame1_0, multiname::frame1_1, multiname::frame1_2});
}

// S_91 (objeto4).
Atom S_91::fmoverframe(MovieClipObject* self, Atom, MethodEnv* env)
{
    return selectorMoveFrame(self, env);
}

Atom S_91::frame1(MovieClipObject* self, MethodEnv* env)
{
    return selectorFrame1(self, env, {lazy::frame1_0, multiname::frame1_0, multiname::frame1_1, multiname::frame1_2});
}

// S_92 (objeto2).
Atom S_92::fmoverframe(MovieClipObject* self, Atom, MethodEnv* env)
{
    return selectorMoveFrame(self, env);
}

Atom S_92::frame1(MovieClipObject* self, MethodEnv* env)
{
    return selectorFrame1(self, env, {lazy::frame1_0, multiname::frame1_0, multiname::frame1_1, multiname::frame1_2});
}

// S_94 (objeto6).
Atom S_94::fmoverframe(MovieClipObject* self, Atom, MethodEnv* env)
{
    return selectorMoveFrame(self, env);
}

Atom S_94::frame1(MovieClipObject* self, MethodEnv* env)
{
    return selectorFrame1(self, env, {lazy::frame1_0, multiname::frame1_0, multiname::frame1_1, multiname::frame1_2});
}

// S_95 (objeto1).
Atom S_95::fmoverframe(MovieClipObject* self, Atom, MethodEnv* env)
{
    return selectorMoveFrame(self, env);
}

Atom S_95::frame1(MovieClipObject* self, MethodEnv* env)
{
    // Only the records differ from class to class, so a change to the click behaviour belongs in
    // SelectorClip.h, where it reaches all ten selectors.
    return selectorFrame1(self, env, {lazy::frame1_0, multiname::frame1_0, multiname::frame1_1, multiname::frame1_2});
}

}  // namespace tolvane::aot::app
