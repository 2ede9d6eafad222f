// The graphics-data classes: fills, strokes and paths described as plain
// objects, and the compiled Graphics methods that turn them into drawing
// calls. The classes validate their enumerated strings (case-sensitive, null
// matches nothing) and keep every other value as given.
#include "library/api/events/EventPattern.h"

#include "api/display/BitmapDataObject.h"
#include "api/display/GraphicsObject.h"
#include "api/display/ShaderObject.h"
#include "api/geom/GeometryClasses.h"

#include "vm/compiled/CompiledConversions.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <initializer_list>

namespace tolvane::aot::api {

namespace {

// Turns plain fill, stroke and path objects into calls on a GraphicsObject. Constructors and
// setters keep the values as Atoms in slots, and the GraphicsPath segment methods grow two
// parallel vectors, one of codes and one of coordinates. drawGraphicsData walks a vector and hands
// each item, by the interface it implements, to drawPathObject, beginFillObject or
// beginStrokeObject; these find the concrete class with isOfBlockClass and only then read its
// slots. Values are read at drawing time, so a change to a data object shows in the next call that
// uses it.
constexpr int32_t kGraphicsDataInvalidEnum = 2008;

// ArgumentError 2008 naming the property unless value is one of the
// accepted texts.
void requireAcceptedValue(MethodEnv* env, const String* value, std::initializer_list<const char*> accepted,
                          const char* property)
{
    // The null test must come first because equalsLatin1 is called through the pointer. A null
    // value skips the loop and meets the same error as an unlisted text, such as "Linear" tested
    // against "linear" and "radial".
    if (value) {
        for (const char* text : accepted) {
            if (value->equalsLatin1(text))
                return;
        }
    }
    // The error carries the property's name, for example "caps", and not the rejected text.
    // Callers get no result to test, and setAcceptedString stores right after this check, so
    // control must not come back from here.
    raiseError(env->toplevel()->argumentErrorClass(), kGraphicsDataInvalidEnum, nameOf(env, property));
}

// An initializer_list does not own its elements. These lists are namespace-scope constants, so
// their backing arrays last as long as the program and the lists can be passed by value.
constexpr std::initializer_list<const char*> kGradientTypes = {"linear", "radial"};
constexpr std::initializer_list<const char*> kSpreadMethods = {"none", "pad", "reflect", "repeat"};
constexpr std::initializer_list<const char*> kInterpolationMethods = {"linearRGB", "rgb"};
// The tables overlap without being interchangeable: "none" is accepted for scale modes, caps,
// spread methods and culling, but not for joints. Each property therefore has to be checked
// against its own table, in the constructor as well as in the setter.
constexpr std::initializer_list<const char*> kStrokeScaleModes = {"normal", "none", "vertical", "horizontal"};
constexpr std::initializer_list<const char*> kStrokeCaps = {"none", "round", "square"};
constexpr std::initializer_list<const char*> kStrokeJoints = {"bevel", "miter", "round"};
constexpr std::initializer_list<const char*> kPathWindings = {"evenOdd", "nonZero"};
constexpr std::initializer_list<const char*> kTriangleCullings = {"none", "positive", "negative"};

// A validated String property's setter: the old value stays on a failure.
void setAcceptedString(MethodEnv* env, ScriptObject* self, uint32_t slotId, String* value,
                       std::initializer_list<const char*> accepted, const char* property)
{
    // This check has to stay ahead of the store, since an error raised here must leave before the
    // slot is touched.
    requireAcceptedValue(env, value, accepted, property);
    storeSlot(self, slotId, atomOf(env, value));
}

// The `is` test against a class or interface of this block, by its index.
bool isOfBlockClass(MethodEnv* env, Atom value, uint32_t classIndex)
{
    // A null reference can still carry the object tag, so it needs its own test. Callers rely on
    // false for null, undefined and primitive values: they pass slot contents and vector items
    // here without looking at them first.
    if (!isObjectAtom(value) || atomIsNull(value))
        return false;
    // The index counts classes in the pool of the method that env belongs to, so env must come
    // from the same block as the kClassIndex constants. The value is compared with the instance
    // traits, not with the traits of the class object itself. An absent class answers false.
    Traits* cls = env->method()->pool()->classAt(classIndex);
    return cls && cls->itraits() && isType(env, cls->itraits(), value);
}

// A vector append through the vector's own push (RangeError on a fixed one).
void pushValues(ScriptObject* vector, std::initializer_list<Atom> values)
{
    // The cast is unchecked, so the caller must pass a non-null vector. appendPathCommand
    // guarantees this by filling an empty slot first.
    static_cast<VectorBaseObject*>(vector)->push(values.begin(), static_cast<uint32_t>(values.size()));
}

// Makes the path's command and data vectors when they are null, then
// appends the command code and its values (one push each).
void appendPathCommand(ScriptObject* self, MethodEnv* env, int32_t code, std::initializer_list<double> values)
{
    using namespace ::tolvane::aot::api::GraphicsPath;
    // The two slots are tested separately, because a path may have been built with just one of its
    // vectors. The one supplied is kept and appended to, and the other starts empty: integers for
    // the codes, doubles for the coordinates.
    if (!objectSlot<ScriptObject>(self, slot::commands))
        storeSlot(self, slot::commands, IntVectorClass::of(env->toplevel())->newVector(0)->toAtom());
    if (!objectSlot<ScriptObject>(self, slot::data))
        storeSlot(self, slot::data, DoubleVectorClass::of(env->toplevel())->newVector(0)->toAtom());
    pushValues(objectSlot<ScriptObject>(self, slot::commands), {atomOf(env, code)});
    // Four is the largest number of values passed here: curveTo and the wide commands fill the
    // array, while moveTo and lineTo use two places. The loop does not check the bound, so a
    // command with more values needs a larger array.
    Atom atoms[4];
    uint32_t n = 0;
    for (const double v : values)
        atoms[n++] = atomOf(env, v);
    // Passing n keeps the unused places out of the vector. After moveTo(10, 20) and curveTo(1, 2,
    // 3, 4) on an empty path, commands holds 1, 3 and data holds 10, 20, 1, 2, 3, 4.
    static_cast<VectorBaseObject*>(objectSlot<ScriptObject>(self, slot::data))->push(atoms, n);
}

}  // namespace

// ---- GraphicsBitmapFill, GraphicsEndFill, GraphicsSolidFill, GraphicsShaderFill

Atom GraphicsBitmapFill::iinit(ScriptObject* self, BitmapDataObject* bitmapData, MatrixObject* matrix, bool repeat,
                               bool smooth, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The receiver is checked before anything else uses self; the very next step already calls
    // through it to run the Object constructor.
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    // The bitmap and matrix are kept as references and are not checked here. Whatever is stored
    // goes unchanged to beginBitmapFill or lineBitmapStyle when the fill is used.
    storeSlot(self, slot::bitmapData, referenceAtom(bitmapData));
    storeSlot(self, slot::matrix, referenceAtom(matrix));
    storeSlot(self, slot::repeat, atomOf(env, repeat));
    storeSlot(self, slot::smooth, atomOf(env, smooth));
    return kUndefinedAtom;
}

// This object has no fields to set, because its class alone carries the meaning: beginFillObject
// answers it with endFill, and beginStrokeObject does nothing for it.
Atom GraphicsEndFill::iinit(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

Atom GraphicsSolidFill::iinit(ScriptObject* self, uint32_t color, double alpha, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    // The colour is stored as an unsigned number, so a value with the top bit set, such as
    // 0xFF336699, does not become negative in the slot. Alpha is stored without clamping.
    storeSlot(self, slot::color, atomOfUint(env, color));
    storeSlot(self, slot::alpha, atomOf(env, alpha));
    return kUndefinedAtom;
}

Atom GraphicsShaderFill::iinit(ScriptObject* self, ShaderObject* shader, MatrixObject* matrix, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::shader, referenceAtom(shader));
    storeSlot(self, slot::matrix, referenceAtom(matrix));
    return kUndefinedAtom;
}

// ---- GraphicsGradientFill

Atom GraphicsGradientFill::iinit(ScriptObject* self, String* type, ArrayObject* colors, ArrayObject* alphas,
                                 ArrayObject* ratios, Atom matrix, Atom spreadMethod, String* interpolationMethod,
                                 double focalPointRatio, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    // The untyped matrix is coerced first: TypeError 1034 for anything but
    // null, undefined or a Matrix, before any validation.
    Traits* matrixTraits = PlayerToplevel::of(env->toplevel())->apiTraits(PlayerToplevel::kMatrixClassId);
    // The result is typed, which lets gradientFromData later read the slot as a MatrixObject
    // without another test. This conversion comes before the first store, so a failure here leaves
    // the fill's slots unwritten.
    auto* matrixValue = static_cast<ScriptObject*>(aotCoerceToTraits(env, matrixTraits, matrix));
    String* spread = ::tolvane::aot::builtin::nameArgument(env, spreadMethod);
    // Unlike the setters, the constructor stores every field before it validates any. When one of
    // the checks below raises, the object already holds the rejected text.
    storeSlot(self, slot::_type, atomOf(env, type));
    storeSlot(self, slot::colors, referenceAtom(colors));
    storeSlot(self, slot::alphas, referenceAtom(alphas));
    storeSlot(self, slot::ratios, referenceAtom(ratios));
    storeSlot(self, slot::matrix, referenceAtom(matrixValue));
    storeSlot(self, slot::_spreadMethod, atomOf(env, spread));
    storeSlot(self, slot::_interpolationMethod, atomOf(env, interpolationMethod));
    storeSlot(self, slot::focalPointRatio, atomOf(env, focalPointRatio));
    // The order of the checks decides which property the error names: with both a bad type and a
    // bad spread method, it names "type".
    requireAcceptedValue(env, type, kGradientTypes, "type");
    requireAcceptedValue(env, spread, kSpreadMethods, "spreadMethod");
    requireAcceptedValue(env, interpolationMethod, kInterpolationMethods, "interpolationMethod");
    return kUndefinedAtom;
}

String* GraphicsGradientFill::get_type(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_type);
}

