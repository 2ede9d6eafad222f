// Watches and accessor properties: entries shared by a watch and an accessor,
// setter checks, native accessors published on prototypes, and "arguments".
#include "ClassicTest.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/WatchEntry.h"

#include <vector>

namespace {

// Supplies the stub functions that the watch and accessor tests install. Those tests look at what
// an entry stores, not at what the stubs do when they run.
class AccessorsTest : public ClassicTest {
protected:
    // Makes one function per call. The tests tell getters, setters and callbacks apart by
    // comparing their atoms, so the body just returns undefined.
    ScriptObject* undefinedFunction() {
        return function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    }
};

TEST_F(AccessorsTest, AWatchAndAnAccessorShareOneEntry) {
    ScriptObject* obj = newObject();
    ScriptObject* first = undefinedFunction();
    ScriptObject* second = undefinedFunction();
    ASSERT_TRUE(obj->watch(name("x"), atomOf(first), ScriptAtom::undefined(), true));
    // This pointer is kept through the later watch and addProperty calls. Comparing addresses
    // shows that the entry was reused rather than replaced by an equal one.
    WatchEntry* entry = obj->findWatchEntry(name("x"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(obj->watch(name("x"), atomOf(second), str("data"), true));
    EXPECT_EQ(obj->findWatchEntry(name("x")), entry) << "the second watch reuses the entry";
    EXPECT_EQ(entry->callback.atom(), atomOf(second));

    ScriptObject* getter = undefinedFunction();
    ScriptObject* setter = undefinedFunction();
    ASSERT_TRUE(obj->addProperty(name("x"), atomOf(getter), atomOf(setter), 0));
    EXPECT_EQ(obj->findWatchEntry(name("x")), entry);
    EXPECT_EQ(entry->callback.atom(), atomOf(second)) << "the accessor keeps the callback";
    EXPECT_EQ(entry->getter.atom(), atomOf(getter));
    EXPECT_EQ(entry->setter.atom(), atomOf(setter));

    // A setter that is not a function fails and creates nothing.
    ScriptObject* other = newObject();
    // The getter is a valid function here, so the text given as setter is what makes the call
    // fail.
    EXPECT_FALSE(other->addProperty(name("y"), atomOf(getter), str("not a function"), 0));
    EXPECT_EQ(other->findVariable(name("y")), nullptr);
    EXPECT_EQ(other->findWatchEntry(name("y")), nullptr);
    EXPECT_FALSE(other->watch(name("z"), ScriptAtom::integer(3), ScriptAtom::undefined(), true));
    EXPECT_EQ(other->findWatchEntry(name("z")), nullptr);
}

// A native accessor's function: records which number it was called with.
std::vector<uintptr_t>* g_accessorCalls = nullptr;
// Reaches its vector through the global, which has to point at a live vector before an accessor
// runs. The test sets it first and clears it at the end, because the vector is local to that test.
void recordAccessor(NativeCallInfo* call) {
    g_accessorCalls->push_back(call->methodIndex);
    call->result = ScriptAtom::integer(static_cast<int32_t>(call->methodIndex));
}

TEST_F(AccessorsTest, NativeAccessorsOnAPrototypeAreNumberedInPairs) {
    std::vector<uintptr_t> calls;
    g_accessorCalls = &calls;
    ScriptObject* proto = newObject();
    ScriptObject* instance = newObject();
    ASSERT_TRUE(instance->setProto(atomOf(proto), 0));
    // Each name ends in a zero inside the literal, and the literal's own terminator follows the
    // last one. Numbering starts at 10, so alpha gets 10 and 11, beta 12 and 13, gamma 14 and 15.
    ASSERT_TRUE(instance->addPrototypePropertyByCString("alpha\0beta\0gamma\0", recordAccessor, 10));
    // The base 40 makes a second installation visible: the loop below still expects 10 and 11 for
    // alpha.
    EXPECT_FALSE(instance->addPrototypePropertyByCString("alpha\0", recordAccessor, 40)) << "installed once";

    const char* names[] = {"alpha", "beta", "gamma"};
    for (int i = 0; i < 3; ++i) {
        // The call was made on the instance, yet the entries are looked up on its prototype.
        WatchEntry* entry = proto->findWatchEntry(name(names[i]));
        ASSERT_NE(entry, nullptr) << names[i];
        ScriptObject* getter = player->atomToObject(entry->getter.atom());
        ScriptObject* setter = player->atomToObject(entry->setter.atom());
        ASSERT_NE(getter, nullptr);
        ASSERT_NE(setter, nullptr);
        EXPECT_EQ(getter->info()->nativeData, 10u + 2 * i) << names[i];
        EXPECT_EQ(setter->info()->nativeData, 11u + 2 * i) << names[i];
    }

    // An assignment on an instance runs the prototype's numbered setter.
    instance->setVariable(name("beta"), ScriptAtom::integer(5), 0);
    // Beta is the second name, so its setter is 11 + 2 = 13. A single entry also shows that getter
    // 12 did not run.
    EXPECT_EQ(calls, std::vector<uintptr_t>{13});
    EXPECT_EQ(instance->findVariable(name("beta")), nullptr) << "the setter took the value";
    g_accessorCalls = nullptr;
}

TEST_F(AccessorsTest, DefineArgumentsPropertyLeavesTheRecordWhenTheGetterCheckFails) {
    ScriptObject* obj = newObject();
    // The player's stored accessors are still undefined: addProperty fails
    // on them, after "arguments" was set.
    EXPECT_FALSE(obj->defineArgumentsProperty());
    ScriptVariable* record = obj->findVariable(name("arguments"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_value.atom(), ScriptAtom::undefined());
}

}  // namespace
