// Classic filter arrays as content may hand them to a clip's filters:
// holes, a huge length, values of every wrong kind and objects of other
// classes among the filter objects. Only the filter objects become the
// clip's filters, in order, and a length of 2^31 - 1 is walked in bounded
// time; reading the list back gives as many filter objects.
#include "api/classic/ClassicFilterNatives.h"
#include "player/display/list/SubDisp.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/player/core/classic/ClassicClipMovie.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <random>

namespace classic_filter_arrays_fuzz_test {

using namespace classicfilters;

constexpr int32_t kDropShadow = 1101;
constexpr int32_t kBlur = 1102;
constexpr int32_t kClipGetFilters = 417;
constexpr int32_t kClipSetFilters = 418;

class ClassicFilterArraysFuzzTest : public ClassicClipMovieTest {
protected:
    ScriptObject* make(int32_t classId, std::vector<ScriptAtom> args = {})
    {
        const ScriptAtom made = construct(asConstructor(classId, 0), std::move(args));
        return made.isObject() ? made.objectValue() : nullptr;
    }
    int32_t filterCount(SObject* node)
    {
        const coreplayer::Surface* s = node->ext().cachedSurface;
        return s && s->filters ? s->filters->count() : 0;
    }
};

TEST_F(ClassicFilterArraysFuzzTest, OnlyFilterObjectsBecomeFiltersWhateverTheArrayHolds)
{
    SObject* node = named("a");
    ASSERT_NE(node, nullptr);
    ScriptObject* self = objectOf(node);
    std::mt19937 random(148);
    const double start = testsupport::threadCpuSeconds();
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ScriptObject* array = arrayOf({});
        int32_t filters = 0;
        const int32_t elements = static_cast<int32_t>(random() % 12);
        // Elements at spread indices (holes between), each a filter object
        // or a value of a wrong kind.
        int32_t index = 0;
        for (int32_t e = 0; e < elements; ++e) {
            index += 1 + static_cast<int32_t>(random() % 5);
            ScriptAtom value;
            switch (random() % 6) {
            case 0:
                value = ScriptAtom::object(make(kBlur, {num(2), num(2)}));
                ++filters;
                break;
            case 1:
                value = ScriptAtom::object(make(kDropShadow, {num(3)}));
                ++filters;
                break;
            case 2: value = num(static_cast<double>(random())); break;
            case 3: value = ScriptAtom::object(newObject()); break;
            case 4: value = ScriptAtom::object(arrayOf({i(1)})); break;
            default: value = ScriptAtom::undefined(); break;
            }
            array->setElement(index, value);
        }
        // Half the rounds, a length near the 32-bit limit.
        const bool huge = round % 2 == 1;
        if (huge) {
            set(array, "length", num(2147483647.0));
            ASSERT_EQ(array->getLength(), 2147483647);
        }
        native(900, kClipSetFilters, self, {ScriptAtom::object(array)});
        EXPECT_EQ(filterCount(node), filters);
        const ScriptAtom back = native(900, kClipGetFilters, self, {});
        ASSERT_TRUE(back.isObject());
        EXPECT_EQ(back.objectValue()->getLength(), filters);
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace classic_filter_arrays_fuzz_test