// The three texts have validating setters. Colors, alphas, ratios, matrix and focal point ratio
// have none in this block, so this code passes them to the drawing call without looking at them.
void GraphicsGradientFill::set_type(ScriptObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setAcceptedString(env, self, slot::_type, value, kGradientTypes, "type");
}

String* GraphicsGradientFill::get_spreadMethod(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_spreadMethod);
}

void GraphicsGradientFill::set_spreadMethod(ScriptObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setAcceptedString(env, self, slot::_spreadMethod, value, kSpreadMethods, "spreadMethod");
}

String* GraphicsGradientFill::get_interpolationMethod(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_interpolationMethod);
}

void GraphicsGradientFill::set_interpolationMethod(ScriptObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setAcceptedString(env, self, slot::_interpolationMethod, value, kInterpolationMethods, "interpolationMethod");
}

// ---- GraphicsStroke

Atom GraphicsStroke::iinit(ScriptObject* self, double thickness, bool pixelHinting, String* scaleMode, String* caps,
                           String* joints, double miterLimit, ScriptObject* fill, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::thickness, atomOf(env, thickness));
    storeSlot(self, slot::pixelHinting, atomOf(env, pixelHinting));
    storeSlot(self, slot::_caps, atomOf(env, caps));
    storeSlot(self, slot::_joints, atomOf(env, joints));
    storeSlot(self, slot::miterLimit, atomOf(env, miterLimit));
    storeSlot(self, slot::_scaleMode, atomOf(env, scaleMode));
    // Any object is accepted here. Whether it really is a fill is decided in beginStrokeObject,
    // which treats anything else as no fill.
    storeSlot(self, slot::fill, referenceAtom(fill));
    requireAcceptedValue(env, scaleMode, kStrokeScaleModes, "scaleMode");
    // Null is rejected here too, so a stroke needs an explicit text for caps and joints, even
    // though beginStrokeObject itself passes null for both when it removes the line.
    requireAcceptedValue(env, caps, kStrokeCaps, "caps");
    requireAcceptedValue(env, joints, kStrokeJoints, "joints");
    return kUndefinedAtom;
}

