// Classic values: the integer range and number boxes, the special words and
// type codes, strings by version, objects and timeline handles, text-field
// bindings, and the reference counts that RCScriptAtom keeps.
#include "ClassicTest.h"

#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/model/TextField.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using ScriptAtomTest = ClassicTest;

// Takes ownership of text: it copies the characters and then frees them with the collector's
// system allocator. Pass only a fresh result of toNewCString or toNewUtf8CString, once, and do not
// use the pointer afterwards. A null reads as "<null>", so it cannot be mistaken for an empty text
// in a comparison.
std::string cstring(char* text) {
    std::string s = text ? text : "<null>";
    Krgc::systemFree(text);
    return s;
}

// The integer range is lopsided, as in two's complement: -2^28 (-268435456) still fits, while
// +2^28 (268435456) is already a number box. Whole values inside the range become integers even
// when they arrive as doubles, so 3.0 is stored as the integer 3.
TEST_F(ScriptAtomTest, NumbersAreIntegersOnlyInTheTwentyNineBitRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double x;
        bool integer;
    } cases[] = {
        {268435455, true},  {268435456, false}, {-268435456, true}, {-268435457, false}, {3.0, true},
        {-0.0, true},       {0.5, false},       {nan, false},       {INFINITY, false},   {2147483648.0, false},
        {-2147483649.0, false},
    };
    // The last two cases lie just past the ends of a 32-bit int, where converting a double to int
    // is undefined in C++. They require the range to be decided on the double itself, before any
    // conversion.
    for (const auto& c : cases) {
        ScriptAtom a;
        a.setDouble(c.x, player.get());
        EXPECT_EQ(a.kind() == ScriptAtom::kInteger, c.integer) << c.x;
        EXPECT_EQ(a.typeCode(), c.integer ? ScriptAtom::kTypeInteger : ScriptAtom::kTypeNumber) << c.x;
        // NaN compares unequal to itself, so an equality check would fail even on a correct value.
        if (std::isnan(c.x)) {
            EXPECT_TRUE(std::isnan(a.numberValue()));
        } else {
            EXPECT_EQ(a.numberValue(), c.x);
        }
    }
    // The loop above cannot show what happens to the sign, because -0.0 == 0.0 holds. The word and
    // the sign bit show it: the value becomes the integer 0, and reading it back gives a positive
    // zero.
    ScriptAtom zero;
    zero.setDouble(-0.0, player.get());
    EXPECT_EQ(zero.word(), 0) << "negative zero is the integer 0";
    EXPECT_FALSE(std::signbit(zero.numberValue()));

    ScriptAtom big;
    // setInt keeps the same limits as setDouble. An int that fits in 32 bits but not in the atom's
    // range goes into a number box, so a caller must not assume that setInt leaves an integer
    // kind.
    big.setInt(268435456, player.get());
    EXPECT_EQ(big.kind(), ScriptAtom::kNumber);
    big.setInt(-268435456, player.get());
    EXPECT_EQ(big.kind(), ScriptAtom::kInteger);
    EXPECT_EQ(big.intValue(), -268435456);
}

// The type code of a special word is its low five bits. True is 50 and false is 18; 50 & 31 = 18,
// so both give the boolean type code, and only the part above bit 4 tells them apart.
TEST_F(ScriptAtomTest, SpecialWordsAndTheirTypeCodes) {
    EXPECT_EQ(ScriptAtom::undefined().typeCode(), 2);
    EXPECT_EQ(ScriptAtom::null().typeCode(), 10);
    EXPECT_EQ(ScriptAtom::boolean(false).typeCode(), 18);
    EXPECT_EQ(ScriptAtom::boolean(true).typeCode(), 18);
    EXPECT_EQ(ScriptAtom::boolean(true).word(), 50);
    EXPECT_EQ(ScriptAtom::boolean(false).word(), 18);
    ScriptAtom b;
    // The argument is wider than a bool. 0x100 is nonzero as a whole, yet its low byte is 0, so it
    // stores false; 0x101 has the low byte 1 and stores true.
    b.setBool(0x100);
    EXPECT_EQ(b.word(), 18) << "only the low byte counts";
    b.setBool(0x101);
    EXPECT_EQ(b.word(), 50);
    // Only the word 50 among the booleans is true; any word above 31 reads
    // true.
    EXPECT_TRUE(ScriptAtom::fromWord(50).boolValue());
    EXPECT_FALSE(ScriptAtom::fromWord(18).boolValue());
    EXPECT_EQ(ScriptAtom::fromWord(26).typeCode(), 26 & 31) << "other special words keep their low 5 bits";
}

