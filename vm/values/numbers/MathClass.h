// The class object of ActionScript's Math: its static natives and the state
// of its pseudo-random generator. Math is neither callable nor constructible.
#pragma once

#include "vm/core/TRandomFast.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <optional>

namespace tolvane {

class MathClass final : public ClassClosure {
public:
    // Seeds the generator from the time of day.
    explicit MathClass(VTable* cvtable);
    // Clears the generator words.
    ~MathClass() override;

    static MathClass* create(VTable* cvtable);

    // TypeError 1075 "Math is not a function."
    Atom call(int32_t argc, Atom* argv) override;
    // TypeError 1076 "Math is not a constructor."
    Atom construct(int32_t argc, Atom* argv) override;

    // The argument with its sign bit cleared.
    double abs(double x);
    double acos(double x);
    double asin(double x);
    double atan(double x);
    double atan2(double y, double x);
    double ceil(double x);
    double cos(double x);
    double exp(double x);
    double floor(double x);
    double log(double x);
    // floor(x + 0.5): -0 and -0.4 give +0, -2.5 gives -2.
    double round(double x);
    double sin(double x);
    double sqrt(double x);
    double tan(double x);
    double pow(double x, double y);
    // The generator's next value in [0, 1).
    double random();

    // x, y and then each rest value converted in order; NaN as soon as a
    // value is NaN (the rest after it is not converted); +0 wins a tie of
    // zeros for max, -0 for min.
    double max(double x, double y, const Atom* rest, uint32_t restCount);
    double min(double x, double y, const Atom* rest, uint32_t restCount);
    // The two-argument forms: a tie of zeros gives x only when the running
    // code asks for signed zeros ("signedZeroMinMax"), else y.
    double _max(double x, double y);
    double _min(double x, double y);

    // The generator state as the class creator sets it: the time of day in
    // milliseconds (wrapping at 32 bits), the feedback taps and the sequence
    // length.
    static void seedFromTimeOfDay(TRandomFast& generator);
    // The same state from a chosen value (0 stands as 1: a zero state means
    // unseeded).
    static void seedFromValue(TRandomFast& generator, uint32_t value);
    // A process-wide seed that every Math class object made afterwards uses
    // instead of the time of day (none: the time of day again), so that
    // runs can draw the same values.
    static void setFixedSeed(std::optional<uint32_t> value);
    static std::optional<uint32_t> fixedSeed();
    // The generator's next value in [0, 1), seeding it first when unseeded.
    static double nextRandom(TRandomFast& generator);

    TRandomFast seed;

    // ---- The class's declared constants, in slot-layout order: the slots of
    // the core block's record end the object (the layout cross-check holds it).
    alignas(8) double E = 0;
    double LN10 = 0;
    double LN2 = 0;
    double LOG10E = 0;
    double LOG2E = 0;
    double PI = 0;
    double SQRT1_2 = 0;
    double SQRT2 = 0;
    double NegInfinity = 0;
};

}  // namespace tolvane