String* GraphicsStroke::get_caps(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_caps);
}

// Since null is refused, caps can be changed to another listed text but never cleared through this
// setter.
void GraphicsStroke::set_caps(ScriptObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setAcceptedString(env, self, slot::_caps, value, kStrokeCaps, "caps");
}

String* GraphicsStroke::get_joints(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_joints);
}

void GraphicsStroke::set_joints(ScriptObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setAcceptedString(env, self, slot::_joints, value, kStrokeJoints, "joints");
}

String* GraphicsStroke::get_scaleMode(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_scaleMode);
}

void GraphicsStroke::set_scaleMode(ScriptObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setAcceptedString(env, self, slot::_scaleMode, value, kStrokeScaleModes, "scaleMode");
}

// ---- GraphicsPath

Atom GraphicsPath::iinit(ScriptObject* self, ScriptObject* commands, ScriptObject* data, String* winding,
                         MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    // The given vectors are kept by reference, so a later moveTo or lineTo appends to the very
    // vectors the caller passed in. A null is stored as it is and replaced when the first segment
    // is added.
    storeSlot(self, slot::commands, referenceAtom(commands));
    storeSlot(self, slot::data, referenceAtom(data));
    // The winding is checked before it is stored, so a bad text leaves that slot unwritten;
    // commands and data have been stored by then.
    setAcceptedString(env, self, slot::_winding, winding, kPathWindings, "winding");
    return kUndefinedAtom;
}

