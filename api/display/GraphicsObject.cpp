/*
 * Turns script drawing calls into commands of a ShapeDrawer, the recorder stored on the display
 * node that setNode supplied. A drawing call converts its arguments to twips, percent alphas and
 * option words, gets the recorder through drawer(), which makes one on first use, and hands the
 * result over. Without a node nothing is recorded, though several calls check their arguments
 * first and can still raise an error. Bitmap fills also append their BitmapData to an array on
 * this object, because the recorded links do not keep it alive; clear and copyFrom therefore drop
 * the recording first and the array after it. Fills and strokes share one body for gradients and
 * one for bitmaps, told apart by lineFlag.
 */
#include "api/display/GraphicsObject.h"

#include "api/display/BitmapDataObject.h"
#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"

#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/BitmapUserLink.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane {

namespace {

// Error ids for throwError: 2004 is raised without a detail, 2008 with the name of the parameter
// at fault, 2012 with the class name.
constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kInvalidEnum = 2008;
constexpr int32_t kCannotInstantiate = 2012;
constexpr double kTwipsPerPixel = 20.0;
// The node flag that has it redrawn.
constexpr uint32_t kChangedFlag = 1;

// Line flags: pixel hinting, scale modes, caps and joints.
constexpr uint32_t kPixelHinting = 0x1;
// The scale flags are two bits: kScaleNone (0x6) is kScaleVertical and kScaleHorizontal together,
// so the three modes must stay mutually exclusive in lineStyle.
constexpr uint32_t kScaleVertical = 0x2;
constexpr uint32_t kScaleHorizontal = 0x4;
constexpr uint32_t kScaleNone = 0x6;
constexpr uint32_t kCapsNone = 0x140;
constexpr uint32_t kCapsSquare = 0x280;
constexpr uint32_t kJointBevel = 0x10;
constexpr uint32_t kJointMiter = 0x20;
// Gradient options: spread, interpolation and the focal value's 9 bits.
constexpr uint32_t kSpreadReflect = 0x800;
// Spread, interpolation and focal value share one word without overlapping: the focal value fills
// bits 0 to 8, and kLinearRGB (0x200) is the next bit up.
constexpr uint32_t kSpreadRepeat = 0x1000;
constexpr uint32_t kLinearRGB = 0x200;
constexpr uint32_t kFocalMask = 0x1FF;
// Both the cap on the stop count and the size of the stack arrays in gradient(), so the copy loop
// there cannot run past them.
constexpr uint32_t kMaxGradientStops = 16;
// 2000 / 16384: the gradient square without a matrix.
constexpr double kDefaultGradientScale = 0.1220703125;
// 3.0 in 8.8 fixed point.
constexpr int32_t kDefaultMiterLimit = 768;

// Rounded-rectangle constants: cos 22.5, sin 22.5 and cos 45 degrees; for
// the four-radius form 2 - sqrt 2 and 1 - sqrt 2 / 2.
constexpr double kCos22 = 0.923879532511;
constexpr double kSin22 = 0.382683432365;
constexpr double kCos45 = 0.707106781187;
// kControlP is twice kControlQ. Multiplied by a radius, they give distances from the rectangle's
// edges: P for the control points, Q for the middle of the arc.
constexpr double kControlP = 0.585786437626905;
constexpr double kControlQ = 0.292893218813453;

bool finite(double v)
{
    return std::isfinite(v);
}

// A coordinate argument: NaN or infinite counts as 0.
double coordinate(double v)
{
    return finite(v) ? v : 0.0;
}

// Twips as the recorder takes them: nearest, ties to even.
int32_t twips(double t)
{
    return saturatingRoundToInt32(t);
}

bool is(const String* s, const char* text)
{
    // A null string matches nothing, so an option passed as null falls through to its default.
    return s && s->equalsLatin1(text);
}

// A fill matrix's translation in whole twips, truncated toward zero; NaN or
// infinite gives 0.
int32_t fillTranslationTwips(double pixels)
{
    // The finite test comes after the multiplication, so a value that overflows there also gives
    // 0: 1e308 pixels becomes infinity, then 0. Truncation differs from twips(): 1.99 pixels is
    // 39.8 twips and gives 39, not 40.
    const double t = pixels * kTwipsPerPixel;
    return finite(t) ? saturatingTruncateToInt32(t) : 0;
}

// Without a matrix one bitmap pixel covers one screen pixel (in twips).
constexpr double kBitmapPixelTwips = 20.0;

}  // namespace

