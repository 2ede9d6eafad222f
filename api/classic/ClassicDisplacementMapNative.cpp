// The classic displacement map filter (class 1111, kind 36) over its
// DisplacementMapFilter record: the map is a BitmapData's bitmap (the record
// holds one use of it), the map point reads back as a "zinth.geom.Point",
// the scales are floats clamped to ±65535 and the mode is given by name.
#include "api/classic/ClassicBitmapNatives.h"

#include "api/classic/ClassicFilterFrame.h"
#include "player/core/classic/ClassicGeometry.h"
#include "render/software/SBitmapCore.h"

namespace classicbitmaps {

namespace {

using DM = DisplacementMapFilter;
using classicfilters::Conversion;
using classicfilters::FilterProperty;
using classicfilters::wordProperty;

constexpr float kMaxScale = 65535.0f;

// The colour (15, 16) and alpha (17, 18) as every filter's are.
constexpr FilterProperty<DM> kColourProperties[] = {
    wordProperty<DM>(15, Conversion::kColor, &DM::color),
    wordProperty<DM>(17, Conversion::kAlpha, &DM::color),
};

// The number as a float within ±65535 (a NaN passes).
float scaleOf(ClassicPlayer* player, ScriptAtom value)
{
    const auto v = static_cast<float>(classicnatives::numberOf(player, value));
    return v < -kMaxScale ? -kMaxScale : kMaxScale < v ? kMaxScale : v;
}

SurfaceFilter* makeRecord(const ClassicNativeArgs* args)
{
    return new (std::nothrow) DisplacementMapFilter(args);
}

void getMapBitmap(NativeCallInfo* call, DM* record)
{
    if (!record->mapBitmap) {
        call->result.setUndefined();
        return;
    }
    SBitmapCore* map = record->mapBitmap;
    ScriptAtom made;
    newBitmapDataObject(&made, call, map);
    ScriptObject* object = made.isObject() ? made.objectValue() : nullptr;
    // The new object holds a use of its own.
    if (object && object->kind() == kClassicBitmapDataKind && object->info() &&
        object->info()->nativeData == reinterpret_cast<uintptr_t>(map))
        map->addUser();
    call->result = made;
}

void getMapPoint(NativeCallInfo* call, DM* record)
{
    const double args[] = {static_cast<double>(record->mapPoint.x), static_cast<double>(record->mapPoint.y)};
    ScriptAtom made;
    constructGlobalClass(&made, call, "zinth.geom.Point", args, 2);
    call->result = made;
}

void runProperty(NativeCallInfo* call, DM* record)
{
    ClassicPlayer* player = call->player;
    const uintptr_t index = call->methodIndex;
    const bool isSetter = index % 2 == 0;
    if (isSetter && call->argc < 1)
        return;
    const ScriptAtom v = isSetter ? call->argv[0] : ScriptAtom::undefined();
    switch (index) {
    case 1:
        getMapBitmap(call, record);
        break;
    case 2:
        // A value that is no bitmap leaves the map as it is.
        if (SBitmapCore* map = atomToBitmap(call, v, true))
            record->setMap(map);
        break;
    case 3:
        getMapPoint(call, record);
        break;
    case 4:
        if (!player->readPointObject(v, &record->mapPoint))
            record->mapPoint = {0, 0};
        break;
    case 5:
    case 7: {
        uint32_t DM::* component = index == 5 ? &DM::componentX : &DM::componentY;
        call->result.setInt(static_cast<int32_t>(record->*component), player);
        break;
    }
    case 6:
    case 8: {
        // A new channel: the map's measure is derived again.
        uint32_t DM::* component = index == 6 ? &DM::componentX : &DM::componentY;
        record->*component = static_cast<uint32_t>(classicnatives::integerOf(player, v));
        record->mapMeasured = false;
        break;
    }
    case 9:
    case 11:
        call->result.setDouble(index == 9 ? record->scaleX : record->scaleY, player);
        break;
    case 10:
    case 12:
        (index == 10 ? record->scaleX : record->scaleY) = scaleOf(player, v);
        break;
    case 13:
        call->result.setCString(player, DM::modeName(record->mode), 7);
        break;
    case 14:
        record->mode = DM::modeFromString(player, v);
        break;
    default:
        classicfilters::runProperty<DM>(call, record, kColourProperties);
        break;
    }
}

}  // namespace

void displacementMapFilterNative(NativeCallInfo* call)
{
    ScriptObject* self = classicfilters::filterReceiver(call);
    if (!self)
        return;
    if (call->methodIndex == 0) {
        if (!call->isConstructor)
            return;
        classicfilters::constructFilter(call, self, classicfilters::kDisplacementMapKind, makeRecord);
        // The map argument is read here, where the call's timeline can name
        // a bitmap clip by its path.
        DM* record = classicfilters::recordOfKind<DM>(self, classicfilters::kDisplacementMapKind);
        if (record && call->argc > 0) {
            if (SBitmapCore* map = atomToBitmap(call, call->argv[0], true))
                record->setMap(map);
        }
        return;
    }
    if (DM* record = classicfilters::recordOfKind<DM>(self, classicfilters::kDisplacementMapKind))
        runProperty(call, record);
}

}  // namespace classicbitmaps
