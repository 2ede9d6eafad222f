// The result light S_97 (semaforo of the memory game's frame). A failed check plays the red
// run from frame 2 to 29, a passed one the green run from 31 to 60; the check button
// bcomprobar is out of view while a run plays. The scripts reach the main timeline through the
// light's root and find each of its members there by name, late-bound. Frames 1 and 30 only
// stop the light.
//
// The light lives on the main timeline's frame 306, and a run left unfinished (the home button
// pressed while it plays) ends with the light's removal. A clip off the display list still
// plays while its script object lives, until the collector takes it, so the light would reach
// its run's last frame with a null root and raise TypeError 1009 there. A script of the light
// off the display list therefore stops it and reaches for nothing: the run's last step never
// happens, as it would not had the light gone with its frame.
#include "application/ClipBodies.h"

#include "vm/compiled/CompiledConversions.h"
#include "vm/core/Toplevel.h"

namespace tolvane::aot::app {

namespace {

// Where the check button stands: out of view above the stage during a run, back in its place
// after it.
constexpr int32_t kCheckButtonHidden = -100;
constexpr int32_t kCheckButtonShown = 259;
// The last level: a passed check there ends the game.
constexpr int32_t kLastLevel = 4;

// Object(root).bcomprobar.y = y, the int y given to the y setter, which takes it as a Number.
void placeCheckButton(MovieClipObject* self, MethodEnv* env, uint32_t buttonName, uint32_t yName, int32_t y)
{
    Toplevel* toplevel = env->toplevel();
    const Atom button = aotGetPropertyOfAtom(toplevel, appName(buttonName), rootOf(self));
    aotSetPropertyOfAtomToAtom(toplevel, appName(yName), button, atomOf(env, y));
}

// root == null: the light is off the display list, its frame was left.
bool offTheDisplayList(MovieClipObject* self)
{
    return atomIsNull(rootOf(self));
}

}  // namespace

//     function frame1():* {
//         stop();
//     }
Atom S_97::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

//     function frame2():* {
//         if (root == null) { stop(); return; }
//         Object(root).bcomprobar.y = -100;
//     }
Atom S_97::frame2(MovieClipObject* self, MethodEnv* env)
{
    ClipBody body(self, env);
    if (offTheDisplayList(self)) {
        stopOwnTimeline(self);
        return kUndefinedAtom;
    }
    placeCheckButton(self, env, multiname::frame2_0, multiname::frame2_1, kCheckButtonHidden);
    return kUndefinedAtom;
}

//     function frame29():* {
//         stop();
//         if (root == null) return;
//         Object(root).fsumafallos();
//         Object(root).bcomprobar.y = 259;
//     }
Atom S_97::frame29(MovieClipObject* self, MethodEnv* env)
{
    ClipBody body(self, env);
    stopOwnTimeline(self);
    if (offTheDisplayList(self))
        return kUndefinedAtom;
    callProperty(env, appName(multiname::frame29_0), rootOf(self));
    placeCheckButton(self, env, multiname::frame29_1, multiname::frame29_2, kCheckButtonShown);
    return kUndefinedAtom;
}

//     function frame30():* {
//         stop();
//     }
Atom S_97::frame30(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

//     function frame31():* {
//         if (root == null) { stop(); return; }
//         Object(root).bcomprobar.y = -100;
//     }
Atom S_97::frame31(MovieClipObject* self, MethodEnv* env)
{
    ClipBody body(self, env);
    if (offTheDisplayList(self)) {
        stopOwnTimeline(self);
        return kUndefinedAtom;
    }
    placeCheckButton(self, env, multiname::frame31_0, multiname::frame31_1, kCheckButtonHidden);
    return kUndefinedAtom;
}

//     function frame60():* {
//         stop();
//         if (root == null) return;
//         Object(root).bcomprobar.y = 259;
//         if (Object(root).nivel == 4)
//             Object(root).nextFrame();
//         else
//             Object(root).fnivel();
//     }
Atom S_97::frame60(MovieClipObject* self, MethodEnv* env)
{
    ClipBody body(self, env);
    stopOwnTimeline(self);
    if (offTheDisplayList(self))
        return kUndefinedAtom;
    placeCheckButton(self, env, multiname::frame60_0, multiname::frame60_1, kCheckButtonShown);
    const Atom level = aotGetPropertyOfAtom(env->toplevel(), appName(multiname::frame60_2), rootOf(self));
    if (aotAtomEqualsInt(env, level, kLastLevel))
        callProperty(env, appName(multiname::frame60_3), rootOf(self));
    else
        callProperty(env, appName(multiname::frame60_4), rootOf(self));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::app
