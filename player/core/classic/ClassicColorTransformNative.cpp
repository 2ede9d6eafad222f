/*
 * Implements a script object that owns one separately allocated record of eight doubles, kept as
 * its native data. The constructor allocates the record and tags the object with its kind; the
 * other methods reach the record through a lookup that checks this tag first. Values stay doubles
 * throughout and are turned into integers just for the packed RGB forms. Arguments that are colour
 * transforms themselves are copied, so two objects never share a record.
 */
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/natives/ClassicHelpers.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

enum ColorTransformMethod : uintptr_t {
    kColorTransformConstruct = 0,
    kConcat = 1,
    kFirstColorProperty = 101,
    kGetRgb = 117,
    kSetRgb = 118,
};

// The constructor's eight numbers, in its order, as record fields.
constexpr double ClassicColorTransform::* kConstructorOrder[] = {
    &ClassicColorTransform::redMultiplier,  &ClassicColorTransform::greenMultiplier,
    &ClassicColorTransform::blueMultiplier, &ClassicColorTransform::alphaMultiplier,
    &ClassicColorTransform::redOffset,      &ClassicColorTransform::greenOffset,
    &ClassicColorTransform::blueOffset,     &ClassicColorTransform::alphaOffset,
};

// Methods 101 to 116, a getter and a setter per field, in this order.
constexpr double ClassicColorTransform::* kPropertyOrder[] = {
    &ClassicColorTransform::alphaMultiplier, &ClassicColorTransform::redMultiplier,
    &ClassicColorTransform::greenMultiplier, &ClassicColorTransform::blueMultiplier,
    &ClassicColorTransform::alphaOffset,     &ClassicColorTransform::redOffset,
    &ClassicColorTransform::greenOffset,     &ClassicColorTransform::blueOffset,
};

// The native data is a bare number that other kinds of object may use differently, so the kind
// must match before the cast. Null covers a null object, another kind and an object without info.
ClassicColorTransform* colorRecordOf(ScriptObject* object)
{
    if (!object || object->kind() != kClassicColorTransformKind || !object->info())
        return nullptr;
    return reinterpret_cast<ClassicColorTransform*>(object->info()->nativeData);
}

ClassicColorTransform* colorRecordOfValue(ClassicPlayer* player, ScriptAtom value)
{
    return value.isObject() ? colorRecordOf(player->atomToObject(value)) : nullptr;
}

// Fills a new record completely before the object is touched. One argument copies another
// transform, eight or more set the fields in constructor order, and further arguments are ignored.
void constructColorTransform(NativeCallInfo* call, ScriptObject* self)
{
    ClassicPlayer* player = call->player;
    auto* record = static_cast<ClassicColorTransform*>(
        Krgc::systemAlloc(sizeof(ClassicColorTransform), Krgc::kSystemAllocZero));
    // Set first, so that no arguments, two to seven of them, or a single value that is no colour
    // transform all leave the identity.
    classicColorTransformIdentity(record);
    if (call->argc == 1) {
        // Copied before the earlier record is freed below, so an object may be constructed again
        // from itself.
        if (const ClassicColorTransform* other = colorRecordOfValue(player, call->argv[0]))
            *record = *other;
    } else if (call->argc >= 8) {
        for (size_t k = 0; k < std::size(kConstructorOrder); ++k)
            record->*kConstructorOrder[k] = classicnatives::numberOf(player, call->argv[k]);
    }
    // An object made again keeps one record: the earlier one goes first.
    if (ClassicColorTransform* earlier = colorRecordOf(self))
        Krgc::systemFree(earlier);
    // The kind and the native data belong together: colorRecordOf trusts the data once the kind
    // matches. The destructor set here makes the object the record's owner.
    self->setKind(kClassicColorTransformKind);
    self->setNativeData(reinterpret_cast<uintptr_t>(record));
    self->setNativeDataDestructor(freeNativeBlock);
}

