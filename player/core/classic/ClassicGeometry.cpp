/*
 * Carries geometry between scripts and the display list in both directions. On the way out, native
 * values are scaled to script units and passed to a class constructor found by its dotted path, so
 * content that defines its own class under that path gets its own objects back. On the way in,
 * script values are resolved to timelines, nodes, bitmaps and points. Lookups start from the
 * timeline of the running call, and the constructors share the player's argument stack. Most
 * failures are silent: the result stays undefined or unset, or a null or status code tells the
 * caller.
 */
#include "player/core/classic/ClassicGeometry.h"

#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <string>

namespace {

// A double, so that dividing integer twips keeps the fraction: 25 twips are 1.25 pixels.
constexpr double kGeometryTwipsPerPixel = 20.0;
constexpr double kGeometryMultiplierUnit = 256.0;

CorePlayer* geometryPlayer(NativeCallInfo* call)
{
    // The cast is unchecked: these functions may be called only by natives whose call runs on a
    // CorePlayer.
    return static_cast<CorePlayer*>(call->player);
}

// The timeline a value's text names from the call's timeline.
ScriptThread* timelineOfText(NativeCallInfo* call, ScriptAtom value)
{
    Krgc::SystemText text(call->player->atomToNewCString(value));
    return geometryPlayer(call)->resolveTargetPath(call->thread, text.get(), nullptr);
}

SObject* timelineNode(ScriptThread* timeline)
{
    // A path that resolves to nothing thus becomes a null node, which callers test once.
    return timeline ? timeline->rootNode() : nullptr;
}

// A variable's number when it holds one (integer or double kinds).
bool numberVariableOf(ScriptObject* object, const char* name, double* out)
{
    ScriptVariable* record = object->findVariableByCString(name);
    if (!record)
        return false;
    // Numeric text such as "5" is refused rather than converted. On false, out is not written.
    const ScriptAtom value = record->m_value.atom().effective();
    if (!value.isNumberType())
        return false;
    *out = value.typeCode() == ScriptAtom::kTypeInteger ? value.intValue() : value.numberValue();
    return true;
}

// The value a dotted path reaches from the global object of the running
// content, member by member; false when a member is missing or a step
// before the last is no object.
bool resolveGlobalPath(CorePlayer* player, const char* path, ScriptAtom* out)
{
    ScriptObject* object = player->getGlobalObject(false);
    const char* segment = path;
    // For "zinth.geom.Rectangle" the loop reads zinth, then geom, and each must hold an object to
    // go on; Rectangle has no dot after it, so its value is the answer, whatever its type. A step
    // that holds no object sets object to null, which ends the loop with false.
    while (object) {
        const char* dot = std::strchr(segment, '.');
        const std::string name = dot ? std::string(segment, dot) : std::string(segment);
        ScriptAtom value;
        if (!player->getMember(object, player->internName(name.c_str()), &value, false))
            return false;
        if (!dot) {
            *out = value;
            return true;
        }
        object = value.isObject() ? value.objectValue() : nullptr;
        segment = dot + 1;
    }
    return false;
}

}  // namespace

void setNumberProperty(ClassicPlayer* player, ScriptObject* object, const char* name, double value)
{
    ScriptAtom atom;
    atom.setDouble(value, player);
    object->setVariableByCString(name, atom, 0);
}

bool resolveClassPath(NativeCallInfo* call, const char* path, ScriptAtom* out)
{
    CorePlayer* player = geometryPlayer(call);
    // The timeline's scope first, then the global object, where content
    // defines its classes.
    return player->resolveVariablePath(call->thread, player->internName(path), out, nullptr) ||
           resolveGlobalPath(player, path, out);
}

namespace {

// new (path)(argc values pushed by push) from the call's timeline into out.
template <class Push>
void constructGlobalClassPushing(ScriptAtom* out, NativeCallInfo* call, const char* path, int argc, Push push)
{
    // Done before anything can fail, so each early return leaves a defined answer. Because args
    // are read later, out must not point into them.
    out->setUndefined();
    CorePlayer* player = geometryPlayer(call);
    ScriptAtom constructor;
    // Both the lookup and the object test come before the first push, so a missing class leaves
    // the argument stack as it was.
    if (!resolveClassPath(call, path, &constructor))
        return;
    ScriptObject* classObject = constructor.isObject() ? constructor.objectValue() : nullptr;
    if (!classObject)
        return;
    // Taken before the arguments are pushed, so it is the height to which the stack returns once
    // the construction has consumed them.
    const int32_t before = player->argumentStack().m_iCount;
    // Each value goes on the stack as it is made, where the collector sees it.
    for (int i = argc - 1; i >= 0; --i)
        player->pushArgument(push(i));
    player->constructNewObject(classObject, argc);
    // The construction leaves one value; a stack at its old height has none.
    if (player->argumentStack().m_iCount > before)
        *out = player->popResult();
}

}  // namespace