TEST_F(ScriptAtomTest, StringsByVersion) {
    ScriptAtom a = ScriptAtom::integer(7);
    // The atom holds 7 beforehand so that a store that does nothing can be told from one that
    // writes. From the same null text, version 6 produces the player's shared empty string.
    a.setCString(player.get(), nullptr, 5);
    EXPECT_EQ(a, ScriptAtom::integer(7)) << "a null text leaves a version-5 atom alone";
    a.setCString(player.get(), nullptr, 6);
    EXPECT_EQ(a.typeCode(), ScriptAtom::kTypeString);
    EXPECT_EQ(a.stringValue(), player->emptyStringRep16());

    // At version 6 the bytes are read as UTF-8: C3 A9 is one character, so five bytes make a
    // string of length 4. At version 5 the single byte E9 is kept under the legacy code page, and
    // toNewCString gives that byte back.
    a.setCString(player.get(), "caf\xC3\xA9", 6);
    EXPECT_EQ(a.stringValue()->length(), 4);
    EXPECT_EQ(cstring(a.toNewUtf8CString()), "caf\xC3\xA9");
    a.setCString(player.get(), "caf\xE9", 5);
    EXPECT_EQ(a.stringValue()->codePage(), StringRep16::kLegacyCodePage);
    EXPECT_EQ(cstring(a.toNewCString()), "caf\xE9") << "in its own encoding";

    const ZinthString zs("zs");
    a.setZinthString(player.get(), zs, 9);
    EXPECT_EQ(cstring(a.toNewCString()), "zs");

    EXPECT_TRUE(name("x").isNonEmptyName());
    EXPECT_FALSE(player->emptyName().isNonEmptyName());
    EXPECT_FALSE(str("x").isNonEmptyName()) << "a string is no name";
    // Undefined converts to an empty text, not to a null pointer, which cstring would have shown
    // as "<null>".
    EXPECT_EQ(cstring(ScriptAtom::undefined().toNewCString()), "");
}

TEST_F(ScriptAtomTest, CountsFollowStoresOverwritesAndDestruction) {
    // These objects come straight from the player and start at zero, so the counts below are
    // exactly the references held by x and y.
    ScriptObject* a = player->newScriptObject(0);
    ScriptObject* b = player->newScriptObject(0);
    EXPECT_EQ(a->refCount(), 0u);
    {
        RCScriptAtom x;
        RCScriptAtom y;
        x.setObject(a);
        EXPECT_EQ(a->refCount(), 1u);
        EXPECT_FALSE(a->inZCT());
        y = x;
        EXPECT_EQ(a->refCount(), 2u);
        y = x;
        EXPECT_EQ(a->refCount(), 2u) << "assigning the same word changes nothing";
        // Overwriting releases the old object and counts the new one: a falls from 2 to 1, since y
        // still holds it, and b rises from 0 to 1.
        x.setObject(b);
        EXPECT_EQ(a->refCount(), 1u);
        EXPECT_EQ(b->refCount(), 1u);
        x.setObject(b);
        EXPECT_EQ(b->refCount(), 1u) << "storing the held object again";
        y.setInt(5, player.get());
        EXPECT_EQ(a->refCount(), 0u);
        EXPECT_TRUE(a->inZCT()) << "a count that falls to zero enters the table";
        // An object whose count fell to zero is still usable here, and storing it again brings the
        // count back to 1. The temporary atom made by ofPointer adds no count of its own; the
        // assignment to the counted atom does.
        y = ScriptAtom::ofPointer(a, ScriptAtom::kObject);
        EXPECT_EQ(a->refCount(), 1u);
    }
    EXPECT_EQ(a->refCount(), 0u) << "destruction releases";
    EXPECT_EQ(b->refCount(), 0u);
}

