/*
 * Gives script access to a convolution filter's record. Method 0 builds the record, and other
 * indices are offered first to a hand-written switch and then to a small property table. The
 * switch returns whether it knew the index, so the table sees just what is left. Sides and matrix
 * values are tied together: a change to either ends in setMatrixSize, so the stored block follows
 * the current sides.
 */
#include "api/classic/ClassicFilterFrame.h"
#include "player/classic/natives/ClassicHelpers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace classicfilters {

namespace {

enum ConvolutionMethod : uintptr_t {
    kGetMatrixX = 1,
    kSetMatrixX = 2,
    kGetMatrixY = 3,
    kSetMatrixY = 4,
    kGetMatrix = 5,
    kSetMatrix = 6,
    kGetDivisor = 7,
    kSetDivisor = 8,
    kGetBias = 9,
    kSetBias = 10,
    kGetColor = 15,
    kSetColor = 16,
};

// The largest block the collector hands out: bigger matrices are refused.
constexpr uint64_t kLargestMatrixBytes = std::numeric_limits<uint32_t>::max();

using CF = ConvolutionFilter;
using C = Conversion;

// Each entry also claims the setter at getter + 1, so these three cover 11 to 14, 17 and 18, the
// numbers the enum leaves out.
constexpr FilterProperty<CF> kConvolutionFlags[] = {
    flagProperty<CF>(11, C::kBoolean, &CF::preserveAlpha),
    flagProperty<CF>(13, C::kBoolean, &CF::clamp),
    wordProperty<CF>(17, C::kAlpha, &CF::color),
};

// The matrix setter: the array's elements, all of them when it is longer
// than the sides ask; padded with zeros to the sides. An array too long to
// be held (its byte size past the collector's largest block, or memory
// refused) leaves the matrix as it was.
void setMatrix(ClassicPlayer* player, CF* record, ScriptAtom value)
{
    // A value that is no object counts as an empty array: the old values are dropped and the
    // matrix is rebuilt at the present sides.
    ScriptObject* array = value.isObject() ? value.objectValue() : nullptr;
    const int32_t length = array ? array->getLength() : 0;
    std::unique_ptr<float[]> values;
    if (length >= 1) {
        // Widened to 64 bits before multiplying: 1073741824 elements take 4294967296 bytes, one
        // more than the limit, and would wrap to 0 in 32 bits.
        if (static_cast<uint64_t>(length) * sizeof(float) > kLargestMatrixBytes)
            return;
        values.reset(new (std::nothrow) float[static_cast<size_t>(length)]);
        if (!values)
            return;
        scriptArrayToNumbers(player, value, values.get(), length);
    }
    // The record is first touched here, after both refusals, which is what keeps the old matrix
    // whole when they return.
    record->matrix = std::move(values);
    record->matrixCapacity = length >= 1 ? length : 0;
    // The sides are unchanged; the call is for the padding, so the new block and its capacity go
    // in first. Four elements with sides 3 by 3 end as nine values, the last five zero.
    record->setMatrixSize(record->matrixX, record->matrixY);
}

bool runConvolution(NativeCallInfo* call, CF* record)
{
    ClassicPlayer* player = call->player;
    const uintptr_t method = call->methodIndex;
    ScriptAtom& out = call->result;
    switch (method) {
    case kGetMatrixX:
        out.setInt(record->matrixX, player);
        return true;
    case kGetMatrixY:
        out.setInt(record->matrixY, player);
        return true;
    case kGetMatrix:
        // Counts by matrixCapacity, not by the product of the sides, so surplus elements read back
        // too.
        numbersToScriptArray(&out, player, record->matrix.get(), record->matrixCapacity);
        return true;
    case kGetDivisor:
        out.setDouble(record->divisor, player);
        return true;
    case kGetBias:
        out.setDouble(record->bias, player);
        return true;
    case kGetColor:
        out.setDouble(static_cast<double>(record->color & 0x00FFFFFFu), player);
        return true;
    default:
        break;
    }
    // Tested before the argument count: a getter from the table, such as 11, comes without
    // arguments and must return false here to reach the table.
    if (method != kSetMatrixX && method != kSetMatrixY && method != kSetMatrix && method != kSetDivisor &&
        method != kSetBias && method != kSetColor)
        return false;
    if (call->argc < 1)
        return true;
    const ScriptAtom v = call->argv[0];
    switch (method) {
    case kSetMatrixX:
    case kSetMatrixY: {
        // A side of -3 becomes 0, and one above kMaxSide becomes kMaxSide.
        const int32_t side = std::clamp(classicnatives::integerOf(player, v), 0, CF::kMaxSide);
        if (method == kSetMatrixX)
            record->setMatrixSize(side, record->matrixY);
        else
            record->setMatrixSize(record->matrixX, side);
        break;
    }
    case kSetMatrix:
        setMatrix(player, record, v);
        break;
    case kSetDivisor:
        // Rounded to float, so 0.1 reads back as about 0.1000000015.
        record->divisor = static_cast<float>(classicnatives::numberOf(player, v));
        break;
    case kSetBias:
        record->bias = static_cast<float>(classicnatives::numberOf(player, v));
        break;
    case kSetColor:
        record->color = classicfilter::withRgb(record->color, classicnatives::integerOf(player, v));
        break;
    default:
        break;
    }
    return true;
}

}  // namespace

void convolutionFilterNative(NativeCallInfo* call)
{
    ScriptObject* self = filterReceiver(call);
    if (!self)
        return;
    if (call->methodIndex == 0) {
        if (call->isConstructor)
            constructFilter(call, self, kConvolutionKind,
                            [](const ClassicNativeArgs* args) -> SurfaceFilter* { return new (std::nothrow) CF(args); });
        return;
    }
    CF* record = recordOfKind<CF>(self, kConvolutionKind);
    if (!record || runConvolution(call, record))
        return;
    runProperty<CF>(call, record, kConvolutionFlags);
}

}  // namespace classicfilters
