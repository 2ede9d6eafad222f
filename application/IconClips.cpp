// The ten icon clips (S_56 ... S_83, the icono1 ... icono10 of the memory game's frame): ten
// frames, one furniture variant each, and a script on some of the first five frames, each of
// which stops the clip. So an icon rests on frame 1 once created, and gotoAndStop to a variant's
// frame leaves it there (a scripted frame's script stops it once more). Every frame script is:
//
//     function frameN():* {
//         stop();
//     }
#include "application/ClipBodies.h"

namespace tolvane::aot::app {

// S_56 (icono5): frames 1, 2, 3.
Atom S_56::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_56::frame2(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_56::frame3(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// S_57 (icono8): frames 1, 2, 3.
Atom S_57::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_57::frame2(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_57::frame3(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// S_59 (icono10): frames 1, 2, 3, 4, 5.
Atom S_59::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_59::frame2(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_59::frame3(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_59::frame4(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_59::frame5(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// S_65 (icono9): frames 1, 2, 3, 4, 5.
Atom S_65::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_65::frame2(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_65::frame3(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_65::frame4(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_65::frame5(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// S_69 (icono3): frames 1.
Atom S_69::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// S_70 (icono7): frames 1, 2, 3, 4, 5.
Atom S_70::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_70::frame2(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_70::frame3(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_70::frame4(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_70::frame5(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// S_71 (icono4): frames 1, 2.
Atom S_71::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_71::frame2(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// S_72 (icono2): frames 1.
Atom S_72::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// S_77 (icono6): frames 1, 2, 3, 4, 5.
Atom S_77::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_77::frame2(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_77::frame3(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_77::frame4(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_77::frame5(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// S_83 (icono1): frames 1.
Atom S_83::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

}  // namespace tolvane::aot::app