void constructGlobalClass(ScriptAtom* out, NativeCallInfo* call, const char* path, const double* args, int argc)
{
    // The atoms are made inside the callback, one per push, instead of being collected in an array
    // first.
    constructGlobalClassPushing(out, call, path, argc, [call, args](int i) {
        ScriptAtom value;
        value.setDouble(args[i], call->player);
        return value;
    });
}

void constructGlobalClassWith(ScriptAtom* out, NativeCallInfo* call, const char* path, const ScriptAtom* args,
                              int argc)
{
    constructGlobalClassPushing(out, call, path, argc, [args](int i) { return args[i]; });
}

void newRectangleObject(NativeCallInfo* call, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The order is the constructor's parameter order; the values are already in pixels, and the
    // caller does the conversion.
    const double args[] = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                           static_cast<double>(height)};
    constructGlobalClass(&call->result, call, kClassicRectanglePath, args, 4);
}

void newMatrixObject(NativeCallInfo* call, const MATRIX& matrix)
{
    const double args[] = {matrixGetA(&matrix), matrixGetB(&matrix), matrixGetC(&matrix), matrixGetD(&matrix),
                           matrix.tx / kGeometryTwipsPerPixel, matrix.ty / kGeometryTwipsPerPixel};
    constructGlobalClass(&call->result, call, kClassicMatrixPath, args, 6);
}

void newColorTransformObject(NativeCallInfo* call, const ColorTransform& transform)
{
    // A multiplier of 256 is handed over as 1.0 and 128 as 0.5; the offsets pass unscaled. Both
    // groups run red, green, blue, alpha.
    const double args[] = {transform.rMul / kGeometryMultiplierUnit, transform.gMul / kGeometryMultiplierUnit,
                           transform.bMul / kGeometryMultiplierUnit, transform.aMul / kGeometryMultiplierUnit,
                           static_cast<double>(transform.rAdd), static_cast<double>(transform.gAdd),
                           static_cast<double>(transform.bAdd), static_cast<double>(transform.aAdd)};
    constructGlobalClass(&call->result, call, kClassicColorTransformPath, args, 8);
}

ScriptAtom* newBitmapDataObject(ScriptAtom* out, NativeCallInfo* call, SBitmapCore* bitmap)
{
    // The constructor needs a size, so the smallest bitmap is made just to be swapped out below.
    const double args[] = {1.0, 1.0};
    constructGlobalClass(out, call, kClassicBitmapDataPath, args, 2);
    ScriptObject* object = out->isObject() ? out->objectValue() : nullptr;
    // The kind is tested before nativeData is read as a bitmap, since for another kind that field
    // may hold something else. On this path bitmap is not taken over, and the caller still has it
    // to account for.
    if (!object || object->kind() != kClassicBitmapDataKind || !object->info())
        return out;
    // The placeholder is released before setNativeData overwrites the pointer through which it is
    // reached here.
    if (auto* made = reinterpret_cast<SBitmapCore*>(object->info()->nativeData))
        made->releaseUser(nullptr);
    object->setNativeData(reinterpret_cast<uintptr_t>(bitmap));
    return out;
}

void getBoundsObject(NativeCallInfo* call, bool useDrawnBounds)
{
    CorePlayer* player = geometryPlayer(call);
    ScriptThread* source = timelineOfText(call, call->thisAtom);
    ScriptThread* target = call->argc > 0 ? timelineOfText(call, call->argv[0]) : source;
    SObject* node = timelineNode(source);
    SObject* targetNode = timelineNode(target);
    // An argument that names no timeline ends the call with no result; it does not fall back to
    // the object itself.
    if (!node || !targetNode)
        return;
    // With an identity matrix in place getBounds answers in the node's own coordinates. The real
    // matrix must be back before localToGlobalPoint below uses the node, and no return may be
    // added between the two assignments.
    const MATRIX saved = node->matrix;
    MATRIX identity;
    matrixSetIdentity(&identity, player->matrixVersion());
    node->matrix = identity;
    SRECT bounds;
    rectSetEmpty(&bounds);
    node->getBounds(&bounds, false, useDrawnBounds);
    node->matrix = saved;
    // Empty bounds skip the mapping, as their marker coordinates are no real points, and are
    // written to the result as they are.
    if (target != source && !rectIsEmpty(&bounds)) {
        SRECT mapped;
        rectSetEmpty(&mapped);
        // All four corners are needed because rotation can make any of them the outermost: a 100
        // by 100 square turned by 45 degrees gets a box of about 141 by 141.
        for (int corner = 0; corner < 4; ++corner) {
            SPOINT point;
            rectGetPoint(&bounds, corner, &point);
            player->localToGlobalPoint(node, &point, false);
            player->globalToLocalPoint(targetNode, &point, false);
            rectUnionPoint(&point, &mapped);
        }
        bounds = mapped;
    }
    call->result.setNewObject(player);
    ScriptObject* object = call->result.isObject() ? call->result.objectValue() : nullptr;
    if (!object)
        return;
    setNumberProperty(player, object, "xMin", bounds.xmin / kGeometryTwipsPerPixel);
    setNumberProperty(player, object, "xMax", bounds.xmax / kGeometryTwipsPerPixel);
    setNumberProperty(player, object, "yMin", bounds.ymin / kGeometryTwipsPerPixel);
    setNumberProperty(player, object, "yMax", bounds.ymax / kGeometryTwipsPerPixel);
}