// The other's transform applied first, then this one's.
void concatColorTransform(ClassicColorTransform* into, const ClassicColorTransform& other)
{
    // The offset must be worked out before the multiplier changes, as it needs the old one. With
    // multiplier 2 and offset 10 here, and 0.5 and 20 in the other, the offset becomes 10 + 2 * 20
    // = 50 and the multiplier 1.
    const auto channel = [](double& multiplier, double& offset, double otherMultiplier, double otherOffset) {
        offset += multiplier * otherOffset;
        multiplier *= otherMultiplier;
    };
    channel(into->redMultiplier, into->redOffset, other.redMultiplier, other.redOffset);
    channel(into->greenMultiplier, into->greenOffset, other.greenMultiplier, other.greenOffset);
    channel(into->blueMultiplier, into->blueOffset, other.blueMultiplier, other.blueOffset);
    channel(into->alphaMultiplier, into->alphaOffset, other.alphaMultiplier, other.alphaOffset);
}

}  // namespace

bool readColorTransformObject(ClassicPlayer* player, ScriptAtom value, ClassicColorTransform* out)
{
    const ClassicColorTransform* record = colorRecordOfValue(player, value);
    if (!record)
        return false;
    // The caller gets its own copy, which later changes to the object do not reach.
    std::memcpy(out, record, sizeof *out);
    return true;
}

void colorTransformNative(NativeCallInfo* call)
{
    ClassicPlayer* player = call->player;
    if (!call->thisAtom.isObject())
        return;
    ScriptObject* self = player->atomToObject(call->thisAtom);
    if (!self)
        return;
    const uintptr_t method = call->methodIndex;
    if (method == kColorTransformConstruct) {
        if (call->isConstructor)
            constructColorTransform(call, self);
        return;
    }
    ClassicColorTransform* record = colorRecordOf(self);
    // An object that never went through the constructor has no record, so the methods below do
    // nothing on it.
    if (!record)
        return;
    if (method == kConcat) {
        const ClassicColorTransform* other = call->argc >= 1 ? colorRecordOfValue(player, call->argv[0]) : nullptr;
        if (other) {
            // The argument may be the receiver itself; the copy holds its values still while the
            // receiver is rewritten. A transform of multiplier 2 and offset 10 joined with itself
            // gives 4 and 30.
            const ClassicColorTransform copy = *other;
            concatColorTransform(record, copy);
        }
        return;
    }
    if (method >= kFirstColorProperty && method < kGetRgb) {
        // Methods come in pairs, getter first: 104 is 3 past the start, so 3 / 2 picks entry 1,
        // redMultiplier, and the remainder 1 makes it the setter.
        double ClassicColorTransform::* field = kPropertyOrder[(method - kFirstColorProperty) / 2];
        const bool setter = (method - kFirstColorProperty) % 2 == 1;
        if (!setter)
            call->result.setDouble(record->*field, player);
        else if (call->argc >= 1)
            record->*field = classicnatives::numberOf(player, call->argv[0]);
        return;
    }
    if (method == kGetRgb) {
        // Fractions are dropped and huge values held at the 32-bit limits, but nothing is masked
        // to 8 bits: a green offset of 256 sets the lowest bit of red.
        const auto part = [](double offset) { return static_cast<uint32_t>(saturatingTruncateToInt32(offset)); };
        const uint32_t rgb = part(record->redOffset) << 16 | part(record->greenOffset) << 8 | part(record->blueOffset);
        // Read as a signed number, so a red offset of 32768 reaches the top bit and gives a
        // negative result.
        call->result.setDouble(static_cast<int32_t>(rgb), player);
        return;
    }
    // Makes the three colour channels a fixed colour by zeroing their multipliers; both alpha
    // fields stay. Without an argument nothing changes.
    if (method == kSetRgb && call->argc >= 1) {
        const auto rgb = static_cast<uint32_t>(classicnatives::integerOf(player, call->argv[0]));
        record->redMultiplier = 0;
        record->greenMultiplier = 0;
        record->blueMultiplier = 0;
        record->redOffset = (rgb >> 16) & 0xFF;
        record->greenOffset = (rgb >> 8) & 0xFF;
        record->blueOffset = rgb & 0xFF;
    }
}
