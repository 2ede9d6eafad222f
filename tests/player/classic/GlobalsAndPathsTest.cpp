// The globals, native classes and instances, target paths, assignment by
// path and display properties by index, used together as the player uses
// them.
#include "ClassicTest.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/VariableIterator.h"
#include "player/classic/model/WatchEntry.h"
#include "vm/gc/SystemAlloc.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// A class handler whose native data is its class name.
void constructInstance(NativeCallInfo* call) {
    ScriptObject* made = call->player->newScriptObject(0);
    // Here methodIndex is not a number but the address of the class name, cast to an integer when
    // the class was made. The string must live as long as the class can be constructed, which the
    // literals used below do.
    call->player->setObjectClassByCString(made, reinterpret_cast<const char*>(call->methodIndex), false);
    call->result = TestClassicPlayer::objectAtom(made);
}

class GlobalsAndPathsTest : public ClassicTest {
protected:
    void SetUp() override {
        ClassicTest::SetUp();
        player->current = context.opaque();
        player->createGlobalObjects();
        // Fetched after createGlobalObjects, since the tests read and extend the globals through
        // this pointer.
        global = player->getGlobalObject(false);
    }
    // The object a path reaches, printed by atomToNewCString.
    std::string printed(ScriptAtom value) {
        char* text = player->atomToNewCString(value);
        // The text belongs to the caller, so it is copied into a std::string before it is freed.
        std::string out = text;
        Krgc::systemFree(text);
        return out;
    }
    FakeSecurityContext context;
    ScriptObject* global = nullptr;
};

TEST_F(GlobalsAndPathsTest, TheGlobalObject) {
    ASSERT_NE(global, nullptr);
    int enumerable = 0;
    VariableIterator it(global, false);
    while (ScriptVariable* record = it.next()) {
        // Counts the records that lack the hidden flag; a single one would show up when a script
        // enumerates the globals.
        enumerable += record->hasFlag(ScriptVariable::kHidden) ? 0 : 1;
    }
    EXPECT_EQ(enumerable, 0) << "nothing of the globals enumerates";
    EXPECT_TRUE(std::isnan(player->atomToNumber(get(global, "NaN"), true)));
    EXPECT_TRUE(std::isinf(player->atomToNumber(get(global, "Infinity"), true)));
    ScriptObject* objectClass = player->atomToObject(get(global, "Object"));
    ScriptObject* functionClass = player->atomToObject(get(global, "Function"));
    ASSERT_NE(objectClass, nullptr);
    ASSERT_NE(functionClass, nullptr);
    // Function's own prototype is the common link: Object and Function are both functions, so
    // Function links to the very prototype it carries.
    ScriptObject* functionProto = player->atomToObject(get(functionClass, "prototype"));
    EXPECT_EQ(objectClass->protoLink(), functionProto) << "Object is an instance of Function";
    EXPECT_EQ(functionClass->protoLink(), functionProto) << "so is Function";
}

