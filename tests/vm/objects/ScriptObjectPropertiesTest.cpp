// The base property operations of script objects: dynamic properties by
// name, multiname and index, the prototype chain, enumeration, growth of the
// table, conversion to a primitive, calls and construction.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/Toplevel.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/tables/AtomHashtable.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tolvane {
namespace {

// Loads a small content block holding a dynamic class, Dyn, and a sealed one, Sealed, and checks
// how their instances store, find, delete and enumerate properties. The tests act through the
// object's own operations and, where the stored form or the capacity matters, look straight into
// its AtomHashtable. Expected script errors are caught with catchError and compared by class, id
// or message. The later ConversionTest fixture builds on this setup by placing two scripted
// functions on Object's prototype, where instances of Dyn find them through their delegates.
class ScriptObjectPropertiesTest : public ToplevelTest {
protected:
    // The base setup comes first because loading content and creating classes work on the
    // environment it prepares. The class indexes are collected while the block is built and only
    // turned into classes once the pool is loaded.
    void SetUp() override
    {
        ToplevelTest::SetUp();
        ContentBlock block;
        dynamicIndex = block.addClass("Dyn", "Object", true);
        sealedIndex = block.addClass("Sealed");
        pool = loadContent(block.bytes());
        dynClass = newClass(pool, dynamicIndex);
        sealedClass = newClass(pool, sealedIndex);
    }

    // A new instance comes back from each call, so a test that needs the same object twice has to
    // keep the pointer.
    ScriptObject* dyn() { return newInstance(dynClass); }
    ScriptObject* sealed() { return newInstance(sealedClass); }
    // The keys of an object's own enumeration, in order.
    std::vector<std::string> keys(ScriptObject* object)
    {
        // Index 0 both starts the walk and ends it, so each returned index is fed back in until 0
        // comes out. Keys carrying the don't-enumerate mark are left out.
        std::vector<std::string> out;
        for (int32_t i = object->nextNameIndex(0); i; i = object->nextNameIndex(i))
            out.push_back(textOf(object->nextName(i)));
        return out;
    }

