// The compiled bodies of the start application block (StartApplication.asd),
// as a compiler would write them. In ActionScript:
//
//     public function measure(scale:int):Number { return side * side * scale; }   // Box
//     public function grow(by:Number):Number { return side + by; }                // Box
//     public function roll():int { return 1; }                                    // Ball
//     public function measure(scale:int):Number { return radius * scale + 1; }    // Ball
//
//     public static function start():void {
//         var box:Box = new Box(2);
//         var ball:Ball = new Ball(1.5);
//         var grown:* = Object(box).grow(0.5);          // late-bound
//         var m1:Number = IMeasured(box).measure(3);     // through the interface
//         var m2:Number = IMeasured(ball).measure(2);
//         var boxes:Vector.<Box> = new Vector.<Box>();
//         boxes.push(box);
//         boxes.push(new Box(5));
//         var o:Object = new Object();
//         o.a = 7;
//         var q:QName = new QName("a");
//         var read:* = o[q];
//         o[q] = 9;
//         report = "grow " + grown + " box " + m1 + " ball " + m2 + " vector " + boxes.length + " "
//                + boxes[1].side + " qname " + read + " " + o.a;
//     }
#include "startapp.ids.h"

#include "tests/library/core/ApplicationBodies.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/Namespace.h"

#include <initializer_list>

namespace tolvane::aot::startapp {

namespace {

using apptest::join;

const Multiname* blockName(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

// The class object a script global holds under the block's name.
Atom classOf(MethodEnv* env, uint32_t lazyIndex, uint32_t nameIndex)
{
    ScriptObject* global = lazyGlobal(env, &kAbcInfo, lazyIndex);
    return aotGetPropertyOfAtom(env->toplevel(), blockName(nameIndex), global->toAtom());
}

Atom text(MethodEnv* env, const char* value)
{
    return nameOf(env, value)->toAtom();
}

double slotNumber(ScriptObject* object, uint32_t offset)
{
    return *reinterpret_cast<const double*>(reinterpret_cast<const uint8_t*>(object) + offset);
}

}  // namespace

double Box::measure(ScriptObject* self, int32_t scale, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const double side = slotNumber(self, offset::side);
    return side * side * scale;
}

double Box::grow(ScriptObject* self, double by, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return slotNumber(self, offset::side) + by;
}

int32_t Ball::roll(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return 1;
}

double Ball::measure(ScriptObject* self, int32_t scale, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return slotNumber(self, offset::radius) * scale + 1;
}

void Box::start(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    Toplevel* toplevel = env->toplevel();
    const Atom boxClass = classOf(env, lazy::start_0, multiname::start_0);
    const Atom ballClass = classOf(env, lazy::start_1, multiname::start_1);
    auto* box = atomToObject(construct(env, boxClass, 2.0));
    auto* ball = atomToObject(construct(env, ballClass, 1.5));

    // Late-bound, as on an untyped receiver.
    const Atom grown = callProperty(env, blockName(multiname::start_2), box->toAtom(), 0.5);

    // Through the interface: the method that implements it in each class.
    const double m1 = callInterface<double>(env, IMeasured::inum::measure, box, 3);
    const double m2 = callInterface<double>(env, IMeasured::inum::measure, ball, 2);

    // Vector.<Box>, filled through the fixed push.
    const Atom vectorClass = classOf(env, lazy::start_2, multiname::start_3);
    ScriptObject* boxes = atomToObject(construct(env, aotApplyType(env, vectorClass, boxClass)->toAtom()));
    aotCallPropertyOnObjectVoidFixedV(env, boxes, descriptorOf<ScriptObject*, ScriptObject*>(), boxes, box);
    ScriptObject* bigger = atomToObject(construct(env, boxClass, 5.0));
    aotCallPropertyOnObjectVoidFixedV(env, boxes, descriptorOf<ScriptObject*, ScriptObject*>(), boxes, bigger);
    const Atom length = aotGetPropertyOfAtom(toplevel, blockName(multiname::start_6), boxes->toAtom());
    const Atom second = aotGetIndexedPropertyUint(env, blockName(multiname::start_5), 1, boxes->toAtom());
    const Atom secondSide = aotGetPropertyOfAtom(toplevel, blockName(multiname::start_5), second);

    // o[new QName("a")], read and written.
    ScriptObject* o = atomToObject(construct(env, toplevel->objectClass->toAtom()));
    setProperty(env, o->toAtom(), nameOf(env, "a"), integerToAtom(7));
    const Atom qnameClass = classOf(env, lazy::start_3, multiname::start_4);
    const Atom q = construct(env, qnameClass, nameOf(env, "a"));
    Multiname runtimeName(coreOf(env)->publicNamespaceForCurrentApi(), nullptr);
    runtimeName.setFlag(Multiname::kRuntimeName, true);
    const Atom read = aotGetPropertyByAtomKey(env, &runtimeName, q, o->toAtom());
    aotSetPropertyByAtomKey(env, &runtimeName, q, o->toAtom(), integerToAtom(9));
    const Atom written = getProperty(env, o->toAtom(), nameOf(env, "a"));

    String* report = join(env, {text(env, "grow "), grown, text(env, " box "), coreOf(env)->doubleToAtom(m1),
                                text(env, " ball "), coreOf(env)->doubleToAtom(m2), text(env, " vector "), length,
                                text(env, " "), secondSide, text(env, " qname "), read, text(env, " "), written});
    ScriptObject* global = lazyGlobal(env, &kAbcInfo, lazy::start_4);
    aotSetPropertyOfAtom(toplevel, blockName(multiname::start_7), global->toAtom(), report);
}

}  // namespace tolvane::aot::startapp
