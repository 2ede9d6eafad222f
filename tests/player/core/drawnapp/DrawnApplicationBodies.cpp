// The compiled bodies of the drawing and pixel real-use tests' movie block
// (DrawnApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class RotatedDrawing extends Sprite {
//         public function RotatedDrawing() {
//             super();
//             var shape:Shape = new Shape();
//             shape.graphics.beginFill(0xFF0000);
//             shape.graphics.drawRoundRect(10, 10, 40, 30, 12);
//             shape.graphics.endFill();
//             var box:Matrix = new Matrix();
//             box.createGradientBox(20, 20, 0, 50, 10);
//             shape.graphics.beginGradientFill("radial", [0x00FF00, 0x0000FF], [1, 1], [0, 255], box);
//             shape.graphics.drawCircle(60, 20, 10);
//             shape.graphics.endFill();
//             addChild(shape);
//             shape.transform.matrix = new Matrix(0, 1, -1, 0, 95, 5);
//             if (stage == null) return;
//             var bounds:Rectangle = shape.getBounds(stage);
//             var m:Matrix = shape.transform.concatenatedMatrix;
//             // bounds.x .. height and m.a .. ty go to the test's readings
//         }
//     }
//
//     public class BlurredCells extends Sprite {
//         public function BlurredCells() {
//             super();
//             var cells:BitmapData = new BitmapData(64, 64, false, 0xFFFFFFFF);
//             for (var row:int = 0; row < 8; ++row)
//                 for (var column:int = 0; column < 8; ++column)
//                     if ((row + column) & 1)
//                         cells.fillRect(new Rectangle(column * 8, row * 8, 8, 8), 0xFF000000);
//             var blurred:BitmapData = new BitmapData(64, 64, false, 0);
//             blurred.applyFilter(cells, cells.rect, new Point(0, 0), new BlurFilter(2, 2, 1));
//             var shown:Bitmap = new Bitmap(blurred);
//             var glow:GlowFilter = new GlowFilter();
//             glow.blurX = 5;
//             shown.filters = [glow];
//             addChild(shown);
//             // blurred.getPixel32 at the cell centre and either side of an
//             // edge, shown.filters[0].blurX, and whether two reads of
//             // shown.filters[0] are new objects go to the test's readings
//         }
//     }
//
// The numbers are shared with the tests through DrawnScene.h.
#include "coredrawn.ids.h"

#include "api/display/SpriteObject.h"
#include "vm/compiled/BlockBodies.h"
#include "tests/player/core/drawnapp/DrawnScene.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledCreation.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::coredrawn {

// These two objects sit outside the unnamed namespace so that the tests can link to them. The
// constructors below fill them in, and they keep their values until a constructor writes them
// again.
drawn_scene::RotatedReadings rotatedReadings;
drawn_scene::CellReadings cellReadings;

namespace {

namespace scene = drawn_scene;

// The ids are only meaningful together with this block's kAbcInfo, so all name lookups in these
// bodies go through here.
const Multiname* drawnName(uint32_t id)
{
    return block_bodies::nameCell(kAbcInfo, id);
}

// Returns the class as an atom, the form construct takes as its second argument.
Atom drawnClass(MethodEnv* env, uint32_t lazyId, uint32_t nameId)
{
    return block_bodies::classOf(env, kAbcInfo, lazyId, nameId);
}

// object.name
Atom drawnGet(MethodEnv* env, uint32_t nameId, Atom object)
{
    return aotGetPropertyOfAtom(env->toplevel(), drawnName(nameId), object);
}

// For readings that are stored as plain doubles, outside the script's own values.
double drawnNumber(MethodEnv* env, uint32_t nameId, Atom object)
{
    return numberOf(env, drawnGet(env, nameId, object));
}

}  // namespace