GraphicsObject::GraphicsObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    // Until setNode is called, drawer() returns null and the drawing calls record nothing.
    m_node = nullptr;
}

GraphicsObject::~GraphicsObject()
{
    // Lets go of the references only. The recorder belongs with the node and is not deleted here.
    m_node = nullptr;
    m_fillBitmaps = nullptr;
}

void GraphicsObject::throwInvalid()
{
    // Declared noreturn, so callers go on without a return and may rely on their check having
    // passed.
    ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidParameter);
}

ShapeDrawer* GraphicsObject::drawer()
{
    SObject* node = m_node.value();
    if (!node)
        return nullptr;
    // A recorder already on the node is reused, so successive calls add to one drawing. Asking is
    // enough to make one: clear or endFill on a fresh node leaves a recorder behind. Fetch it anew
    // in each call, since copyFrom deletes it.
    if (ShapeDrawer* existing = node->ext().shapeDrawer)
        return existing;
    auto* made = new ShapeDrawer(node);
    node->setDynamicShape(made);
    return made;
}

void GraphicsObject::clear()
{
    // The recording is emptied before the array is dropped, because its bitmap links count on the
    // array to keep their BitmapData alive. The array goes even when there is no node.
    if (ShapeDrawer* d = drawer())
        d->clear(true);
    m_fillBitmaps = nullptr;
}

void GraphicsObject::holdFillBitmap(ScriptObject* bitmapData)
{
    ArrayObject* held = m_fillBitmaps.value();
    if (!held) {
        held = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray(0);
        m_fillBitmaps = held;
    }
    // Writing at the index equal to the length appends: with two entries held, the new one lands
    // at index 2. A bitmap used by two fills is listed twice, which does no harm as entries are
    // not removed singly.
    held->setUintProperty(held->getLength(), bitmapData->toAtom());
}

void GraphicsObject::beginFill(uint32_t color, double alpha)
{
    ShapeDrawer* d = drawer();
    if (!d)
        return;
    // NaN or infinity becomes alpha 0. Finite values are not clamped here: 0.5 is passed on as 50
    // and 2 as 200.
    if (!finite(alpha))
        alpha = 0;
    // All bits set means "no colour": the colour keeps its low 24 bits.
    const bool noColour = color == 0xFFFFFFFFu;
    // 0xFFFFFFFF and 0x00FFFFFF both arrive as 0x00FFFFFF; the last argument is what tells "no
    // colour" from white.
    d->beginFill(noColour ? 0x00FFFFFFu : color, static_cast<float>(alpha * 100), noColour);
}

void GraphicsObject::beginGradientFill(String* type, ArrayObject* colors, ArrayObject* alphas, ArrayObject* ratios,
                                       MatrixObject* matrix, String* spreadMethod, String* interpolationMethod,
                                       double focalPointRatio)
{
    gradient(type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio, false);
}

void GraphicsObject::lineGradientStyle(String* type, ArrayObject* colors, ArrayObject* alphas, ArrayObject* ratios,
                                       MatrixObject* matrix, String* spreadMethod, String* interpolationMethod,
                                       double focalPointRatio)
{
    gradient(type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio, true);
}

