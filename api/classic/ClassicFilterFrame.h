// What every classic filter handler shares: the receiver, the constructor
// that gives the object its record, the record of an object of the class's
// kind, and the getters and setters of the fields the drop-shadow family
// and the blur filter have, by conversion.
#pragma once

#include "api/classic/ClassicFilterNatives.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/natives/NativeArguments.h"
#include "render/surfaces/filters/ClassicFilterArguments.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <new>
#include <span>

namespace classicfilters {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kStrengthUnit = 0.00390625;

// The receiver as an object, or null (nothing happens then).
inline ScriptObject* filterReceiver(NativeCallInfo* call)
{
    if (!call->thisAtom.isObject())
        return nullptr;
    return call->player->atomToObject(call->thisAtom);
}

// The record of an object of the kind, as the class's record type.
template <class Record>
Record* recordOfKind(ScriptObject* object, uint8_t kind)
{
    if (!object || object->kind() != kind)
        return nullptr;
    return static_cast<Record*>(filterRecordOf(object));
}

// Gives self a record made from the call's arguments (make: the record's
// constructor given the argument record); when none can be had, the
// construction yields undefined.
template <class Make>
void constructFilter(NativeCallInfo* call, ScriptObject* self, uint8_t kind, Make make)
{
    ClassicNativeArgs args;
    args.player = call->player;
    args.count = static_cast<int32_t>(call->argc);
    args.args = call->argv;
    SurfaceFilter* record = make(&args);
    if (!record) {
        call->thisAtom.setUndefined();
        return;
    }
    // An object constructed again gives up its earlier record.
    if (SurfaceFilter* earlier = filterRecordOf(self))
        delete earlier;
    self->setKind(kind);
    self->setNativeData(reinterpret_cast<uintptr_t>(record));
    self->setNativeDataDestructor(deleteNativeObject);
}

// How a field crosses to script and back.
enum class Conversion : uint8_t {
    kNumber,      // a double as it is
    kDegrees,     // radians inside, degrees outside (wrapped by 360 when set)
    kColor,       // the low 24 bits of an ARGB word, its alpha kept
    kAlpha,       // the alpha byte of an ARGB word, 0..1 outside
    kQuality,     // an integer clamped to 0..15
    kBoolean,
    kBlur,        // a double clamped to 0..255
    kStrength,    // 8.8 fixed point, 0..255 outside
    kHideObject,  // the inverse of compositeSource
    kType,        // "inner", "outer" or "full"
};

// One property of a record type: its getter's method index (the setter's
// is the next) and the field it reads.
template <class Record>
struct FilterProperty {
    uintptr_t getter;
    Conversion conversion;
    double Record::* number = nullptr;
    uint32_t Record::* word = nullptr;
    int32_t Record::* integer = nullptr;
    bool Record::* flag = nullptr;
};

template <class Record>
constexpr FilterProperty<Record> numberProperty(uintptr_t getter, Conversion c, double Record::* field)
{
    return {getter, c, field, nullptr, nullptr, nullptr};
}
template <class Record>
constexpr FilterProperty<Record> wordProperty(uintptr_t getter, Conversion c, uint32_t Record::* field)
{
    return {getter, c, nullptr, field, nullptr, nullptr};
}
template <class Record>
constexpr FilterProperty<Record> integerProperty(uintptr_t getter, Conversion c, int32_t Record::* field)
{
    return {getter, c, nullptr, nullptr, field, nullptr};
}
template <class Record>
constexpr FilterProperty<Record> flagProperty(uintptr_t getter, Conversion c, bool Record::* field)
{
    return {getter, c, nullptr, nullptr, nullptr, field};
}

// The getter or setter the method index names among the properties; false
// when none does. A setter without its argument does nothing.
template <class Record>
bool runProperty(NativeCallInfo* call, Record* record, std::span<const FilterProperty<Record>> properties)
{
    ClassicPlayer* player = call->player;
    for (const FilterProperty<Record>& p : properties) {
        if (call->methodIndex != p.getter && call->methodIndex != p.getter + 1)
            continue;
        if (call->methodIndex == p.getter) {
            ScriptAtom& out = call->result;
            switch (p.conversion) {
            case Conversion::kNumber:
            case Conversion::kBlur:
                out.setDouble(record->*p.number, player);
                break;
            case Conversion::kDegrees:
                out.setDouble(record->*p.number * 180.0 / kPi, player);
                break;
            case Conversion::kColor:
                out.setInt(static_cast<int32_t>(record->*p.word & 0x00FFFFFFu), player);
                break;
            case Conversion::kAlpha:
                out.setDouble((record->*p.word >> 24) / 255.0, player);
                break;
            case Conversion::kQuality:
                out.setInt(record->*p.integer, player);
                break;
            case Conversion::kStrength:
                out.setDouble(record->*p.integer * kStrengthUnit, player);
                break;
            case Conversion::kBoolean:
                out.setBool(record->*p.flag);
                break;
            case Conversion::kHideObject:
                out.setBool(!(record->*p.flag));
                break;
            case Conversion::kType:
                if constexpr (std::is_base_of_v<DropShadowFilter, Record>)
                    out.setCString(player, classicfilter::typeText(*record), player->currentVersion());
                break;
            }
            return true;
        }
        if (call->argc < 1)
            return true;
        const ScriptAtom v = call->argv[0];
        switch (p.conversion) {
        case Conversion::kNumber:
            record->*p.number = classicnatives::numberOf(player, v);
            break;
        case Conversion::kDegrees:
            record->*p.number = degreesToRadiansWrapped(classicnatives::numberOf(player, v));
            break;
        case Conversion::kBlur:
            record->*p.number = classicfilter::blurOf(classicnatives::numberOf(player, v));
            break;
        case Conversion::kColor:
            record->*p.word = classicfilter::withRgb(record->*p.word, classicnatives::integerOf(player, v));
            break;
        case Conversion::kAlpha:
            record->*p.word = classicfilter::withAlpha(record->*p.word, classicnatives::numberOf(player, v));
            break;
        case Conversion::kQuality:
            record->*p.integer = classicfilter::qualityOf(classicnatives::integerOf(player, v));
            break;
        case Conversion::kStrength:
            record->*p.integer = classicfilter::strengthOf(classicnatives::numberOf(player, v));
            break;
        case Conversion::kBoolean:
            record->*p.flag = player->atomToBoolean(v);
            break;
        case Conversion::kHideObject:
            record->*p.flag = !player->atomToBoolean(v);
            break;
        case Conversion::kType:
            if constexpr (std::is_base_of_v<DropShadowFilter, Record>)
                classicfilter::setTypeText(player, v, record);
            break;
        }
        return true;
    }
    return false;
}

// The handler of a class whose record is one type: the common frame, the
// constructor (method 0 with isConstructor) and the property table.
template <class Record, class Make>
void runFilterClass(NativeCallInfo* call, uint8_t kind, std::span<const FilterProperty<Record>> properties, Make make)
{
    ScriptObject* self = filterReceiver(call);
    if (!self)
        return;
    if (call->methodIndex == 0) {
        if (call->isConstructor)
            constructFilter(call, self, kind, make);
        return;
    }
    if (Record* record = recordOfKind<Record>(self, kind))
        runProperty(call, record, properties);
}

}  // namespace classicfilters
