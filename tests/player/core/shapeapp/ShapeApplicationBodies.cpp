// The compiled bodies of the drawn-shape test's movie block
// (ShapeApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class Drawing extends Sprite {
//         public function Drawing() {
//             super();
//             var shape:Shape = new Shape();
//             shape.graphics.beginFill(0xFF0000);
//             shape.graphics.drawRect(10, 10, 30, 20);
//             shape.graphics.endFill();
//             shape.graphics.lineStyle(4, 0x0000FF);
//             shape.graphics.beginFill(0x00FF00);
//             shape.graphics.drawCircle(70, 30, 12);
//             shape.graphics.endFill();
//             addChild(shape);
//             var holder:Sprite = new Sprite();
//             holder.x = 10;
//             holder.y = 50;
//             var square:Shape = new Shape();
//             square.graphics.beginFill(0xFFFF00);
//             square.graphics.drawRect(0, 0, 20, 20);
//             square.graphics.endFill();
//             holder.addChild(square);
//             addChild(holder);
//         }
//     }
//
// The geometry is shared with the test through ShapeScene.h.
#include "coreshape.ids.h"

#include "api/display/SpriteObject.h"
#include "vm/compiled/BlockBodies.h"
#include "tests/player/core/shapeapp/ShapeScene.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"

namespace tolvane::aot::coreshape {

namespace {

// Ties the file to its own kAbcInfo, so callers give just the id of a name. The ids are those of
// the Drawing class's multiname table, qualified here because this helper is a free function
// outside the class.
const Multiname* nameCell(uint32_t id)
{
    return block_bodies::nameCell(kAbcInfo, id);
}

// Takes two ids from separate tables, the lazy slot first and the name second. Both are plain
// uint32_t, so swapping them would still compile.
Atom classOf(MethodEnv* env, uint32_t lazyId, uint32_t nameId)
{
    return block_bodies::classOf(env, kAbcInfo, lazyId, nameId);
}

// object.graphics
ScriptObject* graphicsOf(MethodEnv* env, ScriptObject* object)
{
    // The property is read late-bound, by name on the object's atom, and the resulting atom is
    // unwrapped so that the drawing calls can use it as a receiver.
    return atomToObject(aotGetPropertyOfAtom(env->toplevel(), nameCell(Drawing::multiname::iinit_2), object->toAtom()));
}

// graphics.beginFill(colour); graphics.drawRect(x, y, w, h); graphics.endFill()
void filledRect(MethodEnv* env, ScriptObject* graphics, const shape_scene::Rect& r, uint32_t colour)
{
    // The fill is opened before the rectangle and closed after it, so each call leaves no open
    // fill behind for the next figure on the same graphics.
    callProperty(env, nameCell(Drawing::multiname::iinit_3), graphics, colour);
    callProperty(env, nameCell(Drawing::multiname::iinit_4), graphics, r.x, r.y, r.width, r.height);
    callProperty(env, nameCell(Drawing::multiname::iinit_5), graphics);
}

}  // namespace

Atom Drawing::iinit(SpriteObject* self, MethodEnv* env)
{
    // The frame stands before the receiver check, so even the null error is thrown from inside it.
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // The base constructor runs before self takes any child, as super() does in the script.
    block_bodies::constructBase(self, env);
    namespace scene = shape_scene;
    // Each class is looked up once; shapes serves both the first shape and the holder's square.
    const Atom shapes = classOf(env, lazy::iinit_0, multiname::iinit_0);
    const Atom sprites = classOf(env, lazy::iinit_1, multiname::iinit_1);

    ScriptObject* shape = atomToObject(construct(env, shapes));
    // Kept in a local because the rectangle and the circle go onto the same graphics object.
    ScriptObject* graphics = graphicsOf(env, shape);
    filledRect(env, graphics, scene::kRect, scene::kRectColour);
    // Set after the rectangle is finished, so only the circle gets an outline. A stroke of 4
    // centred on radius 12 covers distances 10 to 14 from the centre (70, 30).
    callProperty(env, nameCell(multiname::iinit_6), graphics, scene::kStrokeWidth, scene::kStrokeColour);
    callProperty(env, nameCell(multiname::iinit_3), graphics, scene::kCircleColour);
    callProperty(env, nameCell(multiname::iinit_7), graphics, scene::kCircle.x, scene::kCircle.y,
                 scene::kCircle.radius);
    callProperty(env, nameCell(multiname::iinit_5), graphics);
    callProperty(env, nameCell(multiname::iinit_8), static_cast<ScriptObject*>(self), shape);

    ScriptObject* holder = atomToObject(construct(env, sprites));
    Toplevel* toplevel = env->toplevel();
    // The setter takes its value as an atom, so the double has to be boxed by the core first.
    aotSetPropertyOfAtomToAtom(toplevel, nameCell(multiname::iinit_9), holder->toAtom(),
                               coreOf(env)->doubleToAtom(scene::kHolderX));
    aotSetPropertyOfAtomToAtom(toplevel, nameCell(multiname::iinit_10), holder->toAtom(),
                               coreOf(env)->doubleToAtom(scene::kHolderY));
    ScriptObject* square = atomToObject(construct(env, shapes));
    // The square is drawn at the origin of its own space; the holder's offset of (10, 50) puts it
    // at x 10 to 30 and y 50 to 70 in the Drawing.
    filledRect(env, graphicsOf(env, square), scene::kSquare, scene::kSquareColour);
    callProperty(env, nameCell(multiname::iinit_8), holder, square);
    // Added after the first shape, so the holder lies above it in the child list.
    callProperty(env, nameCell(multiname::iinit_8), static_cast<ScriptObject*>(self), holder);
    return kUndefinedAtom;
}

// The class has no static state to set up, so the body does no more than open its frame and check
// the receiver.
Atom Drawing::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::coreshape