// Shared body of beginGradientFill and lineGradientStyle. Arguments are checked and converted
// before the recorder is fetched, so a wrong type raises its error even when there is no node.
void GraphicsObject::gradient(String* type, ArrayObject* colors, ArrayObject* alphas, ArrayObject* ratios,
                              MatrixObject* matrix, String* spreadMethod, String* interpolationMethod,
                              double focalPointRatio, bool lineFlag)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(type ? type->toAtom() : kNullObjectAtom, "type");
    // colors is dereferenced below, so this check has to come first. alphas and ratios may be null
    // and get defaults in the loop.
    top->checkNullArgument(colors ? colors->toAtom() : kNullObjectAtom, "colors");
    uint32_t options = 0;
    if (is(spreadMethod, "reflect"))
        options |= kSpreadReflect;
    else if (is(spreadMethod, "repeat"))
        options |= kSpreadRepeat;
    if (is(interpolationMethod, "linearRGB"))
        options |= kLinearRGB;
    // 0 is radial, 1 is linear. The focal value goes into the options for radial gradients alone.
    int32_t kind = 0;
    if (is(type, "radial")) {
        // The focal value in 9-bit two's complement: -255 is stored as 257.
        const int32_t focal = std::clamp(saturatingRoundToInt32(focalPointRatio * 255), -255, 255);
        // The clamp keeps the value within nine bits, so the mask drops nothing but sign
        // extension. A focal ratio of 1 gives 255, and -1 gives -255, stored as 257.
        options |= static_cast<uint32_t>(focal) & kFocalMask;
    } else if (is(type, "linear")) {
        kind = 1;
    } else {
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidEnum,
                               core()->newStringFromUtf8CString("type"));
    }
    // Unequal lengths draw nothing and raise nothing.
    const uint32_t given = colors->getLength();
    // The full lengths are compared, before the cut to 16 stops: 20 colours with 16 alphas draw
    // nothing, while 20 with 20 use the first 16.
    if ((alphas && alphas->getLength() != given) || (ratios && ratios->getLength() != given))
        return;
    const int32_t n = static_cast<int32_t>(std::min<uint32_t>(given, kMaxGradientStops));
    MATRIX box;
    matrixSetIdentity(&box, nullptr);
    if (matrix) {
        const auto& m = matrix->slots;
        // The linear part is passed unscaled, unlike in bitmapFill; only the translation is turned
        // into twips, so a tx of 12.5 becomes 250.
        matrixSet(&box, m.a, m.b, m.c, m.d, fillTranslationTwips(m.tx), fillTranslationTwips(m.ty));
    } else {
        // The 32768-twip gradient square spans 100 pixels.
        matrixSet(&box, kDefaultGradientScale, 0, 0, kDefaultGradientScale, 0, 0);
    }
    // Only the first n entries are filled, and n travels with the arrays. An empty colors array
    // still reaches the recorder, with n equal to 0.
    uint32_t colours[kMaxGradientStops];
    float alphaPercents[kMaxGradientStops];
    int32_t stops[kMaxGradientStops];
    AvmCore* c = core();
    for (int32_t i = 0; i < n; ++i) {
        const auto index = static_cast<uint32_t>(i);
        colours[i] = static_cast<uint32_t>(doubleToInt32(c->atomToNumber(colors->getUintProperty(index))));
        alphaPercents[i] = alphas ? static_cast<float>(c->atomToNumber(alphas->getUintProperty(index)) * 100) : 100.0f;
        // Missing ratios spread the stops evenly over 0 to 255 in integer division: three stops
        // get 0, 127 and 255. A single stop is handled apart because n - 1 would divide by zero.
        stops[i] = ratios ? doubleToInt32(c->atomToNumber(ratios->getUintProperty(index))) : n == 1 ? 0 : i * 255 / (n - 1);
    }
    // Fetched after the loop on purpose to keep: converting an array element can call script code,
    // and a copyFrom from there would delete a recorder fetched earlier.
    ShapeDrawer* d = drawer();
    if (!d)
        return;
    d->beginGradientFill(kind, n, colours, alphaPercents, stops, box, false, options, lineFlag);
}

void GraphicsObject::lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting, String* scaleMode,
                               String* caps, String* joints, double miterLimit)
{
    // The default thickness (NaN) ends stroking.
    bool noLine = false;
    if (!finite(thickness)) {
        noLine = true;
        thickness = 0;
    }
    if (!finite(alpha))
        alpha = 0;
    // An unknown scaleMode, caps or joints string leaves its bits clear and raises nothing, unlike
    // the gradient type or the winding.
    uint32_t flags = pixelHinting ? kPixelHinting : 0;
    if (is(scaleMode, "vertical"))
        flags |= kScaleVertical;
    else if (is(scaleMode, "horizontal"))
        flags |= kScaleHorizontal;
    else if (is(scaleMode, "none"))
        flags |= kScaleNone;
    if (is(caps, "none"))
        flags |= kCapsNone;
    else if (is(caps, "square"))
        flags |= kCapsSquare;
    // miterLimit counts for "miter" joints alone; bevel and default joints pass 768. The limit is
    // 8.8 fixed point with the rest cut off: 1.5 gives 384, 2.999 gives 767.
    int32_t miter = kDefaultMiterLimit;
    if (is(joints, "bevel")) {
        flags |= kJointBevel;
    } else if (is(joints, "miter")) {
        flags |= kJointMiter;
        miter = saturatingTruncateToInt32(miterLimit * 256);
    }
    ShapeDrawer* d = drawer();
    if (!d)
        return;
    // The largest flag word built above is 0x2A7 (hinting, no scaling, square caps, miter joints),
    // so the cast to 16 bits loses nothing.
    d->lineStyle(saturatingRoundToInt32(thickness), color, static_cast<float>(alpha * 100), noLine,
                 static_cast<uint16_t>(flags & 0xFFFF), miter);
}