void convertPointObject(NativeCallInfo* call, bool toLocal)
{
    if (call->argc != 1)
        return;
    CorePlayer* player = geometryPlayer(call);
    SObject* node = timelineNode(timelineOfText(call, call->thisAtom));
    ScriptObject* point = call->argv[0].isObject() ? call->argv[0].objectValue() : nullptr;
    if (!node || !point)
        return;
    double x = 0;
    double y = 0;
    // Both coordinates are read before either is written, so a point with one bad field is left
    // entirely unchanged.
    if (!numberVariableOf(point, "x", &x) || !numberVariableOf(point, "y", &y))
        return;
    // Points are mapped as whole twips, so the coordinates written back are multiples of 0.05
    // pixel.
    SPOINT twips{ClassicPlayer::doubleToInt32(x * kGeometryTwipsPerPixel), ClassicPlayer::doubleToInt32(y * kGeometryTwipsPerPixel)};
    if (toLocal)
        player->globalToLocalPoint(node, &twips, false);
    else
        player->localToGlobalPoint(node, &twips, false);
    setNumberProperty(player, point, "x", twips.x / kGeometryTwipsPerPixel);
    setNumberProperty(player, point, "y", twips.y / kGeometryTwipsPerPixel);
}

SObject* atomToDisplayNode(NativeCallInfo* call, ScriptAtom value)
{
    // Only handles and text can name a node; numbers, objects and other kinds give null without
    // being converted to text.
    switch (value.typeCode()) {
    case ScriptAtom::kTypeHandle:
        return timelineNode(value.toDisplayObject());
    case ScriptAtom::kTypeString:
    case ScriptAtom::kTypeName:
        return timelineNode(timelineOfText(call, value));
    default:
        return nullptr;
    }
}

SBitmapCore* atomToBitmap(NativeCallInfo* call, ScriptAtom value, bool flush)
{
    SBitmapCore* bitmap = nullptr;
    if (value.isObject()) {
        ScriptObject* object = call->player->atomToObject(value);
        // An object of another kind yields null and is not tried as a display node. The bitmap
        // comes back without a use being counted here, so a caller that keeps it must do so.
        if (object && object->kind() == kClassicBitmapDataKind && object->info())
            bitmap = reinterpret_cast<SBitmapCore*>(object->info()->nativeData);
    } else if (SObject* node = atomToDisplayNode(call, value)) {
        SCharacter* character = node->character;
        // The character type is checked first because u.bitmapObject is meaningful only for a
        // bitmap character.
        if (character && character->m_type == SCharacter::kBitmapObject) {
            auto* link = static_cast<BitmapUserLink*>(character->u.bitmapObject.userLink);
            bitmap = link ? link->bitmap() : nullptr;
        }
    }
    // Drawing into a bitmap reaches its pixels at once here: with flush set
    // there is nothing pending to wait for.
    (void)flush;
    return bitmap;
}

// The checks run in a fixed order and the first failure decides the status: a bad bitmap together
// with a bad rectangle reports kBitmapRectPointNoBitmap. The point is written only once the
// rectangle has been read, so callers may use it only after kBitmapRectPointRead.
int32_t readBitmapRectPoint(NativeCallInfo* call, SBitmapCore** bitmap, SRECT* rect, SPOINT* point)
{
    const auto argument = [call](uint32_t i) { return i < call->argc ? call->argv[i] : ScriptAtom::undefined(); };
    *bitmap = atomToBitmap(call, argument(0), true);
    if (!*bitmap)
        return kBitmapRectPointNoBitmap;
    if (!(*bitmap)->isReady())
        return kBitmapRectPointNotReady;
    if (!call->player->readRectObject(argument(1), rect))
        return kBitmapRectPointNoRect;
    *point = SPOINT{0, 0};
    // An unreadable point is no failure; it is reset because the attempt may have left part of it
    // written.
    if (!call->player->readPointObject(argument(2), point))
        *point = SPOINT{0, 0};
    return kBitmapRectPointRead;
}