    PoolObject* pool = nullptr;
    uint32_t dynamicIndex = 0;
    uint32_t sealedIndex = 0;
    ClassClosure* dynClass = nullptr;
    ClassClosure* sealedClass = nullptr;
};

// A decimal name and the matching integer must reach the same slot whichever of them was used to
// store. The boundary is 2^28 = 268435456: one less is still an index, the number itself is kept
// as a string.
TEST_F(ScriptObjectPropertiesTest, DecimalNamesBelow2To28AreIndexes)
{
    ScriptObject* object = dyn();
    // Stored by string and read by number here, then the other way round with 7, so the conversion
    // is checked on the write path and on the read path.
    object->setAtomProperty(key("5"), key("five"));
    EXPECT_EQ(textOf(object->getUintProperty(5)), "five");
    EXPECT_TRUE(object->hasUintProperty(5));
    object->setUintProperty(7, key("seven"));
    EXPECT_EQ(textOf(object->getAtomProperty(key("7"))), "seven");

    // Names that are not canonical below 2^28 stay strings.
    object->setAtomProperty(key("05"), key("oh-five"));
    // This is the first number too large to be an integer key, so the uint operation has to fall
    // back to its decimal string. The read by the string "268435456" below finds the same entry.
    object->setUintProperty(uint32_t{1} << 28, key("big"));
    EXPECT_EQ(textOf(object->getUintProperty(5)), "five");
    EXPECT_EQ(textOf(object->getAtomProperty(key("268435456"))), "big");
    EXPECT_EQ(textOf(object->getAtomProperty(key("05"))), "oh-five");
    // 268435455 is the largest index. Nothing was stored there, so its neighbour 268435456 must
    // not answer for it.
    EXPECT_EQ(object->getUintProperty(268435455), kUndefinedAtom);
    // The table's contains takes the atom as it is, without turning "5" into 5, which is why it
    // can show the form a key was stored in.
    const AtomHashtable* table = object->dynamicTable();
    EXPECT_TRUE(table->contains(integerToAtom(5)));
    EXPECT_TRUE(table->contains(key("268435456")));
    EXPECT_TRUE(table->contains(key("05")));
    EXPECT_FALSE(table->contains(key("5"))) << "\"5\" is stored as the integer 5";

    // Deletes convert names as stores do: the string "5" removes the integer key, and the number
    // 2^28 removes the string key.
    EXPECT_TRUE(object->deleteAtomProperty(key("5")));
    EXPECT_FALSE(object->hasUintProperty(5));
    EXPECT_TRUE(object->deleteUintProperty(uint32_t{1} << 28));
    EXPECT_FALSE(object->hasAtomProperty(key("268435456")));
}

TEST_F(ScriptObjectPropertiesTest, OverwriteKeepsTheDontEnumerateMark)
{
    ScriptObject* object = dyn();
    object->setAtomProperty(key("hidden"), integerToAtom(1));
    object->setAtomProperty(key("shown"), integerToAtom(2));
    object->setAtomPropertyIsEnumerable(key("hidden"), false);
    // The second store replaces the value only. If it wrote the key afresh without its mark,
    // "hidden" would turn up in the enumeration below.
    object->setAtomProperty(key("hidden"), integerToAtom(3));
    EXPECT_FALSE(object->getAtomPropertyIsEnumerable(key("hidden")));
    EXPECT_TRUE(object->hasAtomProperty(key("hidden")));
    EXPECT_EQ(object->getAtomProperty(key("hidden")), integerToAtom(3));
    EXPECT_EQ(keys(object), std::vector<std::string>{"shown"});
    object->setAtomPropertyIsEnumerable(key("hidden"), true);
    EXPECT_TRUE(object->getAtomPropertyIsEnumerable(key("hidden")));
    // Marking a key that does not exist must not create it, and on a dynamic object it raises
    // nothing.
    object->setAtomPropertyIsEnumerable(key("absent"), false);
    EXPECT_FALSE(object->hasAtomProperty(key("absent")));
}

// The delete result tells the two kinds of object apart: an absent key gives true on a dynamic
// object and false on a sealed one.
TEST_F(ScriptObjectPropertiesTest, DeletesAndTestsNeverRaise)
{
    ScriptObject* open = dyn();
    ScriptObject* closed = sealed();
    EXPECT_TRUE(open->deleteAtomProperty(key("absent")));
    EXPECT_FALSE(closed->deleteAtomProperty(key("absent")));
    EXPECT_TRUE(open->deleteUintProperty(3));
    EXPECT_FALSE(closed->deleteUintProperty(3));
    EXPECT_FALSE(closed->hasAtomProperty(key("x")));
    EXPECT_FALSE(closed->getAtomPropertyIsEnumerable(key("x")));
    const Multiname name = publicName("x");
    EXPECT_FALSE(closed->hasMultinameProperty(&name));
    EXPECT_FALSE(closed->deleteMultinameProperty(&name));
    EXPECT_EQ(closed->nextNameIndex(0), 0);
    // Index 1 was never handed out by nextNameIndex here. A sealed object still answers it, with
    // the null string as the name and undefined as the value.
    EXPECT_EQ(closed->nextName(1), kNullStringAtom);
    EXPECT_EQ(closed->nextValue(1), kUndefinedAtom);
}

// Reading walks on to the prototype, while the has test looks at the object's own properties
// alone. That is why the same key gives 9 and then false.
TEST_F(ScriptObjectPropertiesTest, PrototypeChainIsReadButNotOwned)
{
    ScriptObject* object = dyn();
    ScriptObject* prototype = dynClass->prototypePtr();
    prototype->setAtomProperty(key("inherited"), integerToAtom(9));
    EXPECT_EQ(object->getAtomProperty(key("inherited")), integerToAtom(9));
    EXPECT_FALSE(object->hasAtomProperty(key("inherited")));
    EXPECT_EQ(object->getAtomProperty(key("nowhere")), kUndefinedAtom);
}

// Reads of many own keys (enough that probes collide and walk on), of
// integer keys by their decimal names (among them names read for the first
// time, whose integer spelling is not known yet), of keys carrying the
// don't-enumerate mark, of deleted keys, of keys only a delegate holds and of
// keys nobody holds, checked against the values they were stored with.
TEST_F(ScriptObjectPropertiesTest, ReadsFindEveryKeyOnEveryPathOfTheOwnTable)
{
    ScriptObject* prototype = dyn();
    // Creating the object directly from the class's ivtable lets the test choose the delegate,
    // instead of getting the class prototype as dyn() does.
    ScriptObject* object = ScriptObject::create(dynClass->ivtable(), prototype);
    prototype->setAtomProperty(key("inherited"), integerToAtom(-1));
    // The same name gets -5 here and 5 on the object, so a read that wrongly went to the delegate
    // first would show up as a negative value.
    prototype->setAtomProperty(key("k5"), integerToAtom(-5));
    constexpr int kNamed = 400;
    for (int i = 0; i < kNamed; ++i)
        object->setAtomProperty(key("k" + std::to_string(i)), integerToAtom(i));
    // The integer keys run from 0 to 99 * 7919 = 783981, all below 2^28. Key i * 7919 holds 1000 +
    // i, so 15838 = 2 * 7919 holds 1002.
    for (uint32_t i = 0; i < 100; ++i)
        object->setUintProperty(i * 7919, integerToAtom(static_cast<int32_t>(1000 + i)));
    // The marks are set on the table itself, so the keys must be given in their stored form: a
    // string atom for "k17" and an integer atom for 7919.
    object->dynamicTable()->setKeyEnumerable(key("k17"), false);
    object->dynamicTable()->setKeyEnumerable(integerToAtom(7919), false);
    // The delegate has no "k33", so once it is deleted the read runs through the whole chain and
    // ends in undefined.
    EXPECT_TRUE(object->deleteAtomProperty(key("k33")));

    const struct {
        std::string name;
        Atom expected;
    } cases[] = {
        {"k0", integerToAtom(0)},
        {"k5", integerToAtom(5)},  // shadows the delegate's
        {"k17", integerToAtom(17)},  // don't-enumerate
        {"k399", integerToAtom(399)},
        {"k33", kUndefinedAtom},  // deleted
        {"inherited", integerToAtom(-1)},
        {"nowhere", kUndefinedAtom},
        {"0", integerToAtom(1000)},
        {"7919", integerToAtom(1001)},  // don't-enumerate integer key
        {"15838", integerToAtom(1002)},
        {"783981", integerToAtom(1099)},
        {"015838", kUndefinedAtom},  // not canonical: a name of its own
        {"7920", kUndefinedAtom},
    };
    // Twice: the first read of a decimal name learns whether it spells an
    // integer key, the second takes the path that knows it.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases)
            EXPECT_EQ(object->getAtomProperty(key(c.name)), c.expected) << c.name << " pass " << pass;
        for (int i = 0; i < kNamed; ++i) {
            const Atom expected = i == 33 ? kUndefinedAtom : integerToAtom(i);
            ASSERT_EQ(object->getAtomProperty(key("k" + std::to_string(i))), expected) << i;
        }
        // These reads pass integer atoms, so they skip the step from decimal name to integer that
        // the cases above go through.
        for (uint32_t i = 0; i < 100; ++i) {
            ASSERT_EQ(object->getAtomProperty(integerToAtom(static_cast<int32_t>(i * 7919))),
                      integerToAtom(static_cast<int32_t>(1000 + i)))
                << i;
        }
    }
    // The reads above left the table's place in the VTable, so a fresh
    // object's first read meets the offset of a table not set up yet. It
    // finds nothing and answers undefined, the delegate's properties
    // included.
    EXPECT_EQ(dynClass->ivtable()->inlineTableOffset, object->traits()->dynamicTableOffset());
    // The new object shares the ivtable, and with it the recorded offset, but owns no keys yet.
    // "k0" belongs to the other object and stays undefined, while "inherited" is still found on
    // the delegate as -1.
    ScriptObject* fresh = ScriptObject::create(dynClass->ivtable(), prototype);
    EXPECT_EQ(fresh->getAtomProperty(key("k0")), kUndefinedAtom);
    EXPECT_EQ(fresh->getAtomProperty(key("inherited")), integerToAtom(-1));
}