String* GraphicsPath::get_winding(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_winding);
}

void GraphicsPath::set_winding(ScriptObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setAcceptedString(env, self, slot::_winding, value, kPathWindings, "winding");
}

void GraphicsPath::moveTo(ScriptObject* self, double x, double y, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The code fixes how many values belong to the command: 1 and 2 take two, while 3, 4 and 5
    // take four. Nothing else marks the boundaries in data, so a wrong count would shift every
    // later point.
    appendPathCommand(self, env, 1, {x, y});
}

void GraphicsPath::lineTo(ScriptObject* self, double x, double y, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // No starting move is added: lineTo on an empty path simply gives the single command 2 and one
    // point.
    appendPathCommand(self, env, 2, {x, y});
}

void GraphicsPath::curveTo(ScriptObject* self, double controlX, double controlY, double anchorX, double anchorY,
                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The control point goes before the anchor. The data vector has no labels, so position alone
    // tells the two apart.
    appendPathCommand(self, env, 3, {controlX, controlY, anchorX, anchorY});
}

// The wide commands carry two placeholder values before the point.
void GraphicsPath::wideMoveTo(ScriptObject* self, double x, double y, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // With the placeholders, a wide command takes as many values as curveTo and has its point
    // where the anchor would be: wideMoveTo(10, 20) appends code 4 and the values 0, 0, 10, 20.
    appendPathCommand(self, env, 4, {0, 0, x, y});
}

void GraphicsPath::wideLineTo(ScriptObject* self, double x, double y, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    appendPathCommand(self, env, 5, {0, 0, x, y});
}

// ---- GraphicsTrianglePath

Atom GraphicsTrianglePath::iinit(ScriptObject* self, ScriptObject* vertices, ScriptObject* indices,
                                 ScriptObject* uvtData, String* culling, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    // The three vectors are stored as given, and their lengths are not compared with each other
    // here.
    storeSlot(self, slot::vertices, referenceAtom(vertices));
    storeSlot(self, slot::indices, referenceAtom(indices));
    storeSlot(self, slot::uvtData, referenceAtom(uvtData));
    storeSlot(self, slot::_culling, atomOf(env, culling));
    // This check follows the stores, as in the gradient and stroke constructors, and a null
    // culling fails it.
    requireAcceptedValue(env, culling, kTriangleCullings, "culling");
    return kUndefinedAtom;
}

String* GraphicsTrianglePath::get_culling(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_culling);
}

void GraphicsTrianglePath::set_culling(ScriptObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setAcceptedString(env, self, slot::_culling, value, kTriangleCullings, "culling");
}

// ---- Graphics: the data objects as drawing calls

void Graphics::drawPathObject(::tolvane::GraphicsObject* self, ScriptObject* path, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom value = referenceAtom(path);
    // A null path, or an object of neither path class, fails both tests and so draws nothing and
    // raises nothing. Instances of subclasses pass, since this is an `is` test.
    if (isOfBlockClass(env, value, GraphicsPath::kClassIndex)) {
        namespace p = GraphicsPath::slot;
        self->drawPath(objectSlot<ScriptObject>(path, p::commands), objectSlot<ScriptObject>(path, p::data),
                       stringSlot(path, p::_winding));
    } else if (isOfBlockClass(env, value, GraphicsTrianglePath::kClassIndex)) {
        namespace t = GraphicsTrianglePath::slot;
        self->drawTriangles(objectSlot<ScriptObject>(path, t::vertices), objectSlot<ScriptObject>(path, t::indices),
                            objectSlot<ScriptObject>(path, t::uvtData), stringSlot(path, t::_culling));
    }
}