// Draws in the shape's own coordinates, adds the shape to this sprite, turns it, and then reads
// the result back through script properties. The readings come last because they depend on both
// the parent chain and the matrix.
Atom RotatedDrawing::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // Stands for super() and comes first, because the addChild call further down needs a sprite
    // whose base part is constructed.
    block_bodies::constructBase(self, env);
    const Atom shapes = drawnClass(env, lazy::iinit_0, multiname::iinit_0);
    const Atom matrices = drawnClass(env, lazy::iinit_1, multiname::iinit_1);

    ScriptObject* shape = atomToObject(construct(env, shapes));
    ScriptObject* graphics = atomToObject(drawnGet(env, multiname::iinit_2, shape->toAtom()));
    const scene::Rect& r = scene::kRoundRect;
    callProperty(env, drawnName(multiname::iinit_3), graphics, scene::kRoundRectColour);
    // One corner size is passed; drawRoundRect uses the ellipse width as its height when the
    // height is left out.
    callProperty(env, drawnName(multiname::iinit_4), graphics, r.x, r.y, r.width, r.height, scene::kCornerSize);
    callProperty(env, drawnName(multiname::iinit_5), graphics);

    const scene::Circle& c = scene::kCircle;
    ScriptObject* box = atomToObject(construct(env, matrices));
    // Makes the gradient box equal to the circle's bounding box: 2 * 10 = 20 wide and high,
    // starting at 60 - 10 = 50 and 20 - 10 = 10. The gradient's outer colour therefore falls on
    // the circle's edge.
    callProperty(env, drawnName(multiname::iinit_6), box, 2 * c.radius, 2 * c.radius, 0.0, c.x - c.radius,
                 c.y - c.radius);
    // Colours, alphas and ratios are parallel arrays with one entry per gradient stop, so they
    // must keep the same length. Each descriptor lists the types of the values that follow it, in
    // order.
    ArrayObject* colours =
        aotNewArray(env, descriptorOf<uint32_t, uint32_t>(), scene::kInnerColour, scene::kOuterColour);
    ArrayObject* alphas = aotNewArray(env, descriptorOf<double, double>(), 1.0, 1.0);
    // Ratio 0 is the centre of the gradient and 255 its outer edge.
    ArrayObject* ratios = aotNewArray(env, descriptorOf<int32_t, int32_t>(), 0, 255);
    String* radial = lazyString(env, &kAbcInfo, lazy::iinit_2);
    callProperty(env, drawnName(multiname::iinit_7), graphics, radial, colours, alphas, ratios, box);
    callProperty(env, drawnName(multiname::iinit_8), graphics, c.x, c.y, c.radius);
    callProperty(env, drawnName(multiname::iinit_5), graphics);
    // The shape needs this parent before the readings: getBounds(stage) and concatenatedMatrix
    // both work through the chain of parents.
    callProperty(env, drawnName(multiname::iinit_9), static_cast<ScriptObject*>(self), shape);

    const double* t = scene::kTurn;
    // The six numbers are a, b, c, d, tx, ty, so (x, y) goes to (95 - y, x + 5). The rectangle's
    // corners (10, 10) and (50, 40) land on (85, 15) and (55, 55), and the circle's centre (60,
    // 20) on (75, 65). If nothing above the shape is moved, the whole drawing spans x 55 to 85 and
    // y 15 to 75.
    const Atom turn = construct(env, matrices, t[0], t[1], t[2], t[3], t[4], t[5]);
    const Atom transform = drawnGet(env, multiname::iinit_10, shape->toAtom());
    // The matrix has to be assigned as a whole, since the matrix property hands out copies and
    // changing a copy would not move the shape.
    aotSetPropertyOfAtomToAtom(env->toplevel(), drawnName(multiname::iinit_11), transform, turn);

    scene::RotatedReadings& out = rotatedReadings;
    // Set before the stage test, so a run without a stage shows as ran true and hadStage false,
    // with the number arrays left as they were.
    out.ran = true;
    const Atom stage = drawnGet(env, multiname::iinit_13, self->toAtom());
    // Both null and undefined count as having no stage.
    out.hadStage = !atomIsNull(stage) && stage != kUndefinedAtom;
    if (!out.hadStage)
        return kUndefinedAtom;
    // Passing the stage asks for the bounds in stage coordinates, so the turn is included in them.
    const Atom bounds = callProperty(env, drawnName(multiname::iinit_12), shape, stage);
    // The order must match the slots of out.bounds: x, y, width, height.
    const uint32_t rectNames[4] = {multiname::iinit_15, multiname::iinit_16, multiname::iinit_17,
                                   multiname::iinit_18};
    for (int i = 0; i < 4; ++i)
        out.bounds[i] = drawnNumber(env, rectNames[i], bounds);
    const Atom concatenated = drawnGet(env, multiname::iinit_14, transform);
    // Same order as kTurn, so the two can be compared slot by slot; they are equal when no parent
    // adds a transform of its own.
    const uint32_t matrixNames[6] = {multiname::iinit_19, multiname::iinit_20, multiname::iinit_21,
                                     multiname::iinit_22, multiname::iinit_23, multiname::iinit_24};
    for (int i = 0; i < 6; ++i)
        out.concatenated[i] = drawnNumber(env, matrixNames[i], concatenated);
    return kUndefinedAtom;
}

// The class has no static state to set up, so only the receiver check remains.
Atom RotatedDrawing::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

