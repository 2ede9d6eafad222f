#include "player/classic/natives/ClassicConversionNatives.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicCoreNatives.h"
#include "player/core/globals/CoreGlobals.h"

#include <cmath>
#include <limits>

namespace {

enum MathIndex : uintptr_t {
    kAbs, kMin, kMax, kSin, kCos, kAtan2, kTan, kExp, kLog, kSqrt,
    kRound, kRandom, kFloor, kCeil, kAtan, kAsin, kAcos, kPow, kIsNaN, kIsFinite,
};

constexpr double kRandomScale = 1.0 / 2147483648.0;  // 2^-31

double minOrMax(bool min, uint32_t argc, double x, double y)
{
    if (argc == 0)
        return min ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    if (std::isnan(x) || std::isnan(y))
        return std::numeric_limits<double>::quiet_NaN();
    // Equal values give y.
    return min ? (y > x ? x : y) : (y < x ? x : y);
}

}  // namespace

void mathNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double x = call->argc >= 1 ? classicNumberOf(player, call->argv[0]) : kNaN;
    const double y = call->argc >= 2 ? classicNumberOf(player, call->argv[1]) : kNaN;
    double value;
    switch (call->methodIndex) {
    case kAbs: value = std::fabs(x); break;
    case kMin: value = minOrMax(true, call->argc, x, y); break;
    case kMax: value = minOrMax(false, call->argc, x, y); break;
    case kSin: value = std::sin(x); break;
    case kCos: value = std::cos(x); break;
    case kAtan2: value = std::atan2(x, y); break;
    case kTan: value = std::tan(x); break;
    case kExp: value = std::exp(x); break;
    case kLog: value = std::log(x); break;
    case kSqrt: value = std::sqrt(x); break;
    case kRound: value = std::floor(x + 0.5); break;
    case kRandom: {
        CoreGlobals* globals = player->coreGlobals();
        value = globals ? globals->random().random() * kRandomScale : 0.0;
        break;
    }
    case kFloor: value = std::floor(x); break;
    case kCeil: value = std::ceil(x); break;
    case kAtan: value = std::atan(x); break;
    case kAsin: value = std::asin(x); break;
    case kAcos: value = std::acos(x); break;
    case kPow: value = std::pow(x, y); break;
    case kIsNaN:
        call->result.setBool(std::isnan(x));
        return;
    case kIsFinite:
        call->result.setBool(std::isfinite(x));
        return;
    default: value = kNaN; break;
    }
    call->result.setDouble(value, player);
}
