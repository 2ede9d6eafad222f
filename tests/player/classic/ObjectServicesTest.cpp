// Typed setters, native data, elements and length, and the queued property
// object of a clip.
#include "ClassicTest.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/core/Atom.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A counted heap object standing for a virtual-machine object.
class FakeVmObject final : public Krgc::RCObject {};

// Adds two helpers to the base fixture: one builds a script array from C strings, the other reads
// an array back as one line of text. A case can then compare a whole array at once, such as "a,b"
// after a pop from a, b, c.
class ObjectServicesTest : public ClassicTest {
protected:
    // Starts at length 0 and lets appendElement advance the length, so an empty list gives an
    // array with length 0 and no elements.
    ScriptObject* array(std::initializer_list<const char*> items) {
        ScriptObject* a = player->keep(player->newArrayObject(0));
        for (const char* item : items) {
            a->appendElement(str(item), 0);
        }
        return a;
    }
    // The elements 0 ... length - 1 as text ("-" for an absent one).
    std::string elements(ScriptObject* a) {
        std::string out;
        // The bound is the script-visible length, not the number of slots present. An array given
        // a huge length would make this loop run that long, so such arrays are checked slot by
        // slot instead.
        for (int32_t i = 0; i < a->getLength(); ++i) {
            ScriptVariable* r = a->findVariable(player->internIndexName(i));
            // A slot that exists but holds undefined prints as "undefined", while a missing slot
            // prints as "-". The shift cases depend on this difference.
            out += (i ? "," : "") + (r ? text(r->m_value.atom()) : std::string("-"));
        }
        return out;
    }
};

TEST_F(ObjectServicesTest, NativeDataWritersCopyTheSharedRecordOnlyOnChange) {
    ScriptObject* obj = newObject();
    // Each of these four calls writes the value the shared default record already holds. A setter
    // that made a private copy without comparing first would fail the pointer check below.
    obj->setNativeData(0);
    obj->setTypeTag(ScriptObjectInfo::kDefaultTypeTag);
    obj->setNativeDataDestructor(nullptr);
    obj->setNativeGCObject(nullptr);
    EXPECT_EQ(obj->info(), player->sharedDefaultInfo()) << "the stored values keep the shared record";
    EXPECT_FALSE(obj->hasOwnInfo());

    obj->setKindWord(5);
    EXPECT_FALSE(obj->hasOwnInfo()) << "kind word only for kind 9";
    obj->setKind(ScriptObject::kKindSound);
    // The same call that was ignored above takes effect once the kind is kKindSound, so the kind
    // has to be set before the kind word.
    obj->setKindWord(5);
    EXPECT_TRUE(obj->hasOwnInfo());
    EXPECT_EQ(obj->info()->kindWord, 5);
    EXPECT_EQ(player->sharedDefaultInfo()->kindWord, 0) << "the default is untouched";

    obj->setTypeTag(42);
    obj->setNativeGCObject(obj);
    EXPECT_EQ(obj->info()->typeTag, 42);
    // The collected-object setter stores the bare pointer in the same nativeData word that
    // setNativeData writes, so the two overwrite each other.
    EXPECT_EQ(obj->info()->nativeData, reinterpret_cast<uintptr_t>(obj));
}

TEST_F(ObjectServicesTest, AnAttachedVirtualMachineObjectLivesWithItsBridge) {
    auto* vm = new (gc) FakeVmObject();
    Krgc::GCWeakRef* weak = gc->weakRefFor(vm);
    Krgc::GCWeakRef* keptWeak = weak;
    ScriptObjectInfo* info = nullptr;
    // Slot 0 keeps the weak reference itself reachable. Slot 1 is filled later with a bridge's
    // info record, so that the record can still be read once its bridge is gone.
    void* roots[2] = {keptWeak, nullptr};
    Krgc::GCRoot root(gc, roots, sizeof roots);
    // An object atom is the pointer with a type tag in its low bits, which are zero in an aligned
    // heap pointer.
    const tolvane::Atom atom = reinterpret_cast<uintptr_t>(vm) | tolvane::kObjectType;
    // The bridge pointer is a local of this lambda, so it is out of scope before the collections
    // run.
    [&] {
        ScriptObject* bridge = player->newScriptObject(0);
        bridge->attachNativeObject(atom);
        EXPECT_EQ(bridge->kind(), ScriptObject::kKindVirtualMachineBridge);
        EXPECT_EQ(bridge->info()->nativeData, atom);
        EXPECT_EQ(vm->refCount(), 1u);
        // Attaching the same atom again still sets the kind.
        bridge->setKind(ScriptObject::kKindPlain);
        bridge->attachNativeObject(atom);
        EXPECT_EQ(bridge->kind(), ScriptObject::kKindVirtualMachineBridge);
        // Still one, not two: if a repeated attach added a reference, the single release when the
        // bridge goes would leave the object counted for good.
        EXPECT_EQ(vm->refCount(), 1u);
        player->keep(bridge);
        info = bridge->ownInfo();
        roots[1] = info;
    }();
    // From here the test looks at the object only through the weak reference, whose get would
    // return null had the object been collected.
    vm = nullptr;
    collectIgnoringStack();
    collectIgnoringStack();
    ASSERT_NE(keptWeak->get(), nullptr) << "the bridge keeps the object through collections";

    // A bridge that goes releases the object and leaves undefined behind.
    ScriptObjectInfo* gone = nullptr;
    // This bridge is not passed to keep, unlike the first, so reaping the zero-count table below
    // can destroy it.
    [&] {
        ScriptObject* bridge = player->newScriptObject(0);
        bridge->attachNativeObject(reinterpret_cast<uintptr_t>(keptWeak->get()) | tolvane::kObjectType);
        gone = bridge->ownInfo();
        roots[1] = gone;
    }();
    gc->reapZCT(false);
    // The record outlives its bridge through roots[1], and its atom must have been replaced, or it
    // would still name an object whose reference was given up.
    EXPECT_EQ(gone->nativeData, tolvane::kUndefinedAtom);
}

