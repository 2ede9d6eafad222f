/*
 * Turns one script call on a movie clip into one command for the ShapeDrawer of the clip's node.
 * drawingNative finds the node behind thisAtom, answers the methods that need no drawer, and only
 * then gets or creates the drawer and dispatches on methodIndex. The helpers decode arguments
 * through Call, whose version test changes how alphas, gradients and line styles are read.
 * Colours, flags and matrices are fully built in locals before the drawer is called, so a call
 * with unusable arguments leaves the current drawing as it was. The drawer lives in the node's
 * extension and carries the pen and fill from one call to the next.
 */
#include "player/core/classic/ClassicDrawingNative.h"

#include "player/core/classic/ClassicClipAttach.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/core/classic/ClassicCallArguments.h"
#include "player/core/classic/ClassicGeometry.h"
#include "player/core/classic/ClassicNodeHelpers.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/swf/ScriptThread.h"
#include "render/software/BitmapUserLink.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using classicnatives::integerOf;
using classicnatives::numberOf;

// The values are the methodIndex numbers that drawingNative switches on, so they cannot be
// renumbered freely. Index 10 has no name here and is answered there by doing nothing.
enum : uintptr_t {
    kCreateEmptyClip = 0,
    kBeginFill = 1,
    kBeginGradientFill = 2,
    kMoveTo = 3,
    kLineTo = 4,
    kCurveTo = 5,
    kLineStyle = 6,
    kEndFill = 7,
    kClear = 8,
    kLineGradientStyle = 9,
    kBeginBitmapFill = 11,
    kGetScale9Grid = 12,
    kSetScale9Grid = 13,
};

constexpr double kTwips = 20.0;
// The legacy gradient square: 32768 twips for one unit of the matrix.
constexpr double kGradientSquare = 32768.0;
constexpr double kFixedOne = 65536.0;
constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;
constexpr int32_t kMaxFocal = 255;
// Nine bits hold the signed focal value -255..255 in two's complement. kLinearRgb is the next bit
// up, so the focal value, the colour space and the spread bits can be combined with OR without
// touching each other.
constexpr uint32_t kFocalMask = 0x1FF;
constexpr uint32_t kLinearRgb = 0x200;
constexpr uint32_t kSpreadReflect = 0x800;
constexpr uint32_t kSpreadRepeat = 0x1000;
constexpr uint32_t kPixelHinting = 0x1;
// 3.0 in 8.8 fixed point, the form lineStyle also uses for an explicit limit.
constexpr int32_t kMiterJointLimit = 0x300;
constexpr uint32_t kMaxRatio = 255;
constexpr int32_t kStopsBelow8 = 8;
constexpr int32_t kStopsFrom8 = 16;

// The call's arguments, with the version rule and the text test the
// drawing calls need.
struct Call : ClassicCallArguments {
    bool version8() const { return call->player->currentVersion() >= 8; }
    // A text argument equal to name (case counts).
    bool textIs(uint32_t n, const char* name) const
    {
        if (n >= call->argc)
            return false;
        // The text is a fresh allocation on each call and is freed on both outcomes; equal is
        // computed first because it reads the text.
        char* text = call->player->atomToNewCString(call->argv[n]);
        const bool equal = text && std::strcmp(text, name) == 0;
        Krgc::systemFreeIfSet(text);
        return equal;
    }
};

// Pixels to twips, truncated toward zero (NaN 0, saturating).
int32_t twips(double pixels)
{
    // 10.07 pixels is 201.4 twips and gives 201; -0.07 is -1.4 and gives -1.
    return saturatingTruncateToInt32(pixels * kTwips);
}

// A double narrowed to float within the float range (NaN 0): the drawer's
// clamps compare, and a NaN would pass them.
float finiteFloat(double v)
{
    if (std::isnan(v))
        return 0.0f;
    // Infinities end up at the largest finite float of their sign.
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -kMax, kMax));
}

