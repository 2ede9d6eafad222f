// The layout cross-check: the fixture block abcglue, loaded by the machine
// with its generated tables, must place every slot where the generated
// constants say, give every method the generated dispatch id and every
// instance and class object the generated size. The generator mirrors the
// machine's slot rule (SlotLayout.h) in Python; this is what guards the
// mirror.
#include "abcglue.ids.h"
#include "tests/tools/abcgen/glue/GlueRuntime.h"
#include "tests/tools/abcgen/glue/LayoutCompare.h"

#include "tests/vm/abc/AbcLoadTest.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvane::aot::abcglue {
namespace {

class LayoutCrossCheck : public layoutcheck::NativeBlockLoad {
protected:
    PoolObject* loadGlue()
    {
        return loadBlock(kAbcInfo, kNativeMethods, kMethodCount,
                         layoutcheck::classTableWithoutCreators(kNativeClassLayouts), kClassCount);
    }
};

TEST_F(LayoutCrossCheck, TheMachineAgreesWithTheGeneratedConstants)
{
    PoolObject* pool = loadGlue();
    ASSERT_NE(pool, nullptr);
    for (const std::string& fault : layoutcheck::compare(facts::kClasses, facts::kClassCount, pool))
        ADD_FAILURE() << fault;
}

TEST_F(LayoutCrossCheck, AShiftedOffsetIsReportedWithItsClassAndSlot)
{
    PoolObject* pool = loadGlue();
    ASSERT_NE(pool, nullptr);
    // A copy of the facts with the offset of BigThing's slot "weight" moved by a word.
    std::vector<facts::Class> classes(std::begin(facts::kClasses), std::end(facts::kClasses));
    std::vector<facts::Slot> slots;
    for (facts::Class& c : classes) {
        if (c.index != BigThing::kClassIndex)
            continue;
        slots.assign(c.instance.slots, c.instance.slots + c.instance.slotCount);
        for (facts::Slot& s : slots) {
            if (std::string(s.name) == "weight")
                s.offset += 8;
        }
        c.instance.slots = slots.data();
    }
    const std::vector<std::string> faults = layoutcheck::compare(classes.data(), static_cast<uint32_t>(classes.size()), pool);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("glue.BigThing (instance): slot weight at "), std::string::npos) << faults[0];
}

}  // namespace
}  // namespace tolvane::aot::abcglue