TEST_F(ObjectServicesTest, TypedSetters) {
    ScriptObject* obj = newObject();
    ASSERT_TRUE(obj->setNumberByCString("whole", 3.0));
    EXPECT_EQ(get(obj, "whole"), ScriptAtom::integer(3)) << "an integer atom";
    ASSERT_TRUE(obj->setNumberByCString("half", 2.5));
    EXPECT_EQ(get(obj, "half").typeCode(), ScriptAtom::kTypeNumber);
    // A signed 29-bit integer ends at 2^28 - 1 = 268435455, so this value is the first whole
    // number that must be stored as a number atom.
    ASSERT_TRUE(obj->setNumberByCString("big", 268435456.0));
    EXPECT_EQ(get(obj, "big").typeCode(), ScriptAtom::kTypeNumber) << "2^28 does not fit 29 bits";
    ASSERT_TRUE(obj->setBooleanByCString("yes", true));
    EXPECT_EQ(get(obj, "yes"), ScriptAtom::boolean(true));
    ASSERT_TRUE(obj->setStringByCString("code", "NetConnection.Connect.Success"));
    EXPECT_EQ(textOf(obj, "code"), "NetConnection.Connect.Success");
    EXPECT_EQ(get(obj, "code").typeCode(), ScriptAtom::kTypeString);
    EXPECT_EQ(obj->findVariable(name("code"))->getFlags(), 0);
    ASSERT_TRUE(obj->setVariableByCString("level", str("status"), ScriptVariable::kReadOnly));
    EXPECT_FALSE(obj->setVariableByCString("level", str("error"), 0)) << "read-only";

    ScriptObject* proto = newObject();
    // Only kVersion6 is passed, yet the slot ends up with three flags: setProto adds hidden and
    // not-deletable itself, which is why the delete below is refused.
    ASSERT_TRUE(obj->setProto(atomOf(proto), ScriptVariable::kVersion6));
    ScriptVariable* link = obj->findVariable(name("__proto__"));
    EXPECT_EQ(link->getFlags(), ScriptVariable::kHidden | ScriptVariable::kNotDeletable | ScriptVariable::kVersion6);
    EXPECT_EQ(obj->protoLink(), proto);
    EXPECT_FALSE(obj->deleteVariable(name("__proto__")));

    ScriptObject* loader = newObject();
    // A negative total is stored as 0. The slot's flags of 3 do not block writing, since the
    // second call replaces 0 with 1234.
    ASSERT_TRUE(ScriptObject::setBytesTotal(atomOf(loader), -5));
    EXPECT_EQ(get(loader, "_bytesTotal"), ScriptAtom::integer(0));
    EXPECT_EQ(loader->findVariable(name("_bytesTotal"))->getFlags(), 3);
    ASSERT_TRUE(ScriptObject::setBytesTotal(atomOf(loader), 1234));
    EXPECT_EQ(get(loader, "_bytesTotal"), ScriptAtom::integer(1234));
    EXPECT_FALSE(ScriptObject::setBytesTotal(ScriptAtom::integer(7), 10)) << "no object, nothing set";
}