// An alpha argument (percent): below version 8 an integer, from 8 a number.
float alphaAt(const Call& c, uint32_t n)
{
    // Only a missing argument means fully opaque; one passed as undefined goes through the number
    // conversion instead.
    if (n >= c.count())
        return 100.0f;
    return c.version8() ? finiteFloat(c.number(n)) : static_cast<float>(c.integer(n));
}

ScriptObject* objectAt(const Call& c, uint32_t n)
{
    const ScriptAtom v = c.at(n);
    return v.isObject() ? c.player()->atomToObject(v) : nullptr;
}

ShapeDrawer* drawerOf(SObject* node)
{
    // A node gets its drawer on the first drawing call and keeps it for later ones. The pointer is
    // read back from the extension after setDynamicShape, so the caller gets what the node really
    // holds and tests it for null.
    if (ShapeDrawer* existing = node->ext().shapeDrawer)
        return existing;
    node->setDynamicShape(new ShapeDrawer(node));
    return node->ext().shapeDrawer;
}

// ---- Fills and lines

void beginFill(const Call& c, ShapeDrawer* d)
{
    // No colour, or undefined, asks for no fill: the drawer still gets the call, with off set, so
    // that the previous fill does not carry on.
    const bool off = c.count() < 1 || c.at(0).isUndefined();
    const uint32_t colour = off ? 0xFFFFFFu : static_cast<uint32_t>(c.integer(0));
    d->beginFill(colour, alphaAt(c, 1), off);
}

// The bits of a text argument by the table, 0 for any other text.
uint32_t flagOfText(const Call& c, uint32_t n, std::initializer_list<std::pair<const char*, uint32_t>> names)
{
    // The first match wins, and a missing argument matches nothing, so optional arguments need no
    // count test before this call.
    for (const auto& [name, bits] : names) {
        if (c.textIs(n, name))
            return bits;
    }
    return 0;
}

void lineStyle(const Call& c, ShapeDrawer* d)
{
    // As in beginFill, a missing or undefined first argument switches the line off; the thickness
    // of 1 is then only a filler next to the off flag.
    const bool off = c.count() < 1 || c.at(0).isUndefined();
    const int32_t thickness = off ? 1 : saturatingTruncateToInt32(c.number(0));
    const auto colour = static_cast<uint32_t>(c.integer(1, 0));
    const float alpha = alphaAt(c, 2);
    uint32_t flags = 0;
    int32_t miter = 0;
    // Below version 8 the arguments after alpha are ignored, and flags and miter stay 0.
    if (c.version8()) {
        if (c.count() > 3 && c.player()->atomToBoolean(c.at(3)))
            flags |= kPixelHinting;
        // Each table uses its own bits: 0x6 here, 0x3C0 for the next argument and 0x30 for the one
        // after, beside 0x1 for pixel hinting. They never overlap, and the sum fits the 16 bits
        // passed on. "none" is 6, the bits of "vertical" and "horizontal" together.
        flags |= flagOfText(c, 4, {{"vertical", 2}, {"horizontal", 4}, {"none", 6}});
        flags |= flagOfText(c, 5, {{"none", 0x140}, {"square", 0x280}});
        flags |= flagOfText(c, 6, {{"bevel", 0x10}, {"miter", 0x20}});
        if (c.textIs(6, "miter"))
            miter = kMiterJointLimit;
        // An explicit limit replaces the default whatever the joint text was. It becomes 8.8 fixed
        // point: 2.5 * 256 = 640, or 0x280.
        if (c.count() >= 8)
            miter = saturatingTruncateToInt32(c.number(7) * 256) & 0xFFFF;
    }
    d->lineStyle(thickness, colour, alpha, off, static_cast<uint16_t>(flags), miter);
}

