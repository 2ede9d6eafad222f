// Real use of the object model: a block with a dynamic class and a sealed
// class with typed slots is loaded, instances are created through their
// creation hooks, and they are used only through the toplevel's property
// operations and the enumeration protocol, across collections.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/Toplevel.h"
#include "vm/objects/PoolObject.h"

#include <map>
#include <string>

namespace tolvane {
namespace {

using abctest::Trait;

// Drives two loaded classes the way a script would: values go in and come out through the
// toplevel's get, set and has operations, with the vtable taken from the atom itself. SetUp builds
// a dynamic Bag and a sealed Point in one block, loads it and makes both class objects, which the
// tests then instantiate. The tests build object graphs, collect in between and afterwards, and
// read everything back to show that stored values survive. The enumerate helper gives a second
// view of an object, independent of the names a test asks for.
class LoadedClassesUseTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        ContentBlock block;
        // The last argument makes the class dynamic: a Bag takes names it never declared, while
        // Point below passes false and refuses them with error 1056.
        bagIndex = block.addClass("Bag", "Object", true);
        // Slot ids run from 1 to 6 and each type is a name, so "next" can refer to Point while
        // Point is still being described. "tag" has type 0 and takes any value; the first test
        // stores both a string and undefined in it.
        pointIndex = block.addClass("Point", "Object", false,
                                    {Trait::slot(block.qname("x"), 1, block.qname("int")),
                                     Trait::slot(block.qname("y"), 2, block.qname("Number")),
                                     Trait::slot(block.qname("label"), 3, block.qname("String")),
                                     Trait::slot(block.qname("visible"), 4, block.qname("Boolean")),
                                     Trait::slot(block.qname("next"), 5, block.qname("Point")),
                                     Trait::slot(block.qname("tag"), 6, 0)});
        pool = loadContent(block.bytes());
        bagClass = newClass(pool, bagIndex);
        pointClass = newClass(pool, pointIndex);
    }

    Atom get(Atom obj, const std::string& name)
    {
        const Multiname m = publicName(name);
        return toplevel->getProperty(obj, &m, toplevel->vtableOfAtom(obj));
    }
    void set(Atom obj, const std::string& name, Atom value)
    {
        const Multiname m = publicName(name);
        toplevel->setProperty(obj, &m, value, toplevel->vtableOfAtom(obj));
    }
    bool has(Atom obj, const std::string& name)
    {
        const Multiname m = publicName(name);
        return toplevel->hasProperty(obj, &m, toplevel->vtableOfAtom(obj));
    }
    // The own properties of an object by the for-in protocol.
    std::map<std::string, Atom> enumerate(Atom obj)
    {
        std::map<std::string, Atom> out;
        ScriptObject* object = atomToObject(obj);
        // Index 0 both starts the walk and ends it: the first call passes 0 to get the first
        // entry, and a returned 0 means there are no more. Names are turned into text, so the
        // integer index 7 is found under "7".
        for (int32_t i = object->nextNameIndex(0); i; i = object->nextNameIndex(i))
            out[textOf(object->nextName(i))] = object->nextValue(i);
        return out;
    }

    PoolObject* pool = nullptr;
    uint32_t bagIndex = 0;
    uint32_t pointIndex = 0;
    ClassClosure* bagClass = nullptr;
    ClassClosure* pointClass = nullptr;
};