TEST_F(ScriptObjectPropertiesTest, WalkSkipsDelegatesWithoutTable)
{
    // object -> a sealed object -> a dynamic object that has the property.
    ScriptObject* top = dyn();
    top->setAtomProperty(key("far"), integerToAtom(42));
    // A sealed object has no dynamic table, so the walk must step over it and carry on to its
    // delegate. Stopping there would lose "far" for both reads below.
    ScriptObject* middle = ScriptObject::create(sealedClass->ivtable(), top);
    ScriptObject* object = ScriptObject::create(dynClass->ivtable(), middle);
    EXPECT_EQ(object->getAtomProperty(key("far")), integerToAtom(42));
    EXPECT_EQ(middle->getAtomProperty(key("far")), integerToAtom(42)) << "a sealed object reads its delegates";
}

// The error is raised only after the delegates have been searched as well, which the last lines
// show by adding the missing name to the prototype and reading it again from the same object.
TEST_F(ScriptObjectPropertiesTest, SealedReadsRaiseReferenceError1069NamingTheirOwnTraits)
{
    ScriptObject* object = sealed();
    auto error = catchError([&] { object->getAtomProperty(key("missing")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "ReferenceError");
    EXPECT_EQ(error->message, "Error #1069: Property missing not found on Sealed and there is no default value.");

    error = catchError([&] { object->getUintProperty(7); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1069: Property 7 not found on Sealed and there is no default value.");

    // A name that is no dynamic name: 1069, or 1081 through a namespace set.
    Multiname attribute = publicName("x");
    // The attribute flag alone stops a public name from being a dynamic name, so even an object of
    // the dynamic class raises instead of answering undefined.
    attribute.setFlag(Multiname::kAttribute, true);
    error = catchError([&] { dyn()->getMultinameProperty(&attribute); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1069);
    // One member is enough: the error number depends on the name carrying a namespace set, not on
    // how many namespaces are in it.
    NamespaceSet* set = NamespaceSet::create(gc, 1);
    set->setNsAt(0, Namespace::create(gc, kUndefinedAtom, intern("private.uri"), Namespace::kPackageInternal));
    const Multiname inSet(set, intern("x"));
    error = catchError([&] { dyn()->getMultinameProperty(&inSet); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1081);

    // The prototype's property is found all the same.
    sealedClass->prototypePtr()->setAtomProperty(key("missing"), integerToAtom(1));
    EXPECT_EQ(object->getAtomProperty(key("missing")), integerToAtom(1));
}

// Each way of writing must be refused, including a change of the enumerable mark. That last one
// raises here even though the same call for an absent key passes quietly on a dynamic object.
TEST_F(ScriptObjectPropertiesTest, SealedWritesRaiseReferenceError1056)
{
    ScriptObject* object = sealed();
    const std::function<void()> writes[] = {
        [&] { object->setAtomProperty(key("x"), integerToAtom(1)); },
        [&] { object->setUintProperty(3, integerToAtom(1)); },
        [&] { object->setAtomPropertyIsEnumerable(key("x"), false); },
        [&] {
            const Multiname name = publicName("x");
            object->setMultinameProperty(&name, integerToAtom(1));
        },
    };
    for (const auto& write : writes) {
        auto error = catchError(write);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "ReferenceError");
        EXPECT_EQ(error->id, 1056);
        // The writes use different property names, "x" and 3, so only the part of the message that
        // names the class is compared.
        EXPECT_NE(error->message.find("on Sealed."), std::string::npos) << error->message;
    }
}

// Capacity counts words, and a store first grows the table when 5 * (keys + 1) >= 2 * words. With
// 4 words the first store gives 5 < 8 and stays, the second gives 10 >= 8 and doubles the table to
// 8.
TEST_F(ScriptObjectPropertiesTest, TableGrowsBeforeAStoreThatWouldFillIt)
{
    ScriptObject* object = dyn();
    // The pointer is fetched once and used after each growth, which relies on the table staying in
    // place while its capacity changes.
    const AtomHashtable* table = object->dynamicTable();
    ASSERT_EQ(table->capacity(), 4u) << "set up for two pairs";
    object->setAtomProperty(key("a"), integerToAtom(1));
    EXPECT_EQ(table->capacity(), 4u);
    object->setAtomProperty(key("b"), integerToAtom(2));
    EXPECT_EQ(table->capacity(), 8u) << "a fresh table grows before its second store";

    // 8 words with 2 keys: 5 x 3 = 15 < 16, no growth, even for a new key.
    object->setAtomProperty(key("a"), integerToAtom(3));
    EXPECT_EQ(table->capacity(), 8u);
    // The check runs before the key is added, so it still counts 2 keys and lets "c" in as the
    // third without growing.
    object->setAtomProperty(key("c"), integerToAtom(4));
    EXPECT_EQ(table->capacity(), 8u);
    // 8 words with 3 keys: 5 x 4 = 20 >= 16 grows before a store of a key
    // already present.
    object->setAtomProperty(key("a"), integerToAtom(5));
    EXPECT_EQ(table->capacity(), 16u);
    EXPECT_EQ(object->getAtomProperty(key("a")), integerToAtom(5));
    EXPECT_EQ(object->getAtomProperty(key("c")), integerToAtom(4));
}

// A table of the limit size would be far too large to build in a test, so the size word of a small
// one is overwritten for a while. Both kinds of store must then raise, and must leave the table
// unchanged.
TEST_F(ScriptObjectPropertiesTest, TableThatCannotGrowRaisesError1000AndTheObjectCarriesOn)
{
    ScriptObject* object = dyn();
    object->setAtomProperty(key("kept"), integerToAtom(1));
    object->setUintProperty(2, integerToAtom(2));
    AtomHashtable* table = object->dynamicTable();
    const uint32_t capacityBefore = table->capacity();

    // The size word of a table at the growth limit (2^27 words) that the
    // next store fills; the array stays the small real one, which growth
    // refuses before reading.
    constexpr uint32_t kLimitLog = 27;
    // With 2^27 words this is 268435456 / 5 = 53687091 pairs. One more gives 5 * 53687092 =
    // 268435460, which reaches 2 * 2^27 = 268435456, so the next store has to ask for growth.
    constexpr auto kPairsInUse = static_cast<uint32_t>(2 * AtomHashtable::kMaxGrowthWords / 5);
    const uint32_t limitWord = (kLimitLog + 1) << AtomHashtable::kLogShift | kPairsInUse;
    uint32_t realWord;
    // This depends on the table's layout: the 32-bit size word must lie directly after one
    // pointer-sized field. A change to the fields of AtomHashtable has to be followed here.
    char* sizeField = reinterpret_cast<char*>(table) + sizeof(uintptr_t);
    std::memcpy(&realWord, sizeField, sizeof realWord);
    // From here until the real word is put back, the table claims many more words than its array
    // holds. Nothing that probes or walks it may run in between, only stores that are refused
    // first.
    std::memcpy(sizeField, &limitWord, sizeof limitWord);

    for (const auto& store : std::vector<std::function<void()>>{
             [&] { object->setAtomProperty(key("new"), integerToAtom(3)); },
             [&] { object->setUintProperty(9, integerToAtom(3)); }}) {
        auto error = catchError(store);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "Error");
        EXPECT_EQ(error->id, 1000);
        EXPECT_EQ(error->message, "Error #1000: The system is out of memory.");
        uint32_t word;
        std::memcpy(&word, sizeField, sizeof word);
        EXPECT_EQ(word, limitWord) << "the table is left as it was";
    }
    // This must come before the lookups and the enumeration below, which would otherwise trust the
    // false capacity and run past the end of the array.
    std::memcpy(sizeField, &realWord, sizeof realWord);

    EXPECT_EQ(table->capacity(), capacityBefore);
    EXPECT_EQ(object->getAtomProperty(key("kept")), integerToAtom(1));
    EXPECT_EQ(object->getUintProperty(2), integerToAtom(2));
    EXPECT_FALSE(object->hasAtomProperty(key("new")));
    EXPECT_FALSE(object->hasUintProperty(9));
    object->setAtomProperty(key("new"), integerToAtom(4));
    EXPECT_EQ(object->getAtomProperty(key("new")), integerToAtom(4));
    std::vector<std::string> seen = keys(object);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "2") << "integer keys come first";
    // The order of string keys within the table is not part of the contract, so they are sorted
    // before comparing. The first element is left out so that sorting cannot hide a misplaced
    // integer key.
    std::sort(seen.begin() + 1, seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "kept", "new"}));
}

TEST_F(ScriptObjectPropertiesTest, EnumerationGivesIntegerKeysFirstAndEndsAfterTheLastDelete)
{
    ScriptObject* object = dyn();
    object->setAtomProperty(key("name"), integerToAtom(1));
    object->setUintProperty(4, integerToAtom(2));
    // The name "3" is stored as the integer 3, so it counts among the integer keys and comes
    // before "name" although it was added last.
    object->setAtomProperty(key("3"), integerToAtom(3));
    std::vector<std::string> seen = keys(object);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), "name");
    for (int32_t i = object->nextNameIndex(0); i; i = object->nextNameIndex(i)) {
        const Atom name = object->nextName(i);
        if (!isIntegerAtom(name))
            continue;
        // Key 4 was stored with 2 and key 3 with 3. Checking by key avoids relying on the order of
        // the two integers.
        EXPECT_EQ(object->nextValue(i), integerToAtom(integerAtomValue(name) == 4 ? 2 : 3));
    }

    ScriptObject* single = dyn();
    single->setAtomProperty(key("only"), integerToAtom(1));
    EXPECT_TRUE(single->deleteAtomProperty(key("only")));
    EXPECT_EQ(single->nextNameIndex(0), 0);
    EXPECT_EQ(single->nextName(1), kNullStringAtom);
    // A dynamic object whose last key was deleted answers the null string for the value too,
    // unlike the sealed object in the earlier test, which answers undefined.
    EXPECT_EQ(single->nextValue(1), kNullStringAtom);
}