// The MATRIX of a gradient's matrix object; false when it names none.
// The coefficients go in 16.16 fixed point below version 8, else as floats.
bool gradientMatrix(const Call& c, ScriptObject* object, MATRIX* out)
{
    ClassicPlayer* player = c.player();
    const bool floating = player->isVersion8OrLater();
    out->form = floating ? kMatrixFormFloat : kMatrixFormFixed;
    MATRIX read;
    // A matrix object the player can read is taken first; its tx and ty are copied without the
    // pixel to twip scaling that the legacy forms below need.
    if (player->readMatrixObject(ScriptAtom::object(object), &read)) {
        matrixSet(out, matrixGetA(&read), matrixGetB(&read), matrixGetC(&read), matrixGetD(&read), read.tx, read.ty);
        return true;
    }
    auto has = [object](const char* name) { return object->findVariableByCString(name) != nullptr; };
    auto numberOfField = [&](const char* name) {
        ScriptVariable* v = object->findVariableByCString(name);
        return v ? numberOf(player, v->m_value.atom()) : 0.0;
    };
    // The legacy 3 x 3 matrix: only numbers count in its linear part.
    auto coefficient = [&](const char* name) {
        // A field that exists but holds no number counts as 0. Otherwise 200 gives 200 * 20 /
        // 32768, about 0.122.
        ScriptVariable* v = object->findVariableByCString(name);
        const ScriptAtom a = v ? v->m_value.atom() : ScriptAtom::undefined();
        const double n = a.isNumberType() ? a.numberValue() : 0.0;
        return n * kTwips / kGradientSquare;
    };
    // Without matrixType the object must have all six fields used here; c, f and i of the 3 x 3
    // form are not looked at. One missing name rejects the matrix, and with it the whole gradient
    // call.
    if (!has("matrixType")) {
        for (const char* name : {"a", "b", "d", "e", "g", "h"}) {
            if (!has(name))
                return false;
        }
        matrixSet(out, coefficient("a"), coefficient("b"), coefficient("d"), coefficient("e"),
                  twips(numberOfField("g")), twips(numberOfField("h")));
        return true;
    }
    ScriptVariable* type = object->findVariableByCString("matrixType");
    // Any text but "box" is refused. The converted string is freed before that decision, so the
    // early return leaks nothing.
    char* text = player->atomToNewCString(type->m_value.atom());
    const bool box = text && std::strcmp(text, "box") == 0;
    Krgc::systemFreeIfSet(text);
    if (!box)
        return false;
    for (const char* name : {"x", "y", "w", "h", "r"}) {
        if (!has(name))
            return false;
    }
    const double x = numberOfField("x"), y = numberOfField("y"), w = numberOfField("w"), h = numberOfField("h");
    // The product is in degrees, the unit the rotation builders are given, while the script's r is
    // in radians.
    const double degrees = numberOfField("r") * kDegreesPerRadian;
    // A box 100 pixels wide gives 100 * 20 / 32768 = 0.06103515625, which is 4000 in 16.16 fixed
    // point.
    const double sx = w * kTwips / kGradientSquare, sy = h * kTwips / kGradientSquare;
    MATRIX scale, rotation;
    if (floating) {
        matrixSetScaleFloat(finiteFloat(sx), finiteFloat(sy), &scale);
        matrixSetRotationFloat(finiteFloat(degrees), &rotation);
    } else {
        matrixSetScale(saturatingTruncateToInt32(sx * kFixedOne), saturatingTruncateToInt32(sy * kFixedOne), &scale);
        matrixSetRotation(saturatingTruncateToInt32(degrees * kFixedOne), &rotation);
    }
    matrixConcat(&rotation, &scale, out);
    // The translation is the centre of the box, because the gradient square lies around the
    // origin: x = 10 and w = 100 give 60 pixels, 1200 twips. It is set after the concatenation so
    // that the centre is what stays in out.
    out->tx = twips(x + w / 2);
    out->ty = twips(y + h / 2);
    return true;
}

// One entry of a gradient array: from version 8 the classic integer;
// below it only numbers count, truncated.
int32_t gradientEntry(const Call& c, ScriptObject* array, int32_t k)
{
    ScriptAtom v;
    array->getElement(k, &v);
    if (c.version8())
        return integerOf(c.player(), v);
    return v.isNumberType() ? saturatingTruncateToInt32(v.numberValue()) : 0;
}

