// The lookup arrays built from generated native tables, and the search of
// the application descriptors by digest.
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/compiled/NativeInitializer.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The tests build small tables by hand and check three lookups: native methods and classes by
// index, application descriptors by digest, and compiled methods by index. The two empty handlers
// only supply distinct function addresses to compare. A lookup that finds nothing must answer
// null.
void handlerA() {}
void handlerB() {}

TEST(NativeTablesTest, RecordsLandAtTheirIndexAndTheEndRecordIsNotStored)
{
    // Method ids 1 and 4 leave gaps on purpose. The last record only marks the end through its id.
    const NativeMethodEntry methods[] = {
        {handlerA, 0, nullptr, 1},
        {handlerB, 0, nullptr, 4},
        {nullptr, 0, nullptr, NativeMethodEntry::kEndMethodId},
    };
    const NativeClassEntry classes[] = {
        {nullptr, 2, 64, 48, 32, 24, NativeClassEntry::kOwnConstruct},
        {nullptr, NativeClassEntry::kEndClassIndex, 0, 0, 0, 0, 0},
    };
    // The sizes 5 and 3 admit method ids 0 to 4 and class indices 0 to 2, so the records at 4 and
    // 2 sit in the last slots.
    NativeTableIndex index(methods, 5, classes, 3);
    NativeInitializer init;
    index.fill(init);
    EXPECT_EQ(init.methodCount, 5u);
    EXPECT_EQ(init.classCount, 3u);
    EXPECT_TRUE(init.hasNativeTables());
    EXPECT_EQ(init.nativeMethod(1), &methods[0]);
    EXPECT_EQ(init.nativeMethod(4), &methods[1]);
    // 0, 2 and 3 are gaps inside the array, while 5 and 100 lie past its end.
    for (uint32_t empty : {0u, 2u, 3u, 5u, 100u})
        EXPECT_EQ(init.nativeMethod(empty), nullptr) << empty;
    EXPECT_EQ(init.nativeClass(2), &classes[0]);
    EXPECT_TRUE(init.nativeClass(2)->constructsOwnInstances());
    EXPECT_EQ(init.nativeClass(0), nullptr);
    EXPECT_EQ(init.nativeClass(3), nullptr);

    NativeInitializer none;
    EXPECT_FALSE(none.hasNativeTables());
    EXPECT_EQ(none.compiledMethod(0), nullptr);
}

TEST(NativeTablesTest, ApplicationDescriptorsAreFoundByDigest)
{
    AotAbcInfo first{};
    AotAbcInfo second{};
    for (size_t i = 0; i < AotAbcInfo::kDigestBytes; ++i) {
        first.digest[i] = static_cast<uint8_t>(i);
        second.digest[i] = static_cast<uint8_t>(i);
    }
    // The digests now differ in one bit of the last byte, so a search that compared only a prefix
    // would answer first for both.
    second.digest[AotAbcInfo::kDigestBytes - 1] ^= 0x80;
    const AotAbcInfo* table[] = {&first, &second};
    ApplicationDescriptors::install(table, 2);
    EXPECT_EQ(ApplicationDescriptors::findByDigest(first.digest), &first);
    EXPECT_EQ(ApplicationDescriptors::findByDigest(second.digest), &second);
    uint8_t other[AotAbcInfo::kDigestBytes] = {};
    EXPECT_EQ(ApplicationDescriptors::findByDigest(other), nullptr);
    // The installed table is shared static state and points at locals of this test, so it is
    // emptied before they go out of scope.
    ApplicationDescriptors::install(nullptr, 0);
    EXPECT_EQ(ApplicationDescriptors::findByDigest(first.digest), nullptr);
    EXPECT_EQ(ApplicationDescriptors::count(), 0u);
}

TEST(NativeTablesTest, CompiledMethodsByIndex)
{
    const AotMethodCode code[] = {nullptr, handlerA};
    AotAbcInfo info{};
    info.methodCode = code;
    info.methodCount = 2;
    EXPECT_EQ(info.compiledMethod(0), nullptr);
    EXPECT_EQ(info.compiledMethod(1), &handlerA);
    EXPECT_EQ(info.compiledMethod(2), nullptr);
}

}  // namespace
}  // namespace tolvane