void GraphicsObject::endFill()
{
    if (ShapeDrawer* d = drawer())
        d->endFill();
}

void GraphicsObject::moveTo(double x, double y)
{
    // A bad coordinate does not drop the call: moveTo(10.13, NaN) moves to 203, 0, as 202.6 rounds
    // up and NaN counts as 0.
    if (ShapeDrawer* d = drawer())
        d->moveTo(twips(coordinate(x) * kTwipsPerPixel), twips(coordinate(y) * kTwipsPerPixel), false);
}

void GraphicsObject::lineTo(double x, double y)
{
    if (ShapeDrawer* d = drawer())
        d->lineTo(twips(coordinate(x) * kTwipsPerPixel), twips(coordinate(y) * kTwipsPerPixel), true);
}

void GraphicsObject::curveTo(double controlX, double controlY, double anchorX, double anchorY)
{
    // One quadratic segment from the current pen position. The four values are rounded separately,
    // and a NaN or infinite one becomes 0 without affecting the others.
    if (ShapeDrawer* d = drawer())
        d->curveTo(twips(coordinate(controlX) * kTwipsPerPixel), twips(coordinate(controlY) * kTwipsPerPixel),
                   twips(coordinate(anchorX) * kTwipsPerPixel), twips(coordinate(anchorY) * kTwipsPerPixel));
}

void GraphicsObject::drawRect(double x, double y, double width, double height)
{
    // A bad size raises an error where a bad position counts as 0. The test precedes drawer(), so
    // it applies without a node too. Negative sizes pass and put the far edge left of or above x,
    // y.
    if (!finite(width) || !finite(height))
        throwInvalid();
    ShapeDrawer* d = drawer();
    if (!d)
        return;
    // Sums in double twips, rounded afterwards.
    const double l = coordinate(x) * kTwipsPerPixel;
    const double t = coordinate(y) * kTwipsPerPixel;
    // Example: x 0.02 and width 0.02 give edges at 0.4 and 0.8 twips, which round to 0 and 1.
    // Rounding the width by itself would give 0 and lose the rectangle.
    const double r = l + width * kTwipsPerPixel;
    const double b = t + height * kTwipsPerPixel;
    d->moveTo(twips(l), twips(t), false);
    d->lineTo(twips(r), twips(t), true);
    d->lineTo(twips(r), twips(b), true);
    d->lineTo(twips(l), twips(b), true);
    // Returns to the first corner explicitly, so that a stroke covers the left edge too.
    d->lineTo(twips(l), twips(t), true);
}