// The same split by version as gradientEntry, but from version 8 the fraction of an alpha is kept;
// below it 33.7 becomes 33.
float gradientAlpha(const Call& c, ScriptObject* array, int32_t k)
{
    ScriptAtom v;
    array->getElement(k, &v);
    if (c.version8())
        return finiteFloat(numberOf(c.player(), v));
    return v.isNumberType() ? static_cast<float>(saturatingTruncateToInt32(v.numberValue())) : 0.0f;
}

// Serves fills and, with line set, line gradients. Each check returns before the final drawer
// call, so a gradient is applied whole or not at all.
void gradient(const Call& c, ShapeDrawer* d, bool line)
{
    uint32_t colours[kStopsFrom8] = {};
    float alphas[kStopsFrom8] = {};
    int32_t ratios[kStopsFrom8] = {};
    MATRIX box;
    matrixSetIdentity(&box, c.player());
    // The explicit way to end a gradient: the zeroed arrays and identity matrix only fill the
    // parameters, and the true argument marks it as off.
    if (c.count() < 1 || c.at(0).isUndefined()) {
        d->beginGradientFill(0, 0, colours, alphas, ratios, box, true, 0, line);
        return;
    }
    // Below version 8 exactly five arguments are taken, so the spread, colour space and focal
    // arguments read below exist only from version 8 on.
    const bool counted = c.version8() ? c.count() >= 5 && c.count() <= 8 : c.count() == 5;
    if (!counted)
        return;
    uint32_t flags = 0;
    if (c.count() >= 6)
        flags |= flagOfText(c, 5, {{"reflect", kSpreadReflect}, {"repeat", kSpreadRepeat}});
    if (c.count() >= 7 && c.textIs(6, "linearRGB"))
        flags |= kLinearRgb;
    int32_t type = 0;
    if (c.textIs(0, "radial")) {
        if (c.count() == 8) {
            // A focal point of -0.5 gives -127.5, truncated to -127, and masked to nine bits
            // 0x181. Clamping first keeps the sign bit right for larger inputs. Linear gradients
            // ignore this argument.
            const int32_t focal = std::clamp(saturatingTruncateToInt32(c.number(7) * 255), -kMaxFocal, kMaxFocal);
            flags |= static_cast<uint32_t>(focal) & kFocalMask;
        }
    } else if (c.textIs(0, "linear")) {
        type = 1;
    } else {
        return;
    }
    ScriptObject* colourArray = objectAt(c, 1);
    ScriptObject* alphaArray = objectAt(c, 2);
    ScriptObject* ratioArray = objectAt(c, 3);
    ScriptObject* matrixObject = objectAt(c, 4);
    if (!colourArray || !alphaArray || !ratioArray || !matrixObject)
        return;
    const int32_t length = colourArray->getLength();
    // Equal lengths let one index serve all three arrays in the loop below.
    if (alphaArray->getLength() != length || ratioArray->getLength() != length)
        return;
    // Extra stops are dropped, not refused: with 20 entries, version 8 uses the first 16 and
    // earlier versions the first 8. The clamp also keeps k inside the local arrays, which have
    // kStopsFrom8 places.
    const int32_t count = std::clamp(length, 0, c.version8() ? kStopsFrom8 : kStopsBelow8);
    for (int32_t k = 0; k < count; ++k) {
        colours[k] = static_cast<uint32_t>(gradientEntry(c, colourArray, k));
        alphas[k] = gradientAlpha(c, alphaArray, k);
        ratios[k] = gradientEntry(c, ratioArray, k);
        // A ratio outside 0..255 (taken unsigned) draws nothing.
        if (static_cast<uint32_t>(ratios[k]) > kMaxRatio)
            return;
    }
    if (!gradientMatrix(c, matrixObject, &box))
        return;
    d->beginGradientFill(type, count, colours, alphas, ratios, box, false, flags, line);
}

