// A classic array filled with many elements while the collector runs:
// numbers, strings and objects that only the array holds must all be there,
// with their values, when the filling ends and again after a full
// collection. Once under the incremental collector with a large array (its
// record index grows while marking is under way), once under the greedy one
// (a collection at every allocation) with a smaller one.
#include "player/classic/model/ScriptObject.h"
#include "tests/player/classic/ClassicTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <string>

class ArrayFillCollectorTest : public ClassicTest, public ::testing::WithParamInterface<int> {
protected:
    ArrayFillCollectorTest() : ClassicTest(GetParam()) {}

    // Element i: a number, a string or an object holding "n" = i, by i % 3.
    ScriptAtom valueOf(int32_t i) {
        switch (i % 3) {
        case 0:
            return num(i + 0.5);
        case 1:
            return str(("s" + std::to_string(i)).c_str());
        default: {
            ScriptObject* obj = player->newScriptObject(0);
            set(obj, "n", num(i));
            return atomOf(obj);
        }
        }
    }
    // The text element i should show.
    std::string expected(int32_t i) {
        switch (i % 3) {
        case 0:
            return text(num(i + 0.5));
        case 1:
            return "s" + std::to_string(i);
        default:
            return std::to_string(i);
        }
    }
    // The text element i shows: an object's "n", any other value itself.
    std::string shown(ScriptObject* array, int32_t i) {
        ScriptAtom e;
        array->getElement(i, &e);
        return e.isObject() ? text(get(e.objectValue(), "n")) : text(e);
    }
    // The first element that does not show what it should, or -1.
    int32_t firstWrong(ScriptObject* array, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            if (shown(array, i) != expected(i)) {
                return i;
            }
        }
        return -1;
    }
};

TEST_P(ArrayFillCollectorTest, EveryElementSurvivesTheFilling) {
    const bool greedy = GetParam() == Krgc::GC::kModeGreedy;
    const int32_t count = greedy ? 600 : 50000;
    const double start = testsupport::threadCpuSeconds();
    const uint32_t sweepsBefore = gc->sweepCount();
    ScriptObject* array = player->keep(player->newArrayObject(0));
    bool markedWhileFilling = false;
    for (int32_t i = 0; i < count; ++i) {
        array->appendElement(valueOf(i), 0);
        markedWhileFilling = markedWhileFilling || gc->isMarking();
    }
    // The filling ran alongside the collector: incremental marking was under
    // way at some element, or greedy collections ran.
    if (greedy) {
        EXPECT_GT(gc->sweepCount() - sweepsBefore, static_cast<uint32_t>(count));
    } else {
        EXPECT_TRUE(markedWhileFilling);
    }
    ASSERT_EQ(array->getLength(), count);
    EXPECT_EQ(firstWrong(array, count), -1);
    collect();
    ASSERT_EQ(array->getLength(), count);
    EXPECT_EQ(firstWrong(array, count), -1);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

INSTANTIATE_TEST_SUITE_P(Modes, ArrayFillCollectorTest,
                         ::testing::Values(Krgc::GC::kModeIncremental, Krgc::GC::kModeGreedy),
                         [](const auto& info) {
                             return info.param == Krgc::GC::kModeGreedy ? "Greedy" : "Incremental";
                         });