// A count that reaches 254 sticks there. The 254 releases made by holders.clear() would bring an
// ordinary count to zero, but this one no longer moves, so the object does not enter the zero
// count table either.
TEST_F(ScriptAtomTest, AStickyCountStaysPut) {
    ScriptObject* obj = player->newScriptObject(0);
    std::vector<std::unique_ptr<RCScriptAtom>> holders;
    for (int i = 0; i < 254; ++i) {
        holders.push_back(std::make_unique<RCScriptAtom>());
        holders.back()->setObject(obj);
    }
    EXPECT_TRUE(obj->isSticky());
    holders.clear();
    EXPECT_TRUE(obj->isSticky());
    EXPECT_EQ(obj->refCount(), 254u);
    EXPECT_FALSE(obj->inZCT());
}

TEST_F(ScriptAtomTest, ARefusedObjectStoresUndefinedWithoutACount) {
    ScriptObject* obj = player->newScriptObject(0);
    FakeSecurityContext mine{1}, theirs{2};
    // The object belongs to domain 2 while the running context is in domain 1, so storing a
    // reference has to ask the access policy, which refuses.
    obj->setSecurityContext(theirs.opaque());
    player->current = mine.opaque();
    player->accessPolicy = [](ScriptObject*, int) { return false; };
    RCScriptAtom held;
    held.setObject(obj);
    EXPECT_TRUE(held.atom().isUndefined());
    EXPECT_EQ(obj->refCount(), 0u);
    ASSERT_EQ(player->accessRequests.size(), 1u);
    EXPECT_EQ(player->accessRequests[0].mode, ScriptObject::kAccessStoredReference);

    // Another context of the same domain passes without a callout.
    FakeSecurityContext sameDomain{2};
    // The policy still refuses every request, so this store can succeed only if matching domains
    // are recognised before the policy is asked. The request count staying at 1 confirms that.
    player->current = sameDomain.opaque();
    held.setObject(obj);
    EXPECT_EQ(held.atom().objectValue(), obj);
    EXPECT_EQ(player->accessRequests.size(), 1u);
}

TEST_F(ScriptAtomTest, ATimelineObjectStoresAsItsHandle) {
    TestTimeline* timeline = player->newTimeline("_level0.clip");
    ScriptObject* obj = timeline->scriptObject;
    RCScriptAtom held;
    // setObject replaces a timeline's object by its weak handle. The atom can still reach the
    // object and its path, but it adds nothing to the object's count and so does not keep it
    // alive.
    held.setObject(obj);
    EXPECT_EQ(held.atom().kind(), ScriptAtom::kHandle);
    EXPECT_EQ(held.atom().typeCode(), ScriptAtom::kTypeHandle);
    EXPECT_EQ(held.atom().handleValue(), obj->getWeakHandle());
    EXPECT_EQ(held.atom().handleValue()->object(), obj);
    EXPECT_STREQ(held.atom().handleValue()->path(), "_level0.clip");
    EXPECT_EQ(obj->refCount(), 1u) << "only the timeline counts its object";
    EXPECT_EQ(held.atom().toDisplayObject(), timeline->opaque());
    EXPECT_EQ(held.atom().toScriptObject(), obj);

    ScriptAtom direct;
    // Starting from the display object gives the same word as starting from its script object,
    // because both lead to the one handle of that object. Atoms made either way therefore compare
    // equal.
    direct.setObjectHandle(timeline->opaque());
    EXPECT_EQ(direct, held.atom());
}