void GraphicsObject::drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                                   double ellipseHeight)
{
    // An omitted ellipseHeight arrives as NaN and takes the width's value. This must precede the
    // check below, which would otherwise raise for it.
    if (!finite(ellipseHeight))
        ellipseHeight = ellipseWidth;
    if (!finite(width) || !finite(height) || !finite(ellipseWidth) || !finite(ellipseHeight))
        throwInvalid();
    ShapeDrawer* d = drawer();
    if (!d)
        return;
    const double L = coordinate(x) * kTwipsPerPixel;
    const double T = coordinate(y) * kTwipsPerPixel;
    const double w = width * kTwipsPerPixel;
    const double h = height * kTwipsPerPixel;
    const double R = L + w;
    const double B = T + h;
    // The ellipse sizes are diameters, capped at the rectangle's own size: width 100 with
    // ellipseWidth 300 gives a horizontal radius of 50 pixels.
    const double minW = std::min(w, ellipseWidth * kTwipsPerPixel);
    const double minH = std::min(h, ellipseHeight * kTwipsPerPixel);
    auto move = [&](double px, double py) { d->moveTo(twips(px), twips(py), false); };
    auto line = [&](double px, double py) { d->lineTo(twips(px), twips(py), true); };
    auto curve = [&](double cx, double cy, double ax, double ay) {
        d->curveTo(twips(cx), twips(cy), twips(ax), twips(ay));
    };
    // Without a corner in one direction it is a plain rectangle, starting at the bottom right
    // corner and going round by way of the left side.
    if (minW == 0 || minH == 0) {
        move(R, B);
        line(L, B);
        line(L, T);
        line(R, T);
        line(R, B);
        return;
    }
    const double rx = minW / 2;
    const double ry = minH / 2;
    // A corner is two quadratic curves of 45 degrees. The tangents at the ends of such a piece
    // meet on its bisector at radius / cos 22.5, which is where the control point goes. With a
    // radius of 100 twips that distance is about 108.24, and the first control point lies 100
    // across and 41.42 down from the corner's centre.
    const double kx = rx / kCos22;
    const double ky = ry / kCos22;
    // The outline starts on the right side just above the bottom right corner and runs bottom
    // right, bottom left, top left, top right. cx, cy is reset to the centre of the corner in
    // hand.
    move(R, B - ry);
    double cx = R - rx;
    double cy = B - ry;
    curve(cx + kx * kCos22, cy + ky * kSin22, cx + rx * kCos45, cy + ry * kCos45);
    curve(cx + kx * kSin22, cy + ky * kCos22, cx, cy + ry);
    // Straight edges are recorded even at zero length, as when the ellipse is as wide as the
    // rectangle; drawRoundRectComplex skips those.
    line(L + rx, B);
    cx = L + rx;
    cy = B - ry;
    curve(cx - kx * kSin22, cy + ky * kCos22, cx - rx * kCos45, cy + ry * kCos45);
    curve(cx - kx * kCos22, cy + ky * kSin22, cx - rx, cy);
    line(L, T + ry);
    cx = L + rx;
    cy = T + ry;
    curve(cx - kx * kCos22, cy - ky * kSin22, cx - rx * kCos45, cy - ry * kCos45);
    curve(cx - kx * kSin22, cy - ky * kCos22, cx, cy - ry);
    line(R - rx, T);
    cx = R - rx;
    cy = T + ry;
    curve(cx + kx * kSin22, cy - ky * kCos22, cx + rx * kCos45, cy - ry * kCos45);
    curve(cx + kx * kCos22, cy - ky * kSin22, cx + rx, cy);
    // Runs up to the starting point and closes the outline.
    line(R, B - ry);
}

void GraphicsObject::drawRoundRectComplex(double x, double y, double width, double height, double tl, double tr,
                                          double bl, double br)
{
    // Sizes and radii must be finite; x and y are left out because coordinate() turns bad ones
    // into 0 below.
    for (const double v : {width, height, tl, tr, bl, br}) {
        if (!finite(v))
            throwInvalid();
    }
    ShapeDrawer* d = drawer();
    if (!d)
        return;
    // Each limit uses the values the previous ones left.
    if (width < tl + tr)
        tl = tr = width / 2;
    if (width < bl + br)
        bl = br = width / 2;
    // A pair that does not fit is replaced by two equal halves, not scaled in proportion. Width
    // 100, height 40, tl 80, tr 40, bl and br 0: the top limit makes tl and tr 50, then the left
    // limit makes tl and bl 20 and the right limit tr and br 20, so the bottom corners become
    // round as well.
    if (height < tl + bl)
        tl = bl = height / 2;
    if (height < tr + br)
        tr = br = height / 2;
    const double L = coordinate(x) * kTwipsPerPixel;
    const double T = coordinate(y) * kTwipsPerPixel;
    const double R = L + width * kTwipsPerPixel;
    const double B = T + height * kTwipsPerPixel;
    // The radii turn into twips only after the limits, which compare them with width and height in
    // pixels.
    tl *= kTwipsPerPixel;
    tr *= kTwipsPerPixel;
    bl *= kTwipsPerPixel;
    br *= kTwipsPerPixel;
    auto line = [&](double px, double py) { d->lineTo(twips(px), twips(py), true); };
    auto curve = [&](double cx, double cy, double ax, double ay) {
        d->curveTo(twips(cx), twips(cy), twips(ax), twips(ay));
    };
    d->moveTo(twips(R), twips(B - br), false);
    // Two quadratic curves. With br at 100 twips the first has its control point 58.58 above the
    // bottom and ends 29.29 in from both edges; the second mirrors it. A zero radius skips both,
    // leaving the pen on the sharp corner.
    if (br != 0) {
        curve(R, B - br * kControlP, R - br * kControlQ, B - br * kControlQ);
        curve(R - br * kControlP, B, R - br, B);
    }
    // An edge of zero rounded length is not emitted.
    if (twips(L + bl) != twips(R - br))
        line(L + bl, B);
    if (bl != 0) {
        curve(L + bl * kControlP, B, L + bl * kControlQ, B - bl * kControlQ);
        curve(L, B - bl * kControlP, L, B - bl);
    }
    if (twips(T + tl) != twips(B - bl))
        line(L, T + tl);
    if (tl != 0) {
        curve(L, T + tl * kControlP, L + tl * kControlQ, T + tl * kControlQ);
        curve(L + tl * kControlP, T, L + tl, T);
    }
    if (twips(R - tr) != twips(L + tl))
        line(R - tr, T);
    if (tr != 0) {
        curve(R - tr * kControlP, T, R - tr * kControlQ, T + tr * kControlQ);
        curve(R, T + tr * kControlP, R, T + tr);
    }
    // Closes the outline at the starting point. When it is left out, the pen is already there
    // after rounding.
    if (twips(B - br) != twips(T + tr))
        line(R, B - br);
}

