// The compiled bodies of the script-made button test's movie block
// (ScriptButtonApplication.asd), as a compiler would write them. In
// ActionScript:
//
//     public class ButtonMaker extends Sprite {
//         public function ButtonMaker() {
//             super();
//             var up:Shape = new Shape();
//             up.graphics.beginFill(UP);
//             up.graphics.drawRect(X, Y, SIDE, SIDE);
//             up.graphics.endFill();
//             var over:Shape = ... OVER ...;
//             var down:Shape = ... DOWN ...;
//             addChild(new SimpleButton(up, over, down, up));
//         }
//     }
//
// The square and its colours are shared with the test through
// ScriptButtonScene.h.
#include "corescriptbutton.ids.h"

#include "api/display/SpriteObject.h"
#include "tests/player/core/scriptbuttonapp/ScriptButtonScene.h"
#include "vm/compiled/BlockBodies.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"

namespace tolvane::aot::corescriptbutton {

namespace {

const Multiname* buttonNameCell(uint32_t id)
{
    return block_bodies::nameCell(kAbcInfo, id);
}

// new Shape() holding the square filled with the colour.
ScriptObject* squareShapeOf(MethodEnv* env, Atom shapes, uint32_t colour)
{
    namespace scene = script_button_scene;
    ScriptObject* shape = atomToObject(construct(env, shapes));
    ScriptObject* graphics = atomToObject(
        aotGetPropertyOfAtom(env->toplevel(), buttonNameCell(ButtonMaker::multiname::iinit_2), shape->toAtom()));
    callProperty(env, buttonNameCell(ButtonMaker::multiname::iinit_3), graphics, colour);
    callProperty(env, buttonNameCell(ButtonMaker::multiname::iinit_4), graphics, scene::kSquareX, scene::kSquareY,
                 scene::kSquareSide, scene::kSquareSide);
    callProperty(env, buttonNameCell(ButtonMaker::multiname::iinit_5), graphics);
    return shape;
}

}  // namespace

Atom ButtonMaker::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    block_bodies::constructBase(self, env);
    namespace scene = script_button_scene;
    const Atom shapes = block_bodies::classOf(env, kAbcInfo, lazy::iinit_0, multiname::iinit_0);
    const Atom buttons = block_bodies::classOf(env, kAbcInfo, lazy::iinit_1, multiname::iinit_1);
    ScriptObject* up = squareShapeOf(env, shapes, scene::kUpColour);
    ScriptObject* over = squareShapeOf(env, shapes, scene::kOverColour);
    ScriptObject* down = squareShapeOf(env, shapes, scene::kDownColour);
    ScriptObject* button = atomToObject(construct(env, buttons, up, over, down, up));
    callProperty(env, buttonNameCell(multiname::iinit_6), static_cast<ScriptObject*>(self), button);
    return kUndefinedAtom;
}

Atom ButtonMaker::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::corescriptbutton