// Paints a checkerboard into one bitmap, blurs it into a second, shows that one through a Bitmap
// with a glow, and then records pixels and filter properties. The glow belongs to the Bitmap, so
// it does not change the pixels read from the blurred data.
Atom BlurredCells::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    block_bodies::constructBase(self, env);
    const Atom bitmapDatas = drawnClass(env, lazy::iinit_0, multiname::iinit_0);
    const Atom bitmaps = drawnClass(env, lazy::iinit_1, multiname::iinit_1);
    const Atom rectangles = drawnClass(env, lazy::iinit_2, multiname::iinit_2);
    const Atom points = drawnClass(env, lazy::iinit_3, multiname::iinit_3);
    const Atom blurs = drawnClass(env, lazy::iinit_4, multiname::iinit_4);
    const Atom glows = drawnClass(env, lazy::iinit_5, multiname::iinit_5);
    const int32_t side = scene::kBitmapSide;

    // The bitmap is opaque and starts all white, so the loop only has to paint the black cells.
    ScriptObject* cells = atomToObject(construct(env, bitmapDatas, side, side, false, scene::kWhite));
    // 64 / 8 gives 8 cells on each side.
    const int32_t count = side / scene::kCell;
    for (int32_t row = 0; row < count; ++row) {
        for (int32_t column = 0; column < count; ++column) {
            // An even sum is a white cell and is already right. Cell (0, 0) is skipped, while row
            // 0, column 1 is painted black over x 8 to 15.
            if (((row + column) & 1) == 0)
                continue;
            // A double, so that the Rectangle gets Number arguments: column 1 starts at 1 * 8.0 =
            // 8.0.
            const double cell = scene::kCell;
            ScriptObject* area = atomToObject(construct(env, rectangles, column * cell, row * cell, cell, cell));
            callProperty(env, drawnName(multiname::iinit_6), cells, area, scene::kBlack);
        }
    }
    // A separate target keeps the sharp checkerboard as the source. Its starting colour does not
    // matter, because the filter result covers the full 64 by 64 area.
    ScriptObject* blurred = atomToObject(construct(env, bitmapDatas, side, side, false, 0u));
    ScriptObject* whole = atomToObject(drawnGet(env, multiname::iinit_8, cells->toAtom()));
    ScriptObject* origin = atomToObject(construct(env, points, 0.0, 0.0));
    ScriptObject* blur = atomToObject(construct(env, blurs, scene::kBlur, scene::kBlur, 1));
    // The receiver is the destination and the first argument the source; swapping them would blur
    // the empty bitmap over the cells.
    callProperty(env, drawnName(multiname::iinit_7), blurred, cells, whole, origin, blur);

    ScriptObject* shown = atomToObject(construct(env, bitmaps, blurred));
    ScriptObject* glow = atomToObject(construct(env, glows));
    Toplevel* toplevel = env->toplevel();
    // Must happen before the filter list is assigned, because the Bitmap keeps its own copy of the
    // filters. The value 5 differs from GlowFilter's default blurX of 6, so a lost assignment
    // would show in the reading.
    aotSetPropertyOfAtomToAtom(toplevel, drawnName(multiname::iinit_12), glow->toAtom(),
                               coreOf(env)->doubleToAtom(scene::kGlowBlur));
    ArrayObject* list = aotNewArray(env, descriptorOf<ScriptObject*>(), glow);
    aotSetPropertyOfAtomToAtom(toplevel, drawnName(multiname::iinit_9), shown->toAtom(), list->toAtom());
    callProperty(env, drawnName(multiname::iinit_10), static_cast<ScriptObject*>(self), shown);

    scene::CellReadings& out = cellReadings;
    out.ran = true;
    // The colour passes through a double, which holds every 32-bit value exactly: opaque black is
    // 4278190080, too large for a signed 32-bit integer but not for uint32_t.
    auto pixel = [&](int32_t x, int32_t y) {
        return static_cast<uint32_t>(numberOf(env, callProperty(env, drawnName(multiname::iinit_11), blurred, x, y)));
    };
    // Pixel (12, 4) lies in the middle of the black cell, four pixels in from its left and top
    // edges, out of reach of a blur of 2.
    out.centre = pixel(scene::kCentreX, scene::kMiddleRow);
    // x = 7 is the last column of the white cell and x = 8 the first of the black one, so the blur
    // mixes the two colours in both readings.
    out.edgeLeft = pixel(scene::kEdgeLeftX, scene::kMiddleRow);
    out.edgeRight = pixel(scene::kEdgeRightX, scene::kMiddleRow);
    // Reads the filters property afresh on each call, so two calls can show whether the getter
    // makes new objects. A null list gives undefined.
    auto firstFilter = [&] {
        ScriptObject* filters = atomToObject(drawnGet(env, multiname::iinit_9, shown->toAtom()));
        return filters ? filters->getUintProperty(0) : kUndefinedAtom;
    };
    const Atom first = firstFilter();
    const Atom second = firstFilter();
    // Comparing object atoms compares identity. The result is true only if the first read is not
    // the assigned glow and the second is not the first; two undefined results are equal and give
    // false.
    out.newFilterObjects = first != glow->toAtom() && second != first;
    // Read from the returned filter rather than from glow, so the value has gone through both the
    // setter and the getter.
    out.glowBlurX = drawnNumber(env, multiname::iinit_12, first);
    return kUndefinedAtom;
}

// Nothing static to initialise here either.
Atom BlurredCells::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::coredrawn