namespace {

// beginGradientFill or lineGradientStyle with the fields of a gradient fill.
void gradientFromData(::tolvane::GraphicsObject* g, ScriptObject* fill, MethodEnv* env, bool line)
{
    namespace s = GraphicsGradientFill::slot;
    // The slot numbers have meaning only on a GraphicsGradientFill, so the caller must have tested
    // the class before calling.
    String* type = stringSlot(fill, s::_type);
    auto* colors = objectSlot<ArrayObject>(fill, s::colors);
    auto* alphas = objectSlot<ArrayObject>(fill, s::alphas);
    auto* ratios = objectSlot<ArrayObject>(fill, s::ratios);
    auto* matrix = objectSlot<MatrixObject>(fill, s::matrix);
    String* spread = stringSlot(fill, s::_spreadMethod);
    String* interpolation = stringSlot(fill, s::_interpolationMethod);
    const double focal = numberSlot(env, fill, s::focalPointRatio);
    // Both calls take the same eight arguments. The line form carries no thickness, caps or
    // joints, so beginStrokeObject sets those with lineStyle first.
    if (line)
        g->lineGradientStyle(type, colors, alphas, ratios, matrix, spread, interpolation, focal);
    else
        g->beginGradientFill(type, colors, alphas, ratios, matrix, spread, interpolation, focal);
}

// beginBitmapFill or lineBitmapStyle with the fields of a bitmap fill.
void bitmapFromData(::tolvane::GraphicsObject* g, ScriptObject* fill, MethodEnv* env, bool line)
{
    namespace s = GraphicsBitmapFill::slot;
    // The same precondition holds as for gradients: fill must already be known to be a
    // GraphicsBitmapFill.
    auto* bitmap = objectSlot<BitmapDataObject>(fill, s::bitmapData);
    auto* matrix = objectSlot<MatrixObject>(fill, s::matrix);
    const bool repeat = booleanSlot(env, fill, s::repeat);
    const bool smooth = booleanSlot(env, fill, s::smooth);
    if (line)
        g->lineBitmapStyle(bitmap, matrix, repeat, smooth);
    else
        g->beginBitmapFill(bitmap, matrix, repeat, smooth);
}

}  // namespace

void Graphics::beginFillObject(::tolvane::GraphicsObject* self, ScriptObject* fill, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom value = referenceAtom(fill);
    // Null needs its own test because isOfBlockClass answers false for it, and the current fill
    // would then stay open. An object that is none of the fill classes matches no branch and
    // changes nothing.
    if (!fill || isOfBlockClass(env, value, GraphicsEndFill::kClassIndex)) {
        self->endFill();
    } else if (isOfBlockClass(env, value, GraphicsSolidFill::kClassIndex)) {
        namespace s = GraphicsSolidFill::slot;
        // The colour is read back through a signed integer, and the cast restores the unsigned
        // value: -1 becomes 0xFFFFFFFF.
        self->beginFill(static_cast<uint32_t>(intOf(env, slotValue(fill, s::color))), numberSlot(env, fill, s::alpha));
    } else if (isOfBlockClass(env, value, GraphicsGradientFill::kClassIndex)) {
        gradientFromData(self, fill, env, false);
    } else if (isOfBlockClass(env, value, GraphicsBitmapFill::kClassIndex)) {
        bitmapFromData(self, fill, env, false);
    } else if (isOfBlockClass(env, value, GraphicsShaderFill::kClassIndex)) {
        namespace s = GraphicsShaderFill::slot;
        self->beginShaderFill(objectSlot<ShaderObject>(fill, s::shader), objectSlot<MatrixObject>(fill, s::matrix));
    }
}