TEST_F(LoadedClassesUseTest, ObjectsOfLoadedClassesLiveThroughTheirProperties)
{
    constexpr int kPoints = 300;
    const Atom bag = newInstance(bagClass)->toAtom();
    Atom previous = kNullObjectAtom;
    for (int i = 0; i < kPoints; ++i) {
        const Atom point = newInstance(pointClass)->toAtom();
        set(point, "x", integerToAtom(i));
        set(point, "y", core->doubleToAtom(i + 0.5));
        set(point, "label", core->newStringFromUtf8CString(("point " + std::to_string(i)).c_str())->toAtom());
        set(point, "visible", i % 2 ? kTrueAtom : kFalseAtom);
        set(point, "next", previous);
        set(point, "tag", i % 3 ? key("tagged") : kUndefinedAtom);
        atomToObject(bag)->setUintProperty(static_cast<uint32_t>(i), point);
        previous = point;
        // Collects after points 99, 199 and 299, so the first two collections fall while the bag
        // and the chain are still growing.
        if (i % 100 == 99)
            collect();
    }
    set(bag, "last", previous);
    set(bag, "count", integerToAtom(kPoints));
    collect();

    EXPECT_TRUE(has(bag, "last"));
    EXPECT_FALSE(has(bag, "first"));
    EXPECT_TRUE(has(previous, "label")) << "declared slots";
    EXPECT_EQ(get(bag, "count"), integerToAtom(kPoints));

    // The chain through the typed "next" slots, from the last point back.
    int expected = kPoints - 1;
    // Point 299 comes first and point 0 holds null in "next", so expected falls from 299 to -1
    // over the walk. The lower bound inside the loop stops a chain that wrongly runs in a circle.
    for (Atom point = get(bag, "last"); point != kNullObjectAtom; point = get(point, "next"), --expected) {
        ASSERT_GE(expected, 0);
        EXPECT_EQ(get(point, "x"), integerToAtom(expected));
        EXPECT_EQ(core->atomToNumber(get(point, "y")), expected + 0.5);
        EXPECT_EQ(textOf(get(point, "label")), "point " + std::to_string(expected));
        EXPECT_EQ(get(point, "visible"), expected % 2 ? kTrueAtom : kFalseAtom);
        EXPECT_EQ(get(point, "tag"), expected % 3 ? key("tagged") : kUndefinedAtom);
    }
    EXPECT_EQ(expected, -1);

    // The bag's own properties: the indexes first, then the names.
    const std::map<std::string, Atom> own = enumerate(bag);
    // 300 indexed points plus "last" and "count" make 302 entries.
    EXPECT_EQ(own.size(), static_cast<size_t>(kPoints) + 2);
    EXPECT_EQ(own.at("count"), integerToAtom(kPoints));
    for (int i = 0; i < kPoints; ++i)
        EXPECT_EQ(get(own.at(std::to_string(i)), "x"), integerToAtom(i));

    // Typed slots refuse what their type does not take.
    auto error = catchError([&] { set(previous, "next", bag); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message,
              "Error #1034: Type Coercion failed: cannot convert " + text(core->formatAtom(bag)) + " to Point.");
    // Writing and reading an undeclared name on a sealed object fail differently: the write
    // reports 1056, the read below 1069.
    error = catchError([&] { set(previous, "undeclared", integerToAtom(1)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1056: Cannot create property undeclared on Point.");
    error = catchError([&] { get(previous, "undeclared"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Error #1069: Property undeclared not found on Point and there is no default value.");
}

TEST_F(LoadedClassesUseTest, TablesOfDroppedObjectsGoWhileTheKeptObjectStays)
{
    const Atom keep = newInstance(bagClass)->toAtom();
    for (int round = 0; round < 20; ++round) {
        // Each round drops the temporary of the round before, with its 50 string properties, while
        // the kept bag gains one property. The two kinds of growth are interleaved on purpose of
        // the check: 1000 dropped entries against 20 that must stay.
        const Atom temporary = newInstance(bagClass)->toAtom();
        for (int i = 0; i < 50; ++i)
            set(temporary, "p" + std::to_string(i), core->newStringFromUtf8CString("value")->toAtom());
        set(keep, "r" + std::to_string(round), integerToAtom(round));
    }
    collect();
    const std::map<std::string, Atom> own = enumerate(keep);
    ASSERT_EQ(own.size(), 20u);
    for (int round = 0; round < 20; ++round)
        EXPECT_EQ(own.at("r" + std::to_string(round)), integerToAtom(round));
}

}  // namespace
}  // namespace tolvane
