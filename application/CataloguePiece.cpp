// The decoration piece objetos (symbol 245): one frame holding the catalogue clip as its child
// fijacionropa (a slot the timeline binds). Its frame script stops it.
#include "application/ClipBodies.h"

namespace tolvane::aot::app {

//     function frame1():* {
//         stop();
//     }
Atom objetos::frame1(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

}  // namespace tolvane::aot::app
