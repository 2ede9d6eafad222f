// The compiled bodies of the display application block
// (DisplayApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class PlainDisplay extends DisplayObject {
//         public function PlainDisplay() { super(); }
//     }
//     public class PlainInteractive extends InteractiveObject {
//         public function PlainInteractive() { super(); }
//     }
#include "displayapp.ids.h"

#include "api.ids.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/AbcEnv.h"

namespace tolvane::aot::displayapp {

Atom PlainDisplay::iinit(::tolvane::DisplayObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    MethodEnv* base = (*api::kAbcInfo.abcEnvCell)->methodForDirectCall(api::DisplayObject::kIinit);
    api::DisplayObject::iinit(self, base);
    return kUndefinedAtom;
}

Atom PlainInteractive::iinit(::tolvane::InteractiveObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    MethodEnv* base = (*api::kAbcInfo.abcEnvCell)->methodForDirectCall(api::InteractiveObject::kIinit);
    api::InteractiveObject::iinit(self, base);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::displayapp