TEST_F(ScriptObjectPropertiesTest, MultinamesReachDynamicPropertiesOnlyThroughPublicNames)
{
    ScriptObject* object = dyn();
    const Multiname name = publicName("p");
    object->setMultinameProperty(&name, integerToAtom(5));
    EXPECT_TRUE(object->hasMultinameProperty(&name));
    EXPECT_EQ(object->getMultinameProperty(&name), integerToAtom(5));

    // The namespace is of the public kind but has a URI of its own, so it is not the public
    // namespace under which dynamic properties are reached. Has and delete answer false, and the
    // write raises 1056 even though the object is dynamic.
    const Multiname other(Namespace::create(gc, kUndefinedAtom, intern("some.package"), Namespace::kPublic),
                          intern("p"));
    EXPECT_FALSE(object->hasMultinameProperty(&other));
    EXPECT_FALSE(object->deleteMultinameProperty(&other));
    auto error = catchError([&] { object->setMultinameProperty(&other, integerToAtom(1)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1056);

    // A set reaches the dynamic property as soon as one member is the public namespace, even when
    // another member comes first. The delete through the set removes the very property that the
    // plain public name found.
    NamespaceSet* set = NamespaceSet::create(gc, 2);
    set->setNsAt(0, other.getNamespace());
    set->setNsAt(1, core->publicNamespaceForCurrentApi());
    const Multiname open(set, intern("p"));
    EXPECT_EQ(object->getMultinameProperty(&open), integerToAtom(5));
    EXPECT_TRUE(object->deleteMultinameProperty(&open));
    EXPECT_FALSE(object->hasMultinameProperty(&name));
}

// ---- Conversion to a primitive, calls and construction

class ConversionTest : public ScriptObjectPropertiesTest {
protected:
    // The base fixture has to run first, since the functions and objectClass come from what it
    // sets up. Installing the functions on Object's prototype lets a test steer a conversion just
    // by setting their result, without touching the object itself.
    void SetUp() override
    {
        ScriptObjectPropertiesTest::SetUp();
        valueOf = newFunction();
        toString = newFunction();
        ScriptObject* prototype = objectClass->prototypePtr();
        prototype->setAtomProperty(key("valueOf"), valueOf->toAtom());
        prototype->setAtomProperty(key("toString"), toString->toAtom());
    }

    TestFunction* valueOf = nullptr;
    TestFunction* toString = nullptr;
};

TEST_F(ConversionTest, NumberHintAsksValueOfFirstAndStringHintToStringFirst)
{
    ScriptObject* object = dyn();
    valueOf->result = integerToAtom(7);
    toString->result = key("text");
    EXPECT_EQ(object->defaultValueNumberHint(), integerToAtom(7));
    EXPECT_EQ(valueOf->lastReceiver, object->toAtom());
    // The argument count leaves out the receiver, which is recorded separately.
    EXPECT_EQ(valueOf->lastArgc, 0);
    EXPECT_EQ(toString->calls, 0);
    EXPECT_EQ(text(object->defaultValueStringHint()), "text");
    // The count is still 1 from the number hint, so the string hint took toString's primitive
    // without asking valueOf.
    EXPECT_EQ(valueOf->calls, 1);

    // An object is no primitive, so toString's answer is now rejected and the string hint moves on
    // to valueOf, whose 7 becomes "7".
    toString->result = newObject()->toAtom();
    EXPECT_EQ(text(object->defaultValueStringHint()), "7") << "valueOf's primitive as a string";
    EXPECT_EQ(core->atomToNumber(object->toAtom()), 7.0);
}

TEST_F(ConversionTest, NullIsNoPrimitiveButUndefinedIs)
{
    ScriptObject* object = dyn();
    // Both answers have to be unusable for the error to appear: null is rejected, and the fallback
    // to toString yields an object. The string hint meets the same two in the opposite order.
    valueOf->result = kNullObjectAtom;
    toString->result = newObject()->toAtom();
    auto error = catchError([&] { object->defaultValueNumberHint(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "TypeError");
    EXPECT_EQ(error->message, "Error #1050: Cannot convert Dyn to primitive.");
    error = catchError([&] { object->defaultValueStringHint(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1050);

    // toString still returns an object, so undefined can only be valueOf's answer, accepted as it
    // is.
    valueOf->result = kUndefinedAtom;
    EXPECT_EQ(object->defaultValueNumberHint(), kUndefinedAtom);
}

TEST_F(ConversionTest, CallPropertyOfANumberRaisesTypeError1006NamingIt)
{
    ScriptObject* object = dyn();
    object->setAtomProperty(key("count"), integerToAtom(3));
    const Multiname name = publicName("count");
    // Slot 0 is kept for the receiver and the arguments start at slot 1, so an argc of 1 goes with
    // an array of two.
    Atom argv[2] = {kUndefinedAtom, integerToAtom(1)};
    auto error = catchError([&] { object->callProperty(&name, 1, argv); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "TypeError");
    EXPECT_EQ(error->message, "Error #1006: count is not a function.");

    object->setAtomProperty(key("count"), valueOf->toAtom());
    valueOf->result = integerToAtom(11);
    // The slot is set back to undefined so that the receiver seen below must have been put in by
    // this call, not left over from the one that failed.
    argv[0] = kUndefinedAtom;
    EXPECT_EQ(object->callProperty(&name, 1, argv), integerToAtom(11));
    EXPECT_EQ(valueOf->lastReceiver, object->toAtom()) << "the object becomes the receiver";
    EXPECT_EQ(valueOf->lastArgc, 1);
}

TEST_F(ConversionTest, CallAndConstructOfPlainObjectsRaise)
{
    ScriptObject* object = dyn();
    Atom argv[1] = {object->toAtom()};
    auto error = catchError([&] { object->call(0, argv); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1006: value is not a function.");
    error = catchError([&] { object->construct(0, argv); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1007: Instantiation attempted on a non-constructor.");
    const Multiname name = publicName("absent");
    // Reading "absent" from a dynamic object gives undefined rather than an error, so the failure
    // comes from the construction step, as 1007.
    error = catchError([&] { object->constructProperty(&name, 0, argv); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1007);
    error = catchError([&] { object->getDescendants(&name); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1016: Descendants operator (..) not supported on type Dyn.");
    error = catchError([&] { object->applyTypeArgs(0, argv); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1127: Type application attempted on a non-parameterized type.");
    // The same call is repeated without a debugger, so the difference in the text comes from that
    // alone. The full messages compared in the other tests therefore depend on catchError running
    // with one.
    error = catchErrorWithoutDebugger([&] { object->applyTypeArgs(0, argv); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1127") << "without a debugger the message is the number alone";
}

}  // namespace
}  // namespace tolvane