TEST_F(ScriptAtomTest, ABoundAtomReadsAsItsValue) {
    ScriptObject* obj = player->newScriptObject(0);
    RCScriptAtom field;
    field.setObject(obj);
    // Binding moves the value into a record and leaves the atom pointing at that record. Type code
    // and value reads go through it, so code that needs to know about the binding must ask kind()
    // or isBound().
    field.bindToName(player.get(), name("_level0.score"));
    ASSERT_EQ(field.atom().kind(), ScriptAtom::kBound);
    EXPECT_EQ(field.atom().typeCode(), ScriptAtom::kTypeObject);
    EXPECT_EQ(field.atom().objectValue(), obj);
    EXPECT_EQ(obj->refCount(), 1u) << "the record counts the value; the atom counts the record";
    TextField* record = field.atom().binding();
    EXPECT_EQ(record->refCount(), 1u);
    ScriptAtom bindingName;
    field.atom().getBindingName(&bindingName);
    EXPECT_EQ(bindingName, name("_level0.score"));

    // A plain store drops the binding; the counted bind keeps it.
    RCScriptAtom copy;
    // The copy shares field's record. Assigning 3 then replaces the copy's pointer and does not
    // write through the record, so field remains bound to its object.
    copy = field;
    copy = ScriptAtom::integer(3);
    EXPECT_FALSE(copy.atom().isBound());
    copy.setInt(4, player.get());
    // Binding takes over the value the atom already holds: the 4 stored just before is what the
    // new record answers.
    copy.bindToName(player.get(), name("_level0.other"));
    EXPECT_TRUE(copy.atom().isBound());
    EXPECT_EQ(copy.atom().typeCode(), ScriptAtom::kTypeInteger);
    EXPECT_EQ(copy.atom().intValue(), 4);

    // Binding to a non-name unbinds: the atom holds the value itself.
    field.bindToName(player.get(), ScriptAtom::undefined());
    EXPECT_EQ(field.atom().kind(), ScriptAtom::kObject);
    EXPECT_EQ(obj->refCount(), 2u) << "the atom's own count, and the released record's until it is reaped";
    EXPECT_EQ(record->refCount(), 0u);
    EXPECT_TRUE(record->inZCT());

    // The plain bind makes an uncounted record.
    ScriptAtom plain = ScriptAtom::integer(9);
    // A plain ScriptAtom does no counting, so nothing here holds the record: its count stays 0
    // although the atom points at it.
    plain.bindToName(player.get(), name("_level0.plain"));
    EXPECT_TRUE(plain.isBound());
    EXPECT_EQ(plain.intValue(), 9);
    EXPECT_EQ(plain.binding()->refCount(), 0u);
}

TEST_F(ScriptAtomTest, ABindingRecordReleasesWhatItHolds) {
    ScriptObject* obj = player->newScriptObject(0);
    {
        RCScriptAtom field;
        field.setObject(obj);
        field.bindToName(player.get(), name("v"));
        TextField* record = field.atom().binding();
        // An undefined value does not keep the record from being released.
        record->setValue(ScriptAtom::undefined());
        // Storing into the record releases what it held before. The record's own count is separate
        // and stays at 1 until field lets go of it.
        EXPECT_EQ(obj->refCount(), 0u);
        EXPECT_EQ(record->refCount(), 1u);
        field.setUndefined();
        EXPECT_EQ(record->refCount(), 0u);
        // A record at count zero has not been destroyed yet and still takes and counts a value.
        // Deleting it by hand then has to release that value, which the check after the block
        // confirms.
        record->setValue(ScriptAtom::ofPointer(obj, ScriptAtom::kObject));
        EXPECT_EQ(obj->refCount(), 1u);
        delete record;
    }
    EXPECT_EQ(obj->refCount(), 0u);
}

TEST_F(ScriptAtomTest, InObjectSettersAndTheCountedBarrierStore) {
    // An atom inside a collected object.
    struct Holder : Krgc::GCFinalizedObject {
        RCScriptAtom atom;
    };
    auto* holder = new (gc) Holder();
    ScriptObject* obj = player->newScriptObject(0);
    holder->atom.setObjectInObject(obj);
    EXPECT_EQ(obj->refCount(), 1u);
    // Every setter must release what the atom held, whatever kind replaces it. Writing a number
    // over the object brings the object's count back to zero.
    holder->atom.setDoubleInObject(0.25, player.get());
    EXPECT_EQ(obj->refCount(), 0u);
    EXPECT_EQ(holder->atom.atom().numberValue(), 0.25);
    holder->atom.setIntInObject(-3, player.get());
    EXPECT_EQ(holder->atom.atom().intValue(), -3);
    holder->atom.setCStringInObject(player.get(), "t", 9);
    EXPECT_EQ(text(holder->atom.atom()), "t");
    holder->atom.setStringInObject(player->emptyStringRep16());
    EXPECT_EQ(holder->atom.atom().stringValue(), player->emptyStringRep16());
    // The barrier store also keeps the counts: it receives the container and the address of the
    // atom inside it, counts the new object, and on the next call releases it when null takes its
    // place.
    writeBarrierScriptAtom(gc, holder, &holder->atom, ScriptAtom::ofPointer(obj, ScriptAtom::kObject));
    EXPECT_EQ(obj->refCount(), 1u);
    writeBarrierScriptAtom(gc, holder, &holder->atom, ScriptAtom::null());
    EXPECT_EQ(obj->refCount(), 0u);
    delete holder;
}

}  // namespace
