// The classic native table and the calls through it: all 68 class ids in
// their order and the handler of each (the idle rows listed with the issue
// that builds their handler), "ASnative" and "ASconstructor" with their
// argument rules, the prototype of a constructor, a construction answering
// its receiver, the forwarded rows above the core player, and the argument
// count cut to the stack.
#include "media/streams/NetStream.h"
#include "player/classic/natives/ClassicArrayNatives.h"
#include "player/core/ClassicNativeTable.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/core/classic/ClassicCoreNatives.h"
#include "player/core/classic/ClassicInterval.h"
#include "player/core/classic/ClassicKeyNative.h"
#include "player/core/classic/ClassicSelectionNative.h"
#include "player/core/classic/ClassicSmallNatives.h"
#include "player/core/classic/ClassicSystemNatives.h"
#include "tests/player/core/ClassicNativesMovie.h"

#include <map>
#include <set>

namespace classic_native_table_test {

// The class ids in the table's order.
constexpr uint32_t kClassIds[] = {
    1,    2,    3,    4,    5,    9,    11,   12,   13,   14,   15,   100,  101,  102,  103,  104,  105,
    106,  107,  110,  112,  113,  200,  250,  251,  252,  253,  300,  301,  400,  500,  600,  666,  667,
    700,  800,  900,  901,  1021, 1066, 1067, 1100, 1101, 1102, 1103, 1107, 1105, 1106, 1108, 1109, 1110,
    1111, 1112, 1999, 2100, 2101, 2102, 2104, 2106, 2107, 2108, 2150, 2151, 2198, 2200, 2204, 2205, 2401,
};

// The rows that stay idle until their handler's issue replaces them.
const std::map<uint32_t, const char*> kIdleRows = {
    {12, "not filed: sandbox settings"},
    {2108, "not filed: NetGroup"},
};
// The rows forwarded to the classes above the core player.
const std::set<uint32_t> kForwardedRows = {1100, 1101, 1102, 1103, 1107, 1108, 1109, 1110, 1111, 1112};

class ClassicNativeTableTest : public ClassicNativesMovieTest {};

TEST_F(ClassicNativeTableTest, AllClassIdsResolveInTheTablesOrder)
{
    const auto table = classicNativeTable();
    ASSERT_EQ(table.size(), std::size(kClassIds));
    std::set<uint32_t> seen;
    for (size_t k = 0; k < table.size(); ++k) {
        const ClassicNativeEntry& entry = table[k];
        SCOPED_TRACE(entry.classId);
        EXPECT_EQ(entry.classId, kClassIds[k]);
        EXPECT_TRUE(seen.insert(entry.classId).second) << "ids are unique";
        ASSERT_NE(entry.handler, nullptr);
        const bool idle = entry.handler == idleClassicNative;
        EXPECT_EQ(idle, kIdleRows.count(entry.classId) == 1)
            << (idle ? "an idle row without an owner" : "a built row listed as idle");
        if (kForwardedRows.count(entry.classId)) {
            EXPECT_NE(entry.handler, idleClassicNative);
        }

        // The function object of every id: its handler and method index.
        const ScriptAtom fn = asNative(static_cast<int32_t>(entry.classId), 7);
        ASSERT_TRUE(fn.isObject());
        EXPECT_EQ(fn.objectValue()->info()->nativeFunction, entry.handler);
        EXPECT_EQ(fn.objectValue()->info()->nativeData, 7u);
        EXPECT_EQ(fn.objectValue()->getProto(), get(get(global, "Function").objectValue(), "prototype").objectValue())
            << "an instance of Function";
        EXPECT_EQ(get(fn.objectValue(), "prototype"), ScriptAtom::undefined()) << "ASnative gives no prototype";
    }
    // The rows built here and before reach their own handlers.
    const std::map<uint32_t, ClassicNativeHandler> kBuilt = {
        {101, objectNative}, {200, mathNative}, {100, globalFunctionsNative}, {252, ClassicArrayNatives::dispatch},
        {2107, emptyClassicNative}, {250, classicIntervalNative}, {800, keyNative},
        {13, imeNative},            {15, urlResolveNative},       {1021, showRedrawRegionsNative},
        {1066, setClipboardNative}, {600, selectionNative}, {700, colorNative}, {1105, colorTransformNative},
        {1106, transformNative}, {2, constructorCallNative}, {5, mouseNative}, {9, updateAfterEventNative},
        {102, stringCaseNative}, {107, booleanNative}, {1999, viewStateNative}, {2198, sandboxQueryNative},
        {2401, assetCacheNative}, {2101, NetStream::nativeDispatch},
        {2204, coreClassicFileReferenceNative}, {2205, coreClassicFileReferenceListNative}};
    for (const auto& [id, handler] : kBuilt) {
        for (const ClassicNativeEntry& entry : table) {
            if (entry.classId == id) {
                EXPECT_EQ(entry.handler, handler) << id;
            }
        }
    }
}

TEST_F(ClassicNativeTableTest, ASnativeTakesExactlyTwoNumbers)
{
    struct Case {
        const char* what;
        std::vector<ScriptAtom> args;
        bool made;
        uint32_t classId;
        uintptr_t index;
    };
    const Case cases[] = {
        {"one argument", {i(101)}, false, 0, 0},
        {"three arguments", {i(101), i(3), i(4)}, false, 0, 0},
        {"none", {}, false, 0, 0},
        {"negative index gives 0", {i(101), i(-3)}, true, 101, 0},
        {"negative class gives class 0, which the table lacks", {i(-101), i(3)}, false, 0, 0},
        {"NaN index gives 0", {i(200), num(NAN)}, true, 200, 0},
        {"text numbers", {str("106"), str("2")}, true, 106, 2},
        {"a double is truncated", {num(200.9), num(11.7)}, true, 200, 11},
        {"class 99 is not in the table", {i(99), i(0)}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScriptAtom fn = asNative(c.args);
        ASSERT_EQ(fn.isObject(), c.made);
        if (!c.made) {
            EXPECT_TRUE(fn.isUndefined());
            continue;
        }
        EXPECT_EQ(fn.objectValue()->info()->nativeData, c.index);
        for (const ClassicNativeEntry& entry : classicNativeTable()) {
            if (entry.classId == c.classId) {
                EXPECT_EQ(fn.objectValue()->info()->nativeFunction, entry.handler);
            }
        }
    }
    // 2150 and 2151 share one handler, told apart by the method index.
    const ScriptAtom a = asNative(2150, 1);
    const ScriptAtom b = asNative(2151, 2);
    EXPECT_EQ(a.objectValue()->info()->nativeFunction, b.objectValue()->info()->nativeFunction);

    // An unknown class leaves the target as the caller set it.
    RCScriptAtom target;
    target = i(42);
    player->newNativeFunction(99, 0, true, &target);
    EXPECT_EQ(target.atom(), i(42));
}

TEST_F(ClassicNativeTableTest, ASconstructorGivesAPrototypeThatPointsBack)
{
    const ScriptAtom sound = asConstructor(500, 0);
    ASSERT_TRUE(sound.isObject());
    const ScriptAtom prototype = get(sound.objectValue(), "prototype");
    ASSERT_TRUE(prototype.isObject());
    EXPECT_EQ(get(prototype.objectValue(), "constructor"), sound);
    ScriptVariable* record = sound.objectValue()->findVariableByCString("prototype");
    EXPECT_EQ(record->getFlags() & 3, 3) << "hidden and permanent";
    EXPECT_EQ(prototype.objectValue()->getProto(), get(get(global, "Object").objectValue(), "prototype").objectValue())
        << "the prototype is an Object";
}

TEST_F(ClassicNativeTableTest, AConstructionAnswersItsReceiverWhateverTheHandlerStored)
{
    // Math.abs stores a result on every call; as a construction the value is
    // the new receiver.
    const ScriptAtom abs = asNative(200, 0);
    EXPECT_EQ(number(call(abs, nullptr, {i(-4)})), 4);
    ScriptObject* receiver = newObject();
    EXPECT_EQ(call(abs, receiver, {i(-4)}, true), ScriptAtom::object(receiver));
    // The Number constructor as "new" keeps the value in the new object.
    const ScriptAtom numberClass = asConstructor(106, 2);
    const ScriptAtom made = construct(numberClass, {num(2.5)});
    ASSERT_TRUE(made.isObject());
    EXPECT_EQ(made.objectValue()->kind(), 4);
}

TEST_F(ClassicNativeTableTest, ForwardedRowsCallWhatIsInstalledAndIdleWithout)
{
    // The classes above the core may be linked into this program: they are
    // set aside while the test installs its own answers.
    const ClassicNativeAnswers* linked = ClassicNativeAnswers::installed();
    ClassicNativeAnswers::installed() = nullptr;
    static std::vector<uint32_t> asked;
    static const ClassicNativeAnswers answers{[](uint32_t classId) -> ClassicNativeHandler {
        asked.push_back(classId);
        if (classId != 1109)
            return nullptr;
        return [](NativeCallInfo* c) { c->result = ScriptAtom::integer(1109); };
    }};
    const ScriptAtom convolution = asNative(1109, 0);
    const ScriptAtom bitmap = asNative(1100, 0);
    EXPECT_TRUE(call(convolution, nullptr, {}).isUndefined()) << "nothing installed: as an unknown index";
    ClassicNativeAnswers::installed() = &answers;
    EXPECT_EQ(call(convolution, nullptr, {}), i(1109));
    EXPECT_TRUE(call(bitmap, nullptr, {}).isUndefined()) << "a class the installer does not serve";
    ClassicNativeAnswers::installed() = linked;
    EXPECT_EQ(asked, (std::vector<uint32_t>{1109, 1100}));
}

TEST_F(ClassicNativeTableTest, TheArgumentCountIsCutToTheStack)
{
    uint32_t seenCount = 99;
    ScriptObject* counter = function([&](NativeCallInfo& c) {
        seenCount = c.argc;
        return ScriptAtom::undefined();
    });
    const int32_t before = player->argumentStack().m_iCount;
    player->pushArgument(i(1));
    player->callFunction(nullptr, player->emptyName(), counter, before + 5, false);
    player->popResult();
    EXPECT_EQ(seenCount, static_cast<uint32_t>(before + 1));
    EXPECT_EQ(player->argumentStack().m_iCount, 0);
}

}  // namespace classic_native_table_test
