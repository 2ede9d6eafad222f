// The arguments of one classic native call read by position, each with the
// default that stands for it when the call has fewer: integers by the
// classic number conversion and the 32-bit conversion (an integer taken as
// it is), booleans by the classic truth rule, numbers as they are.
#pragma once

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/natives/NativeArguments.h"

#include <cstdint>

struct ClassicCallArguments {
    NativeCallInfo* call;

    ClassicPlayer* player() const { return call->player; }
    uint32_t count() const { return call->argc; }
    ScriptAtom at(uint32_t n) const { return n < call->argc ? call->argv[n] : ScriptAtom::undefined(); }
    int32_t integer(uint32_t n, int32_t fallback = 0) const
    {
        return n < call->argc ? classicnatives::integerOf(call->player, call->argv[n]) : fallback;
    }
    uint32_t word(uint32_t n, uint32_t fallback = 0) const
    {
        return n < call->argc ? static_cast<uint32_t>(classicnatives::integerOf(call->player, call->argv[n]))
                              : fallback;
    }
    bool boolean(uint32_t n, bool fallback = false) const
    {
        return n < call->argc ? call->player->atomToBoolean(call->argv[n]) : fallback;
    }
    double number(uint32_t n, double fallback = 0) const
    {
        return n < call->argc ? classicnatives::numberOf(call->player, call->argv[n]) : fallback;
    }
};