void beginBitmapFill(const Call& c, SObject* node, ShapeDrawer* d)
{
    if (c.count() < 1)
        return;
    SBitmapCore* bitmap = atomToBitmap(c.call, c.at(0), false);
    if (!bitmap)
        return;
    MATRIX matrix;
    matrixSetIdentity(&matrix, c.player());
    MATRIX read;
    // The drawer works in twips, so the linear part is scaled by 20 for one bitmap pixel to cover
    // one stage pixel; without a readable matrix that scale alone is used. The translation is
    // taken as read.
    if (c.count() >= 2 && c.player()->readMatrixObject(c.at(1), &read))
        matrixSet(&matrix, matrixGetA(&read) * kTwips, matrixGetB(&read) * kTwips, matrixGetC(&read) * kTwips,
                  matrixGetD(&read) * kTwips, read.tx, read.ty);
    else
        matrixSet(&matrix, kTwips, 0, 0, kTwips, 0, 0);
    // Repeating is the default and smoothing is not. The drawer's parameter has the opposite sense
    // of the script's, hence the negation.
    const bool repeat = c.count() >= 3 ? c.player()->atomToBoolean(c.at(2)) : true;
    const bool smoothing = c.count() >= 4 && c.player()->atomToBoolean(c.at(3));
    d->beginBitmapFill(new BitmapUserLink(bitmap, node, nullptr, true), matrix, !repeat, smoothing, false);
}

void getScale9Grid(NativeCallInfo* call, SObject* node)
{
    const SRECT& grid = node->ext().scale9Grid;
    // No grid is set: the result stays untouched and no Rectangle is built.
    if (grid.xmin == kRectEmptyCoordinate)
        return;
    // Differences are taken in 64 bits so that far apart edges cannot overflow. The division
    // truncates: edges at 30 and 110 twips give x = 1 and width 4.
    auto pixels = [](int64_t v) { return static_cast<int32_t>(v / 20); };
    newRectangleObject(call, pixels(grid.xmin), pixels(grid.ymin), pixels(int64_t {grid.xmax} - grid.xmin),
                       pixels(int64_t {grid.ymax} - grid.ymin));
}

}  // namespace

void drawingNative(NativeCallInfo* call)
{
    ScriptThread* clip = call->thisAtom.toDisplayObject();
    SObject* node = clip ? clip->rootNode() : nullptr;
    // A receiver that is no display object, or has no node, makes every method a no-op.
    if (!node)
        return;
    const Call c {{call}};
    // These methods are handled before drawerOf, so reading or setting the grid, or creating a
    // child clip, does not give the node a drawer it never draws with.
    switch (call->methodIndex) {
    case kCreateEmptyClip:
        // A new empty clip under the receiver, by the clip natives' own
        // placement (its handle is the result).
        attachMovieClip(call, false, clip);
        return;
    case kSetScale9Grid:
        setScale9GridFromCall(node, call);
        return;
    case kGetScale9Grid:
        getScale9Grid(call, node);
        return;
    case 10:
        return;
    default:
        // Unknown indices leave here, also before a drawer is made. A method added above
        // kSetScale9Grid must raise this bound, or it will never reach the second switch.
        if (call->methodIndex > kSetScale9Grid)
            return;
        break;
    }
    ShapeDrawer* d = drawerOf(node);
    if (!d)
        return;
    switch (call->methodIndex) {
    case kBeginFill:
        beginFill(c, d);
        break;
    case kBeginGradientFill:
        gradient(c, d, false);
        break;
    case kLineGradientStyle:
        gradient(c, d, true);
        break;
    case kMoveTo:
        // Too few coordinates drop the call and leave the pen where it was; extra ones are
        // ignored.
        if (c.count() >= 2)
            d->moveTo(twips(c.number(0)), twips(c.number(1)), false);
        break;
    case kLineTo:
        if (c.count() >= 2)
            d->lineTo(twips(c.number(0)), twips(c.number(1)), true);
        break;
    case kCurveTo:
        if (c.count() >= 4)
            d->curveTo(twips(c.number(0)), twips(c.number(1)), twips(c.number(2)), twips(c.number(3)));
        break;
    case kLineStyle:
        lineStyle(c, d);
        break;
    case kEndFill:
        d->endFill();
        break;
    case kClear:
        d->clear(true);
        break;
    case kBeginBitmapFill:
        beginBitmapFill(c, node, d);
        break;
    default:
        break;
    }
}
