// The generated core block as the machine reads it: the native-method and
// native-class tables bound by ABC index (the end records never stored), the
// block parsed with them in a domain of its own, the builtin types bound by
// name, and the layout cross-check over all 41 classes.
#include "builtin.ids.h"
#include "tests/tools/abcgen/glue/LayoutCompare.h"

#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tolvane::aot::builtin {
namespace {

constexpr uint32_t kNativeMethodRecords = 335;
constexpr uint32_t kNativeClassRecords = 35;

TEST(CoreBlockTables, MethodRecordsAscendToTheEndRecordAndBindAtTheirIndices)
{
    uint32_t records = 0;
    int32_t previous = -1;
    for (const NativeMethodEntry* e = kNativeMethods; !e->isEnd(); ++e, ++records) {
        EXPECT_GT(e->methodId, previous) << "record " << records;
        EXPECT_NE(e->thunk, nullptr) << "record " << records;
        previous = e->methodId;
    }
    EXPECT_EQ(records, kNativeMethodRecords);
    EXPECT_EQ(kNativeMethods[records].methodId, NativeMethodEntry::kEndMethodId);

    const NativeTableIndex index(kNativeMethods, kMethodCount, kNativeClasses, kClassCount);
    ASSERT_EQ(index.methods().size(), kMethodCount);
    // Bound at its own index, a record is never the end record (whose id is negative).
    EXPECT_EQ(layoutcheck::boundAtOwnIndex(index.methods(), [](const NativeMethodEntry& e) { return e.methodId; }),
              kNativeMethodRecords);
}

TEST(CoreBlockTables, ClassRecordsCoverAllButTheSixPlainClasses)
{
    const NativeTableIndex index(kNativeMethods, kMethodCount, kNativeClasses, kClassCount);
    ASSERT_EQ(index.classes().size(), kClassCount);
    const std::set<uint32_t> plain = {29, 30, 31, 37, 38, 39};
    uint32_t bound = 0;
    for (uint32_t i = 0; i < kClassCount; ++i) {
        const NativeClassEntry* e = index.classes()[i];
        EXPECT_EQ(e == nullptr, plain.count(i) == 1) << "class " << i;
        if (e) {
            ++bound;
            EXPECT_EQ(e->classIndex, static_cast<int32_t>(i));
            EXPECT_NE(e->creator, nullptr) << "class " << i;
            EXPECT_GE(e->classSize, e->classSlotsOffset) << "class " << i;
        }
    }
    EXPECT_EQ(bound, kNativeClassRecords);
    EXPECT_TRUE(kNativeClasses[kNativeClassRecords].isEnd());
}

// The block parsed with its tables (class objects are not created here).
class CoreBlockLoad : public layoutcheck::NativeBlockLoad {
protected:
    PoolObject* loadCore()
    {
        return loadBlock(kAbcInfo, kNativeMethods, kMethodCount,
                         layoutcheck::classTableWithoutCreators(kNativeClassLayouts), kClassCount);
    }
};

TEST_F(CoreBlockLoad, NativeMethodsCarryTheirRecordsAndTheOthersNone)
{
    PoolObject* pool = loadCore();
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->methodCount(), kMethodCount);
    uint32_t natives = 0;
    for (uint32_t i = 0; i < kMethodCount; ++i) {
        MethodInfo* m = pool->methodAt(i);
        ASSERT_NE(m, nullptr) << i;
        const NativeMethodEntry* record = index->methods()[i];
        if (record) {
            // Bound to its record's thunk; every other method with code is compiled ahead.
            ++natives;
            EXPECT_FALSE(m->isCompiledAhead()) << i;
            EXPECT_EQ(m->nativeThunk(), reinterpret_cast<void*>(record->thunk)) << i;
        } else if (m->hasNativeInfo()) {
            EXPECT_TRUE(m->isCompiledAhead()) << i;
        }
    }
    EXPECT_EQ(natives, kNativeMethodRecords);
}

TEST_F(CoreBlockLoad, TheMachineAgreesWithTheGeneratedLayoutOfEveryClass)
{
    PoolObject* pool = loadCore();
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(facts::kClassCount, kClassCount - 2) << "every class but the two data interfaces";
    for (const std::string& fault : layoutcheck::compare(facts::kClasses, facts::kClassCount, pool))
        ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace tolvane::aot::builtin
