// The debugger's records of method bodies: made by the loader only while a
// debugger is attached, and only for methods whose body it records.
#include "AbcTraitsFixture.h"

#include "vm/core/Debugger.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/DebuggerMethodInfo.h"
#include "vm/objects/MethodInfo.h"

namespace tolvane {
namespace {

using abctest::Trait;
namespace MethodFlag = abctest::MethodFlag;

// Gives core->debugger a non-null value, which is what makes the loader create records. It
// declines to filter exceptions.
class NullDebugger final : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

class AbcDebuggerRecordTest : public AbcTraitsTest {
protected:
    void TearDown() override
    {
        // The debugger is a member of this fixture and is destroyed with it, so the core's pointer
        // is cleared before the base class tears down the rest.
        core->debugger = nullptr;
        AbcTraitsTest::TearDown();
    }
    NullDebugger debugger;
};

TEST_F(AbcDebuggerRecordTest, BodiesOfInterpretedMethodsGetRecordsWhileADebuggerIsAttached)
{
    TestBlock b;
    const uint32_t interpreted = b.method({});
    const uint32_t withoutBody = b.method({});
    // The body has five code bytes, which is the code size expected of the record.
    abctest::BodySpec body = makeBody(interpreted, {0x24, 0x01, 0x29, 0x47, 0x02});
    body.localCount = 3;
    body.initScopeDepth = 1;
    body.maxScopeDepth = 4;
    b.body(body);
    const std::vector<uint8_t> bytes = b.bytes();

    // Has to be set before the load, because the records are made while the bodies are read.
    core->debugger = &debugger;
    PoolObject* pool = mustLoad(bytes);
    ASSERT_EQ(pool->debuggerRecordCount(), pool->methodCount()) << "one entry per method";
    // The pool keeps its records and their names alive.
    Krgc::GCRoot root(gc, &pool, sizeof pool);
    // The record is fetched after this collection, so it must have survived through the rooted
    // pool alone.
    gc->collect();
    DebuggerMethodInfo* record = pool->debuggerRecord(interpreted);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->localCount(), 3);
    EXPECT_EQ(record->codeSize(), 5);
    EXPECT_EQ(record->scopeCount(), 3) << "max_scope_depth - init_scope_depth";
    // An unnamed register within the count reads as the string "undefined"; an index outside it
    // gives null, as the checks below show.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(text(record->registerName(i)), "undefined") << i;
    EXPECT_EQ(record->registerName(3), nullptr);
    EXPECT_EQ(record->registerName(-1), nullptr);
    // The method has an entry in the list, but without a body the entry stays null. An index past
    // the list gives null too, so a caller cannot tell the two apart by the result.
    EXPECT_EQ(pool->debuggerRecord(withoutBody), nullptr);
    EXPECT_EQ(pool->debuggerRecord(pool->methodCount()), nullptr);

    // The same block without a debugger has no record list (loaded outside
    // the test toplevel's error catching, which attaches a debugger of its
    // own).
    core->debugger = nullptr;
    PoolObject* plain = load(bytes);
    ASSERT_NE(plain, pool);
    EXPECT_EQ(plain->debuggerRecordCount(), 0u);
    EXPECT_EQ(plain->debuggerRecord(interpreted), nullptr);
}

// A method with compiled code still has its body read for the activation traits, but gets no
// debugger record from it.
TEST_F(AbcDebuggerRecordTest, CompiledMethodsWithActivationsGetNoRecordFromTheirBody)
{
    // A lambda without captures converts to a plain function pointer. The test needs its address
    // as the method's code and does not call it.
    static void (*const compiled)() = [] {};
    TestBlock b;
    abctest::MethodSpec spec;
    spec.flags = MethodFlag::NeedActivation;
    const uint32_t method = b.method(spec);
    abctest::BodySpec body = makeBody(method, {});
    body.localCount = 2;
    body.traits = {Trait::slot(b.qname("", "local"), 0, 0)};
    b.body(body);
    // The tables are indexed by method, and this block's single method has index 0.
    AotMethodCode code[1] = {compiled};
    Traits* activations[1] = {};
    AotAbcInfo info{};
    info.methodCode = code;
    info.methodCount = 1;
    info.activationTraits = activations;
    NativeInitializer natives;
    natives.core = core;
    natives.compiledInfo = &info;
    natives.compiledMethods = code;
    natives.compiledMethodCount = 1;
    core->debugger = &debugger;
    PoolObject* pool = mustLoad(b.bytes(), &natives);
    EXPECT_TRUE(pool->methodAt(method)->activationTraits());
    // The list is still sized by the method count, so a non-zero count does not mean that a record
    // exists.
    EXPECT_EQ(pool->debuggerRecordCount(), 1u);
    EXPECT_EQ(pool->debuggerRecord(method), nullptr);
}

TEST_F(AbcDebuggerRecordTest, RegisterNamesAreCountedAndBoundedAlsoInLargeRecords)
{
    // Enough locals that the record is a large object.
    constexpr int32_t kLocals = 5000;
    // The arguments after the core are the local count, the code size and the scope count. A code
    // size of -1 is stored as given, unlike a negative local count, which becomes 0.
    DebuggerMethodInfo* record = DebuggerMethodInfo::create(core, kLocals, -1, 2);
    Krgc::GCRoot root(gc, &record, sizeof record);
    EXPECT_EQ(record->codeSize(), -1);
    String* name = core->internLatin1("counter");
    // Valid indices run from 0 to 4999. Both ends are set, and the first index beyond each end
    // must be refused with false.
    EXPECT_TRUE(record->setRegisterName(kLocals - 1, name));
    EXPECT_TRUE(record->setRegisterName(0, name));
    EXPECT_FALSE(record->setRegisterName(kLocals, name));
    EXPECT_FALSE(record->setRegisterName(-1, name));
    // Collecting between the writes and the reads shows that the names in the first and last slots
    // of a large record stay intact.
    gc->collect();
    EXPECT_EQ(record->registerName(kLocals - 1), name);
    EXPECT_EQ(record->registerName(0), name);
    EXPECT_EQ(text(record->registerName(1)), "undefined");
    // A negative count makes an empty record.
    DebuggerMethodInfo* empty = DebuggerMethodInfo::create(core, -3, 0, 0);
    EXPECT_EQ(empty->localCount(), 0);
    EXPECT_EQ(empty->registerName(0), nullptr);
}

}  // namespace
}  // namespace tolvane