TEST_F(GlobalsAndPathsTest, ClassesInstancesAccessorsAndPathsTogether) {
    // A native class "Point" with numbered accessors on its prototype.
    RCScriptAtom pointClass;
    ScriptObject* classObject = nullptr;
    ScriptObject* prototype = nullptr;
    // No handler is given, so this class has nothing to run on construction. The test needs only
    // its prototype and attaches p to it by class name.
    ASSERT_TRUE(player->newNativeClass(&pointClass, nullptr, 0, &classObject, &prototype));
    EXPECT_EQ(get(prototype, "constructor"), atomOf(classObject));
    EXPECT_EQ(get(classObject, "prototype"), atomOf(prototype));
    set(global, "Point", pointClass.atom());

    ScriptObject* p = newObject();
    // The class is found by its name among the globals, so "Point" has to be stored there first.
    // An unknown name changes nothing, as q shows below.
    player->setObjectClassByCString(p, "Point", false);
    EXPECT_EQ(p->protoLink(), prototype);
    // The accessor is a lambda without captures, so it can reach only static storage. Static data
    // survives between runs in one process, hence the clear().
    static std::vector<uintptr_t> accessed;
    accessed.clear();
    // Several names are packed into one literal with a zero after each, and the literal's own
    // final zero leaves an empty name that ends the list. Numbering starts at the last argument,
    // 0, and gives the setter of "x" the number 1. The call is made on p, but the accessors land
    // on its prototype.
    ASSERT_TRUE(p->addPrototypePropertyByCString("x\0y\0", [](NativeCallInfo* call) {
        accessed.push_back(call->methodIndex);
    }, 0));
    EXPECT_NE(prototype->findWatchEntry(name("y")), nullptr);
    // An unknown class leaves an object as it is.
    ScriptObject* q = newObject();
    player->setObjectClassByCString(q, "NoSuchClass", false);
    EXPECT_EQ(q->protoLink(), nullptr);

    // Nested variables set by path in slash and dot forms on a timeline.
    TestTimeline* root = player->newTimeline("_level0");
    player->root = root;
    ScriptObject* a = newObject();
    ScriptObject* b = newObject();
    set(root->scriptObject, "a", atomOf(a));
    set(a, "b", atomOf(b));
    set(b, "point", atomOf(p));
    // Everything before the last separator is walked as objects and the rest names the variable:
    // "a.b.c" sets c on b. In the slash form the colon marks that split, so "/a/b:d" sets d on the
    // same object.
    player->setVariableByPath(root->opaque(), "a.b.c", str("dotted"));
    player->setVariableByPath(root->opaque(), "/a/b:d", ScriptAtom::integer(42));
    EXPECT_EQ(printed(get(b, "c")), "dotted");
    EXPECT_EQ(printed(get(b, "d")), "42");
    EXPECT_EQ(player->resolvePath(root->scriptObject, "a.b", 0, nullptr), b);
    EXPECT_EQ(player->resolvePath(root->scriptObject, "a/b", 0, nullptr), b);
    EXPECT_EQ(player->resolvePath(root->scriptObject, "a.b.point", 0, nullptr), p);
    // A path with a missing step gives null and does not stop at the last object found.
    EXPECT_EQ(player->resolvePath(root->scriptObject, "a.nothing", 0, nullptr), nullptr);
    ScriptVariable* found = b->findVariable(name("d"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_value.atom(), ScriptAtom::integer(42));

    // Setting "x" on the instance runs the prototype's setter numbered 1.
    p->setVariable(name("x"), ScriptAtom::integer(3), 0);
    // One entry means the setter ran once and no getter ran, although p has no "x" of its own.
    EXPECT_EQ(accessed, std::vector<uintptr_t>{1});
}

TEST_F(GlobalsAndPathsTest, DisplayPropertiesByIndexOutsideTheTableAreIgnored) {
    TestTimeline* clip = player->newTimeline("_level0.clip");
    clip->node = player->newNode(6, "clip");
    // The values -1 and 22 lie beyond the two ends, while 11, 14 and 15 lie between them and are
    // ignored as well, so a range check alone would not pass.
    for (const int index : {-1, 22, 11, 14, 15}) {
        player->setPropertyByIndex(clip->opaque(), index, ScriptAtom::integer(5));
    }
    // Index 0 accepts the 7 set below, so here it is the NaN that is dropped and not the index.
    player->setPropertyByIndex(clip->opaque(), 0, num(std::nan("")));
    EXPECT_TRUE(player->numericSets.empty());
    EXPECT_TRUE(player->nameSets.empty());
    EXPECT_TRUE(player->focusRectSets.empty());
    EXPECT_TRUE(player->qualitySets.empty());
    player->setPropertyByIndex(clip->opaque(), 0, ScriptAtom::integer(7));
    ASSERT_EQ(player->numericSets.size(), 1u);
    EXPECT_EQ(player->numericSets[0].number, 7);
}

TEST_F(GlobalsAndPathsTest, CapabilitiesNetConnectionAndSystem) {
    ScriptObject* system = player->atomToObject(get(global, "System"));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->nameAtom(), name("System")) << "object globals carry their names";
    EXPECT_EQ(global->registrationWord(), -2);
    ScriptObject* capabilities = player->atomToObject(get(system, "capabilities"));
    ASSERT_NE(capabilities, nullptr);
    struct Case {
        const char* name;
        std::string text;
    };
    // The values are compared as text, so numbers, booleans and strings share one table: the
    // number 800 reads "800" and a false reads "false".
    const Case cases[] = {
        {"screenResolutionX", "800"}, {"screenResolutionY", "600"}, {"screenDPI", "72"},
        {"screenColor", "color"},     {"pixelAspectRatio", "1"},    {"hasTLS", "false"},
        {"hasAudio", "true"},         {"hasMP3", "true"},
    };
    for (const Case& c : cases) {
        ScriptVariable* record = capabilities->findVariable(name(c.name));
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(text(record->m_value.atom()), c.text) << c.name;
        EXPECT_EQ(record->getFlags() & 3, 3) << c.name;
    }
    EXPECT_EQ(capabilities->findVariable(name("Query")), nullptr) << "the query native is gone";
    // All the values above come from one query. They are stored as plain records, so reading them
    // does not ask the player again.
    EXPECT_EQ(player->capabilityQueries, 1);

    ScriptObject* connection = player->atomToObject(get(global, "NetConnection"));
    ASSERT_NE(connection, nullptr);
    ScriptObject* connectionProto = player->atomToObject(get(connection, "prototype"));
    ASSERT_NE(connectionProto, nullptr);
    EXPECT_EQ(get(connectionProto, "constructor"), atomOf(connection));
    std::vector<int32_t> indexes;
    for (const auto& made : player->nativesMade) {
        if (made.table == 2100) {
            indexes.push_back(made.index);
        }
    }
    // The natives are listed in the order they were made, so this checks for a gap, a repeat and a
    // wrong order in one comparison.
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    for (const auto& made : player->nativesMade) {
        if (made.table == 2100 && made.index == 0) {
            EXPECT_EQ(get(connectionProto, "connect"), atomOf(made.function)) << "index 0 is connect";
        }
    }

    EXPECT_NE(system->findWatchEntry(name("privateBytes")), nullptr) << "an accessor on System";
}

