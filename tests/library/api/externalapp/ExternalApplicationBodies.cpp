// The compiled bodies of the external application block
// (ExternalApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class Exposed {
//         public static function sum(a:Number, b:Number):Number { return a + b; }
//         public static function fail():* { throw new Error("boom"); }
//         public static function echo(...args):Array { return args; }
//     }
//     public class Box {
//         public var width:Number = 2;
//         public var height:Number = 3;
//         public const KIND:String = "box";
//         public function get area():Number { return width * height; }
//         public function reset():void { width = 0; height = 0; }
//     }
#include "externalapp.ids.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::externalapp {

namespace {

void enter(ScriptObject* self, MethodEnv* env)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
}

}  // namespace

Atom Exposed::iinit(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    return kUndefinedAtom;
}

double Exposed::sum(ClassClosure* self, double a, double b, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    return a + b;
}

Atom Exposed::fail(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    const Atom error = construct(env, env->toplevel()->errorClass()->toAtom(), nameOf(env, "boom"));
    coreOf(env)->throwAtom(error);
}

ArrayObject* Exposed::echo(ClassClosure* self, const Atom*, uint32_t, ArrayObject* args, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    return args;
}

Atom Box::iinit(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    return kUndefinedAtom;
}

double Box::get_area(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    return numberOf(env, getProperty(env, self->toAtom(), nameOf(env, "width"))) *
           numberOf(env, getProperty(env, self->toAtom(), nameOf(env, "height")));
}

void Box::reset(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    setProperty(env, self->toAtom(), nameOf(env, "width"), atomOf(env, 0));
    setProperty(env, self->toAtom(), nameOf(env, "height"), atomOf(env, 0));
}

}  // namespace tolvane::aot::externalapp