void Graphics::beginStrokeObject(::tolvane::GraphicsObject* self, ScriptObject* stroke, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    namespace s = GraphicsStroke::slot;
    // A null stroke and an object of another class both become null here. Either one then removes
    // the line, whereas beginFillObject ignores an object it does not know.
    ScriptObject* strokeData =
        isOfBlockClass(env, referenceAtom(stroke), GraphicsStroke::kClassIndex) ? stroke : nullptr;
    ScriptObject* fill = nullptr;
    if (strokeData) {
        const Atom fillValue = slotValue(strokeData, s::fill);
        // The fill slot can hold null or any object, so both tests must pass before the value is
        // used as a fill.
        if (booleanOf(env, fillValue) && isOfBlockClass(env, fillValue, IGraphicsFill::kClassIndex))
            fill = atomToObject(fillValue);
    }
    if (!fill) {
        // Every default of lineStyle: no line.
        self->lineStyle(NAN, 0, 1.0, false, nameOf(env, "normal"), nullptr, nullptr, 3);
        return;
    }
    // From here on strokeData is not null either, because fill is assigned only inside the branch
    // that tested it. The slot reads below depend on that.
    const Atom fillValue = fill->toAtom();
    const double thickness = numberSlot(env, strokeData, s::thickness);
    const bool pixelHinting = booleanSlot(env, strokeData, s::pixelHinting);
    String* scaleMode = stringSlot(strokeData, s::_scaleMode);
    String* caps = stringSlot(strokeData, s::_caps);
    String* joints = stringSlot(strokeData, s::_joints);
    const double miterLimit = numberSlot(env, strokeData, s::miterLimit);
    // Colour 0 and alpha 1.0 only fill the argument list; the gradient, bitmap or shader call that
    // follows supplies the paint. This call has to come first, since it brings the thickness,
    // scale mode, caps, joints and miter limit that those calls do not take.
    auto plainLine = [&] { self->lineStyle(thickness, 0, 1.0, pixelHinting, scaleMode, caps, joints, miterLimit); };
    if (isOfBlockClass(env, fillValue, GraphicsSolidFill::kClassIndex)) {
        namespace f = GraphicsSolidFill::slot;
        // A solid fill needs no second call, because lineStyle takes the colour and alpha itself.
        self->lineStyle(thickness, static_cast<uint32_t>(intOf(env, slotValue(fill, f::color))),
                        numberSlot(env, fill, f::alpha), pixelHinting, scaleMode, caps, joints, miterLimit);
    } else if (isOfBlockClass(env, fillValue, GraphicsGradientFill::kClassIndex)) {
        plainLine();
        gradientFromData(self, fill, env, true);
    } else if (isOfBlockClass(env, fillValue, GraphicsBitmapFill::kClassIndex)) {
        plainLine();
        bitmapFromData(self, fill, env, true);
    } else if (isOfBlockClass(env, fillValue, GraphicsShaderFill::kClassIndex)) {
        namespace f = GraphicsShaderFill::slot;
        plainLine();
        self->lineShaderStyle(objectSlot<ShaderObject>(fill, f::shader), objectSlot<MatrixObject>(fill, f::matrix));
    }
    // Any other fill (an end fill among them) leaves the line style alone.
}

void Graphics::drawGraphicsData(::tolvane::GraphicsObject* self, ScriptObject* graphicsData, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!graphicsData)
        return;
    // The cast is unchecked: apart from null, which returned above, the argument must be a vector.
    auto* items = static_cast<VectorBaseObject*>(graphicsData);
    // The length is read again before every item: items a callee appends
    // are visited too.
    for (uint32_t i = 0; i < items->get_length(); ++i) {
        // The first matching interface wins, so an item is handled at most once. A null item
        // matches none and is skipped; unlike a null passed to beginFillObject, it does not end
        // the fill. Fills and strokes act on the drawing state, so they must stand before the
        // paths they apply to, for example a solid fill, a path, then an end fill.
        const Atom item = items->getUintProperty(i);
        if (isOfBlockClass(env, item, IGraphicsPath::kClassIndex))
            drawPathObject(self, atomToObject(item), apiDirectEnv(method::drawPathObject));
        else if (isOfBlockClass(env, item, IGraphicsFill::kClassIndex))
            beginFillObject(self, atomToObject(item), apiDirectEnv(method::beginFillObject));
        else if (isOfBlockClass(env, item, IGraphicsStroke::kClassIndex))
            beginStrokeObject(self, atomToObject(item), apiDirectEnv(method::beginStrokeObject));
    }
}

}  // namespace tolvane::aot::api
