// The compiled bodies of the button real-use test's movie block
// (ButtonApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class Panel extends MovieClip {
//         public var b11:SimpleButton;
//         public function Panel() {
//             super();
//             trace("b11 " + getQualifiedClassName(b11));
//             stage.align = "TL";
//             stage.scaleMode = "noScale";
//             stage.frameRate = 30;
//             trace("stage " + stage.align + " " + stage.scaleMode + " " + stage.frameRate);
//             trace("up " + getQualifiedClassName(b11.upState));
//             trace("over " + getQualifiedClassName(b11.overState));
//             trace("down " + getQualifiedClassName(b11.downState));
//             trace("hit " + getQualifiedClassName(b11.hitTestState));
//         }
//     }
//
// trace writes its text and a line feed to the core's console; a class is
// traced by its traits' name ("null" for none).
#include "corebutton.ids.h"

#include "api/display/MovieClipObject.h"
#include "api/display/SimpleButtonObject.h"
#include "api/display/StageObject.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <sstream>
#include <string>

namespace tolvane::aot::corebutton {

namespace {

void traceButtonLine(MethodEnv* env, const std::string& line)
{
    coreOf(env)->console.writeCString((line + "\n").c_str());
}

std::string buttonTextOf(MethodEnv* env, String* value)
{
    if (!value)
        return "null";
    StringBuffer text(coreOf(env));
    text.writeString(value);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

std::string classNameOf(MethodEnv* env, ScriptObject* object)
{
    if (!object)
        return "null";
    return buttonTextOf(env, object->traits()->name());
}

// super(): the base class's constructor on the same receiver.
void constructButtonBase(ScriptObject* self, MethodEnv* env)
{
    VTable* base = env->vtable()->baseVTable;
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
}

}  // namespace

Atom Panel::iinit(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructButtonBase(self, env);
    const Atom bound = aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multiname::iinit_0], self->toAtom());
    auto* button = dynamic_cast<SimpleButtonObject*>(atomIsNull(bound) ? nullptr : atomToObject(bound));
    traceButtonLine(env, "b11 " + classNameOf(env, button));
    StageObject* stage = self->get_stage();
    if (!stage)
        throwNullReceiverError(env->toplevel());
    stage->set_align(lazyString(env, &kAbcInfo, lazy::iinit_0));
    stage->set_scaleMode(lazyString(env, &kAbcInfo, lazy::iinit_1));
    stage->set_frameRate(30);
    std::ostringstream rate;
    rate << stage->get_frameRate();
    traceButtonLine(env, "stage " + buttonTextOf(env, stage->get_align()) + " " +
                             buttonTextOf(env, stage->get_scaleMode()) + " " + rate.str());
    if (!button)
        throwNullReceiverError(env->toplevel());
    traceButtonLine(env, "up " + classNameOf(env, button->get_upState()));
    traceButtonLine(env, "over " + classNameOf(env, button->get_overState()));
    traceButtonLine(env, "down " + classNameOf(env, button->get_downState()));
    traceButtonLine(env, "hit " + classNameOf(env, button->get_hitTestState()));
    return kUndefinedAtom;
}

Atom Panel::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::corebutton