TEST_F(ObjectServicesTest, AppendPopAndLength) {
    ScriptObject* plain = newObject();
    // The object has no length yet, so the element goes to index 0 and append creates length as 1
    // with flags 3.
    plain->appendElement(str("a"), 0);
    EXPECT_EQ(textOf(plain, "0"), "a");
    EXPECT_EQ(get(plain, "length"), ScriptAtom::integer(1));
    EXPECT_EQ(plain->findVariable(name("length"))->getFlags(), 3);

    ScriptObject* empty = array({});
    RCScriptAtom out;
    // A marker value, to show that popping an empty array leaves the output as it was instead of
    // setting it to undefined.
    out = str("untouched");
    empty->popElement(&out);
    EXPECT_EQ(text(out.atom()), "untouched");

    ScriptObject* a = array({"a", "b", "c"});
    a->popElement(&out);
    EXPECT_EQ(text(out.atom()), "c");
    EXPECT_EQ(elements(a), "a,b");
    EXPECT_EQ(a->findVariable(name("2")), nullptr);

    // Without "length" and without create nothing happens.
    ScriptObject* bare = newObject();
    bare->setKind(ScriptObject::kKindArray);
    bare->setLength(1, false);
    EXPECT_EQ(bare->findVariable(name("length")), nullptr);
    ScriptObject* four = array({"a", "b", "c", "d"});
    four->setLength(1, false);
    EXPECT_EQ(elements(four), "a");
    // elements stops at the new length of 1 and would not show leftovers, so the cut slots are
    // looked up by name.
    for (const char* gone : {"1", "2", "3"}) {
        EXPECT_EQ(four->findVariable(name(gone)), nullptr) << gone;
    }
}

TEST_F(ObjectServicesTest, ShiftElements) {
    struct Case {
        int32_t delta;
        const char* result;
    };
    const Case cases[] = {
        {-1, "b,c"},
        {-2, "c"},
        {-3, ""},
        {-5, ""},
        {1, "undefined,a,b,c"},
        {2, "undefined,undefined,a,b,c"},
        {0, "a,b,c"},
    };
    // A negative delta drops that many elements from the front and a positive one inserts
    // undefined there. Dropping more than the array holds, as -5 of 3, just empties it.
    for (const Case& c : cases) {
        ScriptObject* a = array({"a", "b", "c"});
        a->shiftElements(c.delta);
        EXPECT_EQ(elements(a), c.result) << "delta " << c.delta;
    }
    // An object with an index takes the moved record's fast path, and drops
    // the watch entry of the slot it replaces.
    ScriptObject* big = array({"0", "1", "2", "3", "4", "5", "6", "7", "8"});
    // Nine elements are enough for an index here. Without one, the shift below would not reach the
    // path this part is about.
    ASSERT_NE(big->index(), nullptr);
    ScriptObject* w = function([](NativeCallInfo& call) { return call.argv[2]; });
    ASSERT_TRUE(big->watch(name("3"), atomOf(w), ScriptAtom::undefined(), true));
    // With a shift of -3 the record of slot 6 replaces slot 3, the watched one, and the length
    // goes from 9 to 6.
    big->shiftElements(-3);
    EXPECT_EQ(elements(big), "3,4,5,6,7,8");
    EXPECT_EQ(big->findWatchEntry(name("3")), nullptr);
}