void GraphicsObject::drawPath(ScriptObject* commands, ScriptObject* data, String* winding)
{
    ShapeDrawer* d = drawer();
    // The casts are unchecked: commands must be a vector of int and data a vector of double.
    auto* codes = static_cast<IntVectorObject*>(commands);
    auto* values = static_cast<DoubleVectorObject*>(data);
    // Null or empty input returns before the checks below, so a bad winding raises nothing in that
    // case.
    if (!d || !codes || !values || codes->get_length() == 0 || values->get_length() == 0)
        return;
    if (values->get_length() % 2 != 0)
        throwInvalid();
    // Rule 1 is evenOdd, also taken for a null winding; 2 is nonZero.
    int32_t rule = 1;
    if (winding && !is(winding, "evenOdd")) {
        if (!is(winding, "nonZero"))
            ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidEnum,
                                   core()->newStringFromUtf8CString("winding"));
        rule = 2;
    }
    // The recorder takes plain pointers with counts, so both vectors are copied out. Coordinates
    // are handed on as given, without the conversion to twips that moveTo makes, and command codes
    // are not checked here.
    std::vector<int32_t> commandCodes(codes->get_length());
    for (uint32_t i = 0; i < commandCodes.size(); ++i)
        commandCodes[i] = codes->getElement(i);
    std::vector<double> coordinates(values->get_length());
    for (uint32_t i = 0; i < coordinates.size(); ++i)
        coordinates[i] = values->getElement(i);
    d->drawPath(commandCodes.data(), commandCodes.size(), coordinates.data(), coordinates.size(), rule);
}

void GraphicsObject::copyFrom(GraphicsObject* sourceGraphics)
{
    SObject* node = m_node.value();
    if (!node)
        return;
    // This drawing goes first: copying a Graphics onto itself leaves none.
    if (ShapeDrawer* own = node->ext().shapeDrawer) {
        // The node's pointer is cleared before the delete, so the node does not hold a freed
        // recorder in between.
        node->setDynamicShape(nullptr);
        delete own;
    }
    m_fillBitmaps = nullptr;
    SObject* source = sourceGraphics ? sourceGraphics->node() : nullptr;
    // Reads the recorder directly instead of through drawer(), which would give a source without a
    // drawing an empty one.
    if (ShapeDrawer* from = source ? source->ext().shapeDrawer : nullptr) {
        node->setDynamicShape(from->copyTo(node));
        // The copy shows the same bitmaps as the source's fills.
        if (ArrayObject* held = sourceGraphics->m_fillBitmaps.value()) {
            // Entries are copied into this object's own array. Sharing the source's array would
            // make later bitmap fills of either drawing add to the other's list.
            for (uint32_t i = 0; i < held->getLength(); ++i)
                holdFillBitmap(atomToObject(held->getUintProperty(i)));
        }
    }
    // Reached even when there was nothing to copy, because the old drawing is gone and the node
    // has to be redrawn.
    node->setDirty(kChangedFlag);
}

void GraphicsObject::beginBitmapFill(BitmapDataObject* bitmap, MatrixObject* matrix, bool repeat, bool smooth)
{
    bitmapFill(bitmap, matrix, repeat, smooth, false);
}

void GraphicsObject::lineBitmapStyle(BitmapDataObject* bitmap, MatrixObject* matrix, bool repeat, bool smooth)
{
    bitmapFill(bitmap, matrix, repeat, smooth, true);
}