TEST_F(GlobalsAndPathsTest, ArraysAndWrappedPrimitivesTakeTheirClasses) {
    struct Class {
        const char* name;
        ScriptObject* prototype;
    };
    std::vector<Class> classes;
    for (const char* className : {"Array", "Number", "String", "Boolean"}) {
        RCScriptAtom made;
        ScriptObject* f = nullptr;
        ScriptObject* p = nullptr;
        // The class constructs an instance of itself, as the built-ins do.
        ASSERT_TRUE(player->newNativeClass(&made, constructInstance, reinterpret_cast<uintptr_t>(className), &f, &p));
        set(global, className, made.atom());
        // The order of this list is relied on below, where Array is read at position 0 and the
        // three primitive classes follow it.
        classes.push_back({className, p});
    }
    ScriptObject* array = player->keep(player->newArrayObject(4));
    EXPECT_EQ(array->kind(), ScriptObject::kKindArray);
    // The 4 passed to newArrayObject does not become the length; the array starts empty.
    EXPECT_EQ(array->getLength(), 0);
    EXPECT_EQ(array->protoLink(), classes[0].prototype);

    const ScriptAtom values[] = {ScriptAtom::integer(4), str("s"), ScriptAtom::boolean(true)};
    // Each value belongs to the class one place further on, as Array comes first: 4 takes Number's
    // prototype, "s" String's and true Boolean's.
    for (int i = 0; i < 3; ++i) {
        ScriptAtom out;
        ASSERT_TRUE(player->toObjectAtom(values[i], &out)) << classes[i + 1].name;
        ASSERT_EQ(out.typeCode(), ScriptAtom::kTypeObject);
        EXPECT_EQ(out.objectValue()->protoLink(), classes[i + 1].prototype) << classes[i + 1].name;
    }
}

}  // namespace