TEST_F(ObjectServicesTest, AScriptLengthDoesNotSetTheWork) {
    for (const bool pop : {false, true}) {
        ScriptObject* a = array({"a", "b"});
        // Two real elements under a length of two billion: a loop over the length would break the
        // time limit, so the work has to follow the slots present.
        a->setLength(2000000000, true);
        // CPU time of this thread, so that other load on the machine does not count against the
        // limit.
        const double start = testsupport::threadCpuSeconds();
        if (pop) {
            RCScriptAtom out;
            a->popElement(&out);
            // The last index has no slot, but the pop still lowers the length by one.
            EXPECT_EQ(a->getLength(), 1999999999);
        } else {
            a->shiftElements(-1);
            EXPECT_EQ(a->getLength(), 1999999999);
            EXPECT_EQ(textOf(a, "0"), "b");
            // The absent element 2 moves over the present slot 1, which
            // then holds undefined; no other slot is made.
            ASSERT_NE(a->findVariable(name("1")), nullptr);
            EXPECT_EQ(get(a, "1"), ScriptAtom::undefined());
            EXPECT_EQ(a->findVariable(name("2")), nullptr) << "an absent element into an absent slot";
        }
        EXPECT_LT(testsupport::threadCpuSeconds() - start,
                  1.0 * testsupport::kSanitizerSlowdown) << (pop ? "pop" : "shift");
    }
    // Inserting more elements than an object can hold changes nothing.
    ScriptObject* a = array({"a"});
    // One element plus 2147483647 new ones exceeds the int32_t range, so the call must refuse
    // before it moves anything.
    a->shiftElements(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(elements(a), "a");
}

TEST_F(ObjectServicesTest, SharedObjectDataDeletesThroughTheSharedObjectLayer) {
    ScriptObject* data = array({"a", "b", "c"});
    data->setKind(ScriptObject::kKindSharedObjectData);
    RCScriptAtom out;
    data->popElement(&out);
    ASSERT_EQ(player->sharedDeletes.size(), 1u);
    EXPECT_EQ(player->sharedDeletes[0].second, name("2"));
    data->shiftElements(-1);
    // One entry from the pop and one from the shift. The shift also gives up the end slot "1", but
    // for this kind that adds no entry.
    EXPECT_EQ(player->sharedDeletes.size(), 2u) << "the first element goes through the layer";
    EXPECT_EQ(player->sharedDeletes[1].second, name("0"));

    // A linked object deletes its elements through the layer everywhere.
    player->sharedDeletes.clear();
    ScriptObject* linked = array({"a", "b", "c"});
    int link = 0;
    // Written through ownInfo, because the record from info may be the default one that other
    // objects share.
    linked->ownInfo()->sharedObjectLink = &link;
    linked->setElement(1, str("x"));
    linked->setLength(1, false);
    std::vector<std::string> names;
    for (const auto& [obj, n] : player->sharedDeletes) {
        EXPECT_EQ(obj, linked);
        names.push_back(text(n));
    }
    // setElement deletes the old slot "1" before storing, then cutting the length from 3 to 1
    // deletes "1" and "2", hence "1" twice.
    EXPECT_EQ(names, (std::vector<std::string>{"1", "1", "2"}));
    // link is a local of this test and the object may outlive it, so the pointer is cleared first.
    linked->ownInfo()->sharedObjectLink = nullptr;

    // A plain array does not.
    player->sharedDeletes.clear();
    array({"a"})->popElement(&out);
    EXPECT_TRUE(player->sharedDeletes.empty());
}

TEST_F(ObjectServicesTest, QueuedPropertiesGoToTheClipAndItsDisplayProperties) {
    TestTimeline* clip = player->newTimeline("_level0.clip");
    ScriptObject* init = newObject();
    set(init, "_x", ScriptAtom::integer(5));
    set(init, "speed", ScriptAtom::integer(3));
    set(init, "hidden", ScriptAtom::integer(1), ScriptVariable::kHidden);
    clip->queuedProperties = init;
    clip->node = player->newNode(6, "clip");
    // The three properties take three paths: _x becomes a numeric display-property set, speed
    // becomes a variable on the clip's object, and the hidden one is skipped.
    ScriptObject::flushPendingProperties(clip->opaque());
    ASSERT_EQ(player->numericSets.size(), 1u);
    EXPECT_EQ(player->numericSets[0].index, 0);
    EXPECT_EQ(player->numericSets[0].number, 5);
    EXPECT_EQ(get(clip->scriptObject, "speed"), ScriptAtom::integer(3));
    EXPECT_EQ(clip->scriptObject->findVariable(name("hidden")), nullptr);
    EXPECT_EQ(clip->queuedProperties.value(), nullptr) << "the link is released";
}

TEST_F(ObjectServicesTest, ASetterThatGrowsTheQueuedObjectDuringTheFlush) {
    TestTimeline* clip = player->newTimeline("_level0.clip");
    ScriptObject* init = newObject();
    for (int i = 0; i < 3; ++i) {
        init->setVariable(name(("v" + std::to_string(i)).c_str()), ScriptAtom::integer(i), 0);
    }
    clip->queuedProperties = init;
    // A prototype setter for "v0" on the clip adds 20 properties to the
    // init object while the flush walks it.
    ScriptObject* proto = newObject();
    ScriptObject* getter = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    int runs = 0;
    ScriptObject* setter = function([&](NativeCallInfo&) {
        ++runs;
        // The queued object goes from 3 to 23 properties in the middle of the walk, so the flush
        // cannot rely on its table staying the same size or in the same place.
        for (int i = 0; i < 20; ++i) {
            init->setVariable(name(("late" + std::to_string(i)).c_str()), ScriptAtom::integer(i), 0);
        }
        return ScriptAtom::undefined();
    });
    ASSERT_TRUE(proto->addProperty(name("v0"), atomOf(getter), atomOf(setter), 0));
    // The clip has no v0 of its own, so the flushed write finds the setter through the prototype
    // and runs it.
    clip->scriptObject->setProto(atomOf(proto), 0);
    ScriptObject::flushPendingProperties(clip->opaque());
    EXPECT_EQ(runs, 1);
    // v1 and v2 must still arrive if the growth happens before the walk reaches them.
    EXPECT_EQ(get(clip->scriptObject, "v1"), ScriptAtom::integer(1));
    EXPECT_EQ(get(clip->scriptObject, "v2"), ScriptAtom::integer(2));
    EXPECT_EQ(clip->scriptObject->findVariable(name("late0")), nullptr) << "what the object held when the flush began";
}

}  // namespace