void GraphicsObject::bitmapFill(BitmapDataObject* bitmap, MatrixObject* matrix, bool repeat, bool smooth,
                                bool lineFlag)
{
    // Comes first because bitmap is dereferenced further down.
    PlayerToplevel::of(toplevel())->checkNullArgument(bitmap ? bitmap->toAtom() : kNullObjectAtom, "bitmap");
    MATRIX box;
    matrixSetIdentity(&box, nullptr);
    if (matrix) {
        const auto& m = matrix->slots;
        // The linear part is scaled as well, since the fill maps bitmap pixels to twips: an a of 2
        // becomes 40, two screen pixels for one bitmap pixel.
        matrixSet(&box, m.a * kTwipsPerPixel, m.b * kTwipsPerPixel, m.c * kTwipsPerPixel, m.d * kTwipsPerPixel,
                  fillTranslationTwips(m.tx), fillTranslationTwips(m.ty));
    } else {
        matrixSet(&box, kBitmapPixelTwips, 0, 0, kBitmapPixelTwips, 0, 0);
    }
    ShapeDrawer* d = drawer();
    SBitmapCore* shown = bitmap->bitmap();
    // A BitmapData that never got a bitmap has nothing a fill could show.
    if (!d || !shown)
        return;
    // Held before the link is recorded, as the link alone does not keep the bitmap alive. The
    // recorder's flag is the reverse of repeat, hence the negation.
    holdFillBitmap(bitmap);
    d->beginBitmapFill(new BitmapUserLink(shown, m_node.value(), nullptr, true), box, !repeat, smooth, lineFlag);
}

void GraphicsObject::beginShaderFill(ShaderObject*, MatrixObject*) {}

void GraphicsObject::lineShaderStyle(ShaderObject*, MatrixObject*) {}

void GraphicsObject::drawTriangles(ScriptObject* vertices, ScriptObject* indices, ScriptObject* uvtData,
                                   String* culling)
{
    ShapeDrawer* d = drawer();
    auto* points = static_cast<DoubleVectorObject*>(vertices);
    auto* corners = static_cast<IntVectorObject*>(indices);
    auto* uvt = static_cast<DoubleVectorObject*>(uvtData);
    if (!d || !points || points->get_length() == 0)
        return;
    const uint32_t coordinateCount = points->get_length();
    // Whole triangles: three indices each, or three x, y pairs each.
    if (corners ? corners->get_length() % 3 != 0 : coordinateCount % 6 != 0)
        throwInvalid();
    // Two (u, v) or three (u, v, t) values per vertex.
    const uint32_t vertexCount = coordinateCount / 2;
    // Example: 8 coordinates are 4 vertices; 6 indices make two triangles of them, and uvtData
    // must then hold 8 or 12 values.
    if (uvt && uvt->get_length() != 2 * vertexCount && uvt->get_length() != 3 * vertexCount)
        throwInvalid();
    // 0 culls nothing and also stands for a null culling; "positive" is 1 and "negative" is -1.
    int32_t cull = 0;
    if (culling && !is(culling, "none")) {
        if (is(culling, "positive"))
            cull = 1;
        else if (is(culling, "negative"))
            cull = -1;
        else
            ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidEnum,
                                   core()->newStringFromUtf8CString("culling"));
    }
    std::vector<double> coordinates(coordinateCount);
    for (uint32_t i = 0; i < coordinateCount; ++i)
        coordinates[i] = points->getElement(i);
    // Null indices or uvtData give an empty copy here, and the call below passes a null pointer
    // for them.
    std::vector<int32_t> indexData(corners ? corners->get_length() : 0);
    for (uint32_t i = 0; i < indexData.size(); ++i)
        indexData[i] = corners->getElement(i);
    std::vector<double> uvtValues(uvt ? uvt->get_length() : 0);
    for (uint32_t i = 0; i < uvtValues.size(); ++i)
        uvtValues[i] = uvt->getElement(i);
    d->drawTriangles(coordinates.data(), coordinates.size(), corners ? indexData.data() : nullptr, indexData.size(),
                     uvt ? uvtValues.data() : nullptr, uvtValues.size(), cull);
}

Atom GraphicsClass::construct(int32_t, Atom*)
{
    // Raised whatever the arguments; they are not looked at.
    ErrorClass::throwError(toplevel()->argumentErrorClass(), kCannotInstantiate,
                           core()->newStringFromUtf8CString("Graphics"));
}

}  // namespace tolvane
