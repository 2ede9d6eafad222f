// ScriptObject::setVariable, the one write path of named properties: flags,
// array upkeep, prototype accessors, watches and setters with their nesting
// limits, names with a meaning, marked variables and bound fields; and the
// writes that script in a watch or setter pulls the ground from under.
#include "ClassicTest.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/WatchEntry.h"
#include "player/foundation/tables/RCObjectScriptNameHashTable.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Callbacks built with these helpers usually capture test locals by reference, so they must not
// run after the test body that made them has returned.
class SetVariableTest : public ClassicTest {
protected:
    // A function that runs body and gives back what it returns.
    // A watch callback that answers its new value after running body.
    ScriptObject* watcher(std::function<void(NativeCallInfo&)> body) {
        // A watch is called with the name, the old value, the proposed new value and the data
        // given to watch(). Handing back argv[2] accepts the proposed value unchanged, so a test
        // sees just the side effects of body.
        return function([body](NativeCallInfo& call) {
            body(call);
            return call.argv[2];
        });
    }
    // Stands in where addProperty() takes a getter that the test does not care about. It answers
    // undefined, so a test that reads back a real value through get() has read what the record
    // stores.
    ScriptObject* getter() {
        return function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    }
    // The object is handed to keep(), so a test can go on using the plain pointer although no
    // script variable refers to the array.
    ScriptObject* array() { return player->keep(player->newArrayObject(0)); }
    int32_t lengthOf(ScriptObject* obj) { return obj->getLength(); }
    // The root version and the action version move together, so the code under test meets a single
    // version whichever of the two it consults. The setting lasts until the next call, which is
    // why loops over versions call this at the start of each round.
    void setVersion(int v) {
        player->rootVersion = v;
        player->actionContext = true;
        player->actionVersion = v;
    }
};

TEST_F(SetVariableTest, ReadOnlyUnlessOverriddenAndTheOverrideIsNotStored) {
    ScriptObject* obj = newObject();
    set(obj, "ro", ScriptAtom::integer(1), ScriptVariable::kReadOnly);
    // A refused write is reported by a null record, and the old value has to survive it.
    EXPECT_EQ(set(obj, "ro", ScriptAtom::integer(2)), nullptr);
    EXPECT_EQ(get(obj, "ro"), ScriptAtom::integer(1));
    // The override is a permission for this one call. It must not end up in the record's flags, or
    // the permission would outlive the write that asked for it.
    ScriptVariable* r = set(obj, "ro", ScriptAtom::integer(3), ScriptVariable::kOverrideReadOnly);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(get(obj, "ro"), ScriptAtom::integer(3));
    EXPECT_FALSE(r->hasFlag(ScriptVariable::kOverrideReadOnly));
    // Creating a record is checked apart from overwriting one, since here the flags passed in are
    // the first ones the record gets.
    ScriptVariable* fresh = set(obj, "fresh", ScriptAtom::integer(4), ScriptVariable::kOverrideReadOnly);
    EXPECT_EQ(fresh->getFlags(), 0) << "a new record does not keep 0x40";
}

TEST_F(SetVariableTest, InvalidNamesAndRefusedAccessWriteNothing) {
    ScriptObject* obj = newObject();
    EXPECT_EQ(obj->setVariable(player->emptyName(), ScriptAtom::integer(1), 0), nullptr);
    EXPECT_EQ(obj->setVariable(str("s"), ScriptAtom::integer(1), 0), nullptr) << "a string is no name";
    // The object belongs to one context while the other is running, and the policy turns down
    // variable access alone. Other access modes still pass, so the null result comes from the
    // variable check.
    FakeSecurityContext mine{1}, theirs{2};
    obj->setSecurityContext(theirs.opaque());
    player->current = mine.opaque();
    player->accessPolicy = [](ScriptObject*, int mode) { return mode != ScriptObject::kAccessVariable; };
    EXPECT_EQ(set(obj, "x", ScriptAtom::integer(1)), nullptr);
    // Covers all three attempts above: a refusal has to come before a record is made, not leave an
    // empty one behind.
    EXPECT_EQ(obj->recordCount(), 0u);
}

TEST_F(SetVariableTest, VersionFlagUpkeep) {
    // Lists which version bits of an existing record survive a plain overwrite by content of the
    // given version. Versions 6 and 7 leave the same 0x480, then 8, 9 and 10 keep one more bit
    // each (0x1000, 0x2000, 0x4000), while version 5 leaves none.
    const struct {
        int version;
        uint16_t flagsLeft;
    } cases[] = {
        {5, 0}, {6, 0x480}, {7, 0x480}, {8, 0x1480}, {9, 0x3480}, {10, 0x7480},
    };
    for (const auto& c : cases) {
        // The record is made at version 10, so the version under test governs the second write
        // alone.
        setVersion(10);
        ScriptObject* obj = newObject();
        set(obj, "v", ScriptAtom::integer(1), ScriptVariable::kVersionFlags);
        setVersion(c.version);
        ScriptVariable* r = set(obj, "v", ScriptAtom::integer(2));
        EXPECT_EQ(r->getFlags() & ScriptVariable::kVersionFlags, c.flagsLeft) << "version " << c.version;
        // Flags the store carries itself stay (a store adds none).
        setVersion(10);
        set(obj, "w", ScriptAtom::integer(1), ScriptVariable::kVersionFlags);
        setVersion(c.version);
        // Clearing applies to the bits the record had before, not to those passed with the call.
        // At version 5 the old bits all go and kVersion10 alone remains, although the writing
        // content is older than 10.
        r = set(obj, "w", ScriptAtom::integer(3), ScriptVariable::kVersion10);
        EXPECT_EQ(r->getFlags() & ScriptVariable::kVersionFlags, c.flagsLeft | ScriptVariable::kVersion10);
    }
}

TEST_F(SetVariableTest, ArraysKeepTheirLength) {
    // (Making it an instance of "Array" is tested with the globals.)
    ScriptObject* a = array();
    EXPECT_EQ(lengthOf(a), 0);
    // The length is an ordinary record under its own name. That is why it can be found, watched
    // and, once its flag is cleared, deleted like other variables in the tests below.
    ScriptVariable* length = a->findVariable(name("length"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->getFlags(), 3) << "hidden and not deletable";
    set(a, "length", ScriptAtom::integer(3));
    set(a, "5", str("five"));
    // An element at or past the end moves the length to its index plus one: 5 gives 6.
    EXPECT_EQ(lengthOf(a), 6);
    set(a, "2", ScriptAtom::integer(2));
    EXPECT_EQ(lengthOf(a), 6) << "an element below the length leaves it";
    set(a, "name", ScriptAtom::integer(0));
    EXPECT_EQ(lengthOf(a), 6);

    // Shortening deletes the elements from the new length on, then stores.
    for (int i = 0; i < 6; ++i) {
        set(a, std::to_string(i).c_str(), ScriptAtom::integer(i));
    }
    set(a, "length", num(2.9));
    // The fraction is cut off, not rounded: 2.9 becomes 2, so element 1 stays and elements 2 to 5
    // go.
    EXPECT_EQ(lengthOf(a), 2);
    EXPECT_EQ(get(a, "1"), ScriptAtom::integer(1));
    for (const char* gone : {"2", "3", "4", "5"}) {
        EXPECT_EQ(a->findVariable(name(gone)), nullptr) << gone;
    }
    // A plain object keeps no length.
    ScriptObject* plain = newObject();
    set(plain, "7", ScriptAtom::integer(7));
    EXPECT_EQ(plain->findVariable(name("length")), nullptr);
}

TEST_F(SetVariableTest, OldContentParsesIndexNamesWithoutTheirInteger) {
    for (int version : {6, 7}) {
        setVersion(version);
        ScriptObject* a = array();
        set(a, "length", ScriptAtom::integer(3));
        const ScriptAtom seven = name("7");
        // Without its cached integer the name atom offers just its text, so the write has to parse
        // "7" to see an index. The atom is then passed to setVariable() directly.
        ClassicPlayerTestAccess::forgetCachedIndex(*player, seven);
        a->setVariable(seven, ScriptAtom::integer(7), 0);
        // Version 6 parses the text and extends the length to 7 + 1 = 8. Version 7 does not treat
        // the name as an index, so the length stays 3.
        EXPECT_EQ(lengthOf(a), version < 7 ? 8 : 3) << "version " << version;
    }
}

TEST_F(SetVariableTest, AHugeLengthShortensAtOnce) {
    ScriptObject* a = array();
    for (int i = 0; i < 3; ++i) {
        set(a, std::to_string(i).c_str(), ScriptAtom::integer(i));
    }
    set(a, "length", ScriptAtom::fromWord(0));  // the integer 0 keeps nothing
    // Deleting a variable leaves its slot in the record count. After shortening to 0 the count is
    // still 4, and taking off the record of "length" leaves the 3 deleted elements.
    EXPECT_EQ(a->recordCount() - 1, 0u + 3) << "three deleted records and length";
    for (int i = 0; i < 3; ++i) {
        set(a, std::to_string(i).c_str(), ScriptAtom::integer(i));
    }
    set(a, "length", num(2147483647.0));
    // Growing the length creates no elements, so the largest int is reached with just three
    // element records in the array.
    EXPECT_EQ(lengthOf(a), 2147483647);
    // 2^31 - 1 element names would take minutes; the records held decide.
    set(a, "length", ScriptAtom::integer(1));
    EXPECT_EQ(lengthOf(a), 1);
    EXPECT_EQ(get(a, "0"), ScriptAtom::integer(0));
    EXPECT_EQ(a->findVariable(name("1")), nullptr);
    EXPECT_EQ(a->findVariable(name("2")), nullptr);
    // An index at the int limit gives the largest length, not an overflow.
    set(a, "2147483647", ScriptAtom::integer(1));
    // Index plus one would be 2147483648, which does not fit the int32_t that getLength() returns,
    // so the length stops at 2147483647.
    EXPECT_EQ(lengthOf(a), 2147483647);
}

TEST_F(SetVariableTest, SetLengthFindsLengthAgainAfterItsWatch) {
    ScriptObject* a = array();
    set(a, "0", ScriptAtom::integer(0));
    set(a, "1", ScriptAtom::integer(1));
    // The watch moves the records (20 new names) and then deletes "length".
    ScriptObject* w = watcher([&](NativeCallInfo&) {
        // Twenty new names are more than the array has room for, so the records move while
        // setLength() is waiting for the watch. A pointer to the "length" record taken before the
        // call is stale afterwards, and the name has to be looked up again.
        for (int i = 0; i < 20; ++i) {
            set(a, ("w" + std::to_string(i)).c_str(), ScriptAtom::integer(i), ScriptVariable::kNoPrototypeAccessor);
        }
    });
    ASSERT_TRUE(a->watch(name("length"), atomOf(w), ScriptAtom::undefined(), true));
    // The length goes from 2 to 1, so element 1 must still be removed although the watch has moved
    // it in the meantime.
    a->setLength(1, false);
    EXPECT_EQ(lengthOf(a), 1);
    EXPECT_EQ(a->findVariable(name("1")), nullptr);
    EXPECT_EQ(get(a, "w19"), ScriptAtom::integer(19));

    ScriptObject* b = array();
    set(b, "0", ScriptAtom::integer(0));
    ScriptObject* remover = watcher([&](NativeCallInfo&) {
        ScriptVariable* length = b->findVariable(name("length"));
        // The record of "length" is made not deletable, so the flag has to be cleared before
        // deleteVariable() can take it away.
        length->clearFlags(ScriptVariable::kNotDeletable);
        b->deleteVariable(name("length"));
    });
    ASSERT_TRUE(b->watch(name("length"), atomOf(remover), ScriptAtom::undefined(), true));
    b->setLength(0, false);
    EXPECT_EQ(b->findVariable(name("length")), nullptr) << "gone: nothing more is done";
    // The requested length 0 would have removed this element. It survives because setLength()
    // stops once it no longer finds "length" after the watch.
    EXPECT_EQ(get(b, "0"), ScriptAtom::integer(0));
}

TEST_F(SetVariableTest, APrototypeSetterStandsForTheName) {
    ScriptObject* proto = newObject();
    std::vector<ScriptAtom> received;
    ScriptObject* setter = function([&](NativeCallInfo& call) {
        received.push_back(call.argv[0]);
        return ScriptAtom::undefined();
    });
    ASSERT_TRUE(proto->addProperty(name("x"), atomOf(getter()), atomOf(setter), 0));
    EXPECT_TRUE(proto->objFlags() & ScriptObject::kHasAccessors);
    ScriptObject* obj = newObject();
    set(obj, "__proto__", atomOf(proto));
    // Writing "__proto__" stores a variable and also sets the object's prototype link. Both ways
    // of asking must agree, since the accessor search of the next write follows the chain.
    EXPECT_EQ(obj->getProto(), proto);
    EXPECT_EQ(obj->protoLink(), proto);

    // The write names the instance, but the setter found on the prototype takes it. The caller
    // gets the prototype's record back, so code that goes on to change the returned record changes
    // the prototype and not obj.
    ScriptVariable* r = set(obj, "x", ScriptAtom::integer(5));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, proto->findVariable(name("x"))) << "the prototype's record answers";
    EXPECT_EQ(obj->findVariable(name("x")), nullptr) << "no record on the instance";
    EXPECT_EQ(received, std::vector<ScriptAtom>{ScriptAtom::integer(5)});

    // 0x200 bypasses the search: the instance gets its own record.
    r = set(obj, "x", ScriptAtom::integer(6), ScriptVariable::kNoPrototypeAccessor);
    EXPECT_EQ(obj->findVariable(name("x")), r);
    EXPECT_EQ(get(obj, "x"), ScriptAtom::integer(6));
    // Still the one call from the first write, so the setter did not see the 6.
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(SetVariableTest, OwnAccessorsRunWatchThenSetterThenStore) {
    ScriptObject* obj = newObject();
    std::vector<std::string> log;
    // Logs all four arguments, so the test pins their order as well as the order of the calls. The
    // watch then answers 10 in place of the proposed 1.
    ScriptObject* w = function([&](NativeCallInfo& call) {
        log.push_back("watch " + text(call.argv[0]) + " " + text(call.argv[1]) + " -> " +
                      text(call.argv[2]) + " " + text(call.argv[3]));
        return ScriptAtom::integer(10);
    });
    // The setter's own return value is ignored: 99 must appear neither in the log nor in the
    // record.
    ScriptObject* s = function([&](NativeCallInfo& call) {
        log.push_back("setter " + text(call.argv[0]));
        return ScriptAtom::integer(99);
    });
    ASSERT_TRUE(obj->addProperty(name("y"), atomOf(getter()), atomOf(s), 0));
    ASSERT_TRUE(obj->watch(name("y"), atomOf(w), str("data"), true));
    // Traced through: 1 is proposed, the watch turns it into 10, the setter receives 10, and 10 is
    // stored. Running the setter first would hand it the unfiltered 1.
    ScriptVariable* r = set(obj, "y", ScriptAtom::integer(1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"watch y undefined -> 1 data", "setter 10"}));
    EXPECT_EQ(get(obj, "y"), ScriptAtom::integer(10)) << "the watch's result is stored";
    EXPECT_EQ(player->argumentStack().m_iCount, 0) << "the calls leave the stack as they found it";
}

TEST_F(SetVariableTest, SettersRecurseSixtyFourLevelsFromSevenOn) {
    for (int version : {6, 7}) {
        setVersion(version);
        ScriptObject* obj = newObject();
        int calls = 0;
        // The setter writes the very property it serves, so each call tries to start another one
        // and the nesting limit alone ends the chain.
        ScriptObject* s = function([&](NativeCallInfo& call) {
            ++calls;
            set(obj, "r", call.argv[0]);
            return ScriptAtom::undefined();
        });
        ASSERT_TRUE(obj->addProperty(name("r"), atomOf(getter()), atomOf(s), 0));
        set(obj, "r", ScriptAtom::integer(1));
        // Before version 7 a setter is not entered again while it runs, which gives 1 call. From 7
        // on the outer call is followed by 64 nested ones, 65 in all, and the write after that no
        // longer calls it.
        EXPECT_EQ(calls, version < 7 ? 1 : 65) << "version " << version;
        WatchEntry* entry = obj->findWatchEntry(name("r"));
        // Both marks must be back at zero once the outermost write returns, or later writes would
        // start with part of their nesting already used up.
        EXPECT_EQ(entry->depth, 0);
        EXPECT_EQ(entry->busy, 0);
    }
}

TEST_F(SetVariableTest, VersionGatedAccessorsAreDroppedForOlderContent) {
    ScriptObject* obj = newObject();
    int calls = 0;
    ScriptObject* s = function([&](NativeCallInfo&) {
        ++calls;
        return ScriptAtom::undefined();
    });
    // The accessor is tagged for version 8, so a write by version 7 content treats the name as a
    // plain variable.
    ASSERT_TRUE(obj->addProperty(name("g"), atomOf(getter()), atomOf(s), ScriptVariable::kVersion8));
    setVersion(7);
    ScriptVariable* r = set(obj, "g", ScriptAtom::integer(2));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(r->hasFlag(ScriptVariable::kHasWatch));
    // The watch entry itself stays in the table. What goes is its setter and the record's
    // kHasWatch flag, and the value is then stored without a call.
    EXPECT_TRUE(obj->findWatchEntry(name("g"))->setter.atom().isUndefined());
    EXPECT_EQ(get(obj, "g"), ScriptAtom::integer(2));
}

TEST_F(SetVariableTest, AFlaggedRecordWithoutAnEntryAsksToQuit) {
    ScriptObject* obj = newObject();
    ScriptVariable* r = set(obj, "lost", ScriptAtom::integer(1));
    // kHasWatch promises that the watch table has an entry for the name. Setting the flag by hand
    // breaks that promise, and the write must then give up before storing: it returns null, keeps
    // the 1 and asks the player to quit.
    r->setFlags(gc, ScriptVariable::kHasWatch);
    EXPECT_EQ(set(obj, "lost", ScriptAtom::integer(2)), nullptr);
    EXPECT_TRUE(player->quitRequested());
    EXPECT_EQ(get(obj, "lost"), ScriptAtom::integer(1));
}

TEST_F(SetVariableTest, EventHandlerNamesSetTheirBits) {
    // The leading "on" must be in lower case, the rest may be in either case: "onenterframe" sets
    // bit 1 while "ONENTERFRAME" sets nothing. The whole name has to match, so "onLoadInit" does
    // not count as "onLoad".
    const struct {
        const char* name;
        uint32_t mask;
    } cases[] = {
        {"onLoad", 1},        {"onEnterFrame", 2},  {"ONENTERFRAME", 0},  {"onenterframe", 2},
        {"onDragOut", 1u << 16}, {"onConstruct", 1u << 18}, {"onScroller", 0}, {"onLoadInit", 0},
        {"online", 0},        {"other", 0},
    };
    for (int version : {6, 7}) {
        setVersion(version);
        for (const auto& c : cases) {
            // The request belongs to the player and outlasts the object, so it is reset for each
            // name. Otherwise a match in one round would make the next round look like one.
            player->setEventMaskRecompute(false);
            ScriptObject* obj = newObject();
            set(obj, c.name, ScriptAtom::integer(1));
            // Event names compare ignoring case at every version, but only
            // names that start with "on".
            EXPECT_EQ(obj->eventMask(), c.mask) << c.name << " at " << version;
            EXPECT_EQ(player->eventMaskRecompute(), c.mask != 0) << c.name << " at " << version;
        }
    }
}

TEST_F(SetVariableTest, ProtoAndResolveNames) {
    ScriptObject* obj = newObject();
    ScriptObject* proto = newObject();
    set(proto, "onLoad", ScriptAtom::integer(1));
    // Setting "onLoad" on proto has already raised the request. It is lowered here so that the
    // check below can be credited to the new prototype link.
    player->setEventMaskRecompute(false);
    set(obj, "__proto__", atomOf(proto));
    EXPECT_EQ(obj->protoLink(), proto);
    EXPECT_EQ(proto->refCount(), 3u) << "the record, the link and the keep";
    EXPECT_TRUE(player->eventMaskRecompute()) << "the new chain has an event handler";
    set(obj, "__proto__", ScriptAtom::integer(4));
    // A value that is not an object still replaces the variable but clears the link. The record
    // and the link each give up their reference, taking the count from 3 to 1.
    EXPECT_EQ(obj->protoLink(), nullptr);
    EXPECT_EQ(obj->getProto(), nullptr);
    EXPECT_EQ(proto->refCount(), 1u);

    set(obj, "__resolve", ScriptAtom::integer(1));
    // Only an object can serve as a handler, so the integer is stored without raising the flag.
    EXPECT_FALSE(obj->objFlags() & ScriptObject::kHasResolveHandler);
    set(obj, "__resolve", atomOf(proto));
    EXPECT_TRUE(obj->objFlags() & ScriptObject::kHasResolveHandler);
    EXPECT_EQ(obj->findResolveHandler(), obj->findVariable(name("__resolve")));
}

TEST_F(SetVariableTest, MarkedVariablesExceptWhileTheGlobalsAreBuilt) {
    ScriptObject* obj = newObject();
    // The object's setting decides whether a write marks the record, but the player's globals
    // phase overrules it. Both are switched back in turn, so each of the three writes differs from
    // the others by its state alone.
    obj->setMarkVariables(1);
    EXPECT_TRUE(set(obj, "a", ScriptAtom::integer(1))->hasFlag(ScriptVariable::kMarked));
    player->setBuildingGlobals(true);
    EXPECT_FALSE(set(obj, "b", ScriptAtom::integer(1))->hasFlag(ScriptVariable::kMarked));
    player->setBuildingGlobals(false);
    obj->setMarkVariables(0);
    EXPECT_FALSE(set(obj, "c", ScriptAtom::integer(1))->hasFlag(ScriptVariable::kMarked));
}

TEST_F(SetVariableTest, BoundTextFieldsAreMarkedThroughThePlayer) {
    ScriptObject* obj = newObject();
    set(obj, "quiet", ScriptAtom::integer(1));
    EXPECT_FALSE(player->hasBoundTextFields());

    FakeEditText score;
    FakeEditText scoreTwin;
    FakeEditText lives;
    // Two fields share one name to show that a name can have several listeners. The third is bound
    // under a full path, which a plain object's variable called "lives" would not match.
    player->bindField("score", &score);
    player->bindField("score", &scoreTwin);
    player->bindField("_level0.clip.lives", &lives);
    set(obj, "quiet", ScriptAtom::integer(2));
    EXPECT_EQ(score.pendingChange + scoreTwin.pendingChange + lives.pendingChange, 0) << "an unbound name marks none";
    set(obj, "score", ScriptAtom::integer(1));
    EXPECT_EQ(score.pendingChange, 1) << "every field of the name is marked";
    EXPECT_EQ(scoreTwin.pendingChange, 1);
    EXPECT_EQ(lives.pendingChange, 0);

    // A timeline object with a prototype also probes its variable's path,
    // and binds the variable to that path.
    TestTimeline* timeline = player->newTimeline("_level0.clip");
    ScriptObject* clip = timeline->scriptObject;
    set(clip, "__proto__", atomOf(newObject()));
    ScriptVariable* r = set(clip, "lives", ScriptAtom::integer(3));
    // The path is built from the timeline and the variable: "_level0.clip" and "lives" give
    // "_level0.clip.lives", the name that field was bound under.
    EXPECT_EQ(lives.pendingChange, 1) << "found by the variable's path";
    ASSERT_TRUE(r->m_value.atom().isBound());
    ScriptAtom bindingName;
    r->m_value.atom().getBindingName(&bindingName);
    EXPECT_EQ(bindingName, name("_level0.clip.lives"));
    // Pending updates are keyed by the word of the path's name atom and hold the address of the
    // variable's binding.
    uintptr_t pending = 0;
    ASSERT_TRUE(player->pendingTextFields()->get(static_cast<uintptr_t>(bindingName.word()), &pending, true));
    EXPECT_EQ(pending, reinterpret_cast<uintptr_t>(r->m_value.atom().binding()));
    // A new value keeps the binding.
    set(clip, "lives", ScriptAtom::integer(2));
    r = clip->findVariable(name("lives"));
    EXPECT_TRUE(r->m_value.atom().isBound());
    EXPECT_EQ(r->m_value.atom().intValue(), 2);
    // Deleting the variable takes its binding out of the pending updates.
    EXPECT_TRUE(clip->deleteVariable(name("lives")));
    // The table stores the binding as a bare address, so the entry has to leave together with the
    // variable that the binding belongs to.
    EXPECT_FALSE(player->pendingTextFields()->get(static_cast<uintptr_t>(bindingName.word()), &pending, true));
}

// ---- Script that runs in the middle of a write

TEST_F(SetVariableTest, AWatchThatMovesTheRecords) {
    ScriptObject* obj = newObject();
    set(obj, "p", ScriptAtom::integer(0));
    ScriptObject* w = function([&](NativeCallInfo&) {
        for (int i = 0; i < 20; ++i) {
            set(obj, ("m" + std::to_string(i)).c_str(), ScriptAtom::integer(i));
        }
        return ScriptAtom::integer(42);
    });
    ASSERT_TRUE(obj->watch(name("p"), atomOf(w), ScriptAtom::undefined(), true));
    ScriptVariable* const before = obj->records();
    ScriptVariable* r = set(obj, "p", ScriptAtom::integer(1));
    // Proves that the records really moved during the watch; without a move the checks below would
    // show nothing about stale pointers.
    EXPECT_NE(obj->records(), before);
    ASSERT_NE(r, nullptr);
    // The returned record must lie in the new array, found by name after the callback, because
    // callers go on to use it.
    EXPECT_EQ(r, obj->findVariable(name("p")));
    EXPECT_EQ(get(obj, "p"), ScriptAtom::integer(42));
    EXPECT_EQ(get(obj, "m19"), ScriptAtom::integer(19));
}

TEST_F(SetVariableTest, AWatchThatDeletesUnwatchesOrClears) {
    enum Action { kDelete, kUnwatch, kClearAll };
    for (Action action : {kDelete, kUnwatch, kClearAll}) {
        ScriptObject* obj = newObject();
        set(obj, "p", ScriptAtom::integer(0));
        set(obj, "other", ScriptAtom::integer(5));
        // Each action removes something the waiting write depends on: the record, the watch entry,
        // or all variables together with the watch table.
        ScriptObject* w = watcher([&](NativeCallInfo&) {
            switch (action) {
            case kDelete:
                obj->deleteVariable(name("p"));
                break;
            case kUnwatch:
                obj->unwatch(name("p"));
                break;
            case kClearAll:
                obj->clearAll();
                break;
            }
        });
        ASSERT_TRUE(obj->watch(name("p"), atomOf(w), ScriptAtom::undefined(), true));
        // If the record is gone after the watch, the write does not create it again and returns
        // null. If just the watch is gone, the record is still there and the accepted value is
        // stored.
        ScriptVariable* r = set(obj, "p", ScriptAtom::integer(1));
        switch (action) {
        case kDelete:
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(obj->findVariable(name("p")), nullptr);
            break;
        case kUnwatch:
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(get(obj, "p"), ScriptAtom::integer(1));
            EXPECT_FALSE(r->hasFlag(ScriptVariable::kHasWatch));
            EXPECT_EQ(obj->findWatchEntry(name("p")), nullptr);
            break;
        case kClearAll:
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(obj->findVariable(name("other")), nullptr);
            EXPECT_EQ(obj->info()->watchTable.value(), nullptr);
            break;
        }
    }
}

TEST_F(SetVariableTest, AWatchThatDropsTheLastReferenceToTheObject) {
    ScriptObject* holder = newObject();
    bool destroyed = false;
    Krgc::GCWeakRef* ref = nullptr;
    // The object lives only in holder's property; the watch deletes that.
    [&] {
        // The object is not passed to keep(), so holder's property is its sole counted reference.
        // The surrounding lambda takes the raw pointers off the stack before the final reap.
        ScriptObject* obj = player->newScriptObject(0);
        ref = gc->weakRefFor(obj);
        // The native data carries the address of the test's flag, which lets a destructor without
        // captures report that it ran.
        obj->ownInfo()->nativeDestructor = [](ScriptObject*, uintptr_t flag) { *reinterpret_cast<bool*>(flag) = true; };
        obj->setNativeData(reinterpret_cast<uintptr_t>(&destroyed));
        set(holder, "obj", atomOf(obj));
        set(obj, "p", ScriptAtom::integer(0));
        ScriptObject* w = watcher([&](NativeCallInfo&) {
            holder->deleteVariable(name("obj"));
            EXPECT_EQ(obj->refCount(), 0u);
            // The count is already 0 here, so just a pointer on the stack can save the object from
            // this reap. The write still has a value to store into it.
            gc->reapZCT(true);
        });
        ASSERT_TRUE(obj->watch(name("p"), atomOf(w), ScriptAtom::undefined(), true));
        ScriptVariable* r = set(obj, "p", ScriptAtom::integer(1));
        EXPECT_FALSE(destroyed) << "the stack keeps it until the write returns";
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_value.atom(), ScriptAtom::integer(1));
    }();
    // Passing false reaps without regard to the stack, so a stray copy of the pointer cannot keep
    // the object alive.
    gc->reapZCT(false);
    EXPECT_TRUE(destroyed) << "and it is reaped afterwards";
    EXPECT_EQ(ref->get(), nullptr);
}

TEST_F(SetVariableTest, APrototypeSetterThatGrowsOrDropsThePrototype) {
    for (bool drop : {false, true}) {
        ScriptObject* obj = newObject();
        // Not passed to keep(), so in the drop round deleting "__proto__" takes away the
        // prototype's counted references while its own setter is running.
        ScriptObject* proto = player->newScriptObject(0);
        int calls = 0;
        ScriptObject* s = function([&](NativeCallInfo&) {
            ++calls;
            for (int i = 0; i < 20; ++i) {
                set(proto, ("g" + std::to_string(i)).c_str(), ScriptAtom::integer(i));
            }
            if (drop) {
                obj->deleteVariable(name("__proto__"));
                gc->reapZCT(true);
            }
            return ScriptAtom::undefined();
        });
        ASSERT_TRUE(proto->addProperty(name("x"), atomOf(getter()), atomOf(s), 0));
        set(obj, "__proto__", atomOf(proto), ScriptVariable::kHidden);
        ScriptVariable* r = set(obj, "x", ScriptAtom::integer(5));
        EXPECT_EQ(calls, 1);
        ASSERT_NE(r, nullptr);
        // The setter has added 20 names to the prototype, so the record found before the call may
        // have moved. In the drop round the prototype must also outlive the reap for this lookup
        // to work.
        EXPECT_EQ(r, proto->findVariable(name("x"))) << "found again in the grown prototype";
        EXPECT_EQ(obj->findVariable(name("x")), nullptr);
        EXPECT_EQ(get(proto, "g19"), ScriptAtom::integer(19));
        EXPECT_TRUE(r->hasFlag(ScriptVariable::kHasWatch));
    }
}

// The out-of-memory abort unwinds through a write whose watch or setter
// aborts: the entry's depth or busy mark is taken back on the way out. The
// heap stays aborted for the rest of a test, so each test aborts once.
class AbortInsideSetVariableTest : public SetVariableTest {
protected:
    WatchEntry* abortInside(bool watch, int version) {
        setVersion(version);
        ScriptObject* obj = newObject();
        // One record more than fit in 2^32 bytes, so the request is too large whatever the record
        // size. With 16-byte records it would be 268435457 records, or 4294967312 bytes.
        const uint64_t tooLarge = (uint64_t{1} << 32) / sizeof(ScriptVariable) + 1;
        ScriptObject* aborting = function([&](NativeCallInfo&) {
            player->newScriptObject(static_cast<int>(tooLarge));
            return ScriptAtom::undefined();
        });
        if (watch) {
            EXPECT_TRUE(obj->watch(name("a"), atomOf(aborting), ScriptAtom::undefined(), true));
        } else {
            EXPECT_TRUE(obj->addProperty(name("a"), atomOf(getter()), atomOf(aborting), 0));
        }
        // The entry is fetched before the write, because the abort leaves that write without a
        // result, and is returned so the caller can check its marks.
        WatchEntry* entry = obj->findWatchEntry(name("a"));
        const auto run = runExpectingAbort([&] { set(obj, "a", ScriptAtom::integer(1)); });
        EXPECT_FALSE(run.completed);
        return entry;
    }
};

TEST_F(AbortInsideSetVariableTest, ASetterOfVersionSeven) {
    WatchEntry* entry = abortInside(false, 7);
    EXPECT_EQ(entry->depth, 0);
    EXPECT_EQ(entry->busy, 0);
}

TEST_F(AbortInsideSetVariableTest, AWatchOfVersionSix) {
    WatchEntry* entry = abortInside(true, 6);
    EXPECT_EQ(entry->depth, 0);
    EXPECT_EQ(entry->busy, 0);
}

TEST_F(SetVariableTest, WritesDuringMarkingKeepWhatTheyStore) {
    // Two full objects: one is written in place, the other grows a new array.
    ScriptObject* inPlace = newObject();
    ScriptObject* growing = newObject();
    for (ScriptObject* obj : {inPlace, growing}) {
        for (int i = 0; i < 4; ++i) {
            set(obj, ("k" + std::to_string(i)).c_str(), ScriptAtom::integer(i));
        }
        // Both arrays must be full: overwriting "k0" then reuses a slot, while the new name "k4"
        // forces a larger array.
        ASSERT_EQ(obj->recordCount(), obj->capacity());
    }
    // A cycle whose marking has scanned everything the roots reach.
    gc->startCycle();
    ASSERT_TRUE(gc->isMarking());
    gc->markRoots(false);
    gc->drainMarkStack(false);
    ASSERT_TRUE(Krgc::GC::isMarked(inPlace->records()));
    ASSERT_TRUE(Krgc::GC::isMarked(growing->records()));
    // The weak references are rooted: the marking ignores the stack.
    Krgc::GCWeakRef* refs[2] = {};
    Krgc::GCRoot root(gc, refs, sizeof refs);
    // The new objects are held by nothing but the two variables written here, since the pointers a
    // and b end with this lambda. The rooted weak references observe them without keeping them
    // alive.
    [&] {
        ScriptObject* a = player->newScriptObject(0);
        ScriptObject* b = player->newScriptObject(0);
        refs[0] = gc->weakRefFor(a);
        refs[1] = gc->weakRefFor(b);
        set(inPlace, "k0", atomOf(a));
        set(growing, "k4", atomOf(b));
    }();
    gc->finishMarking(false);
    ASSERT_NE(refs[0]->get(), nullptr) << "the scanned array was queued again";
    ASSERT_NE(refs[1]->get(), nullptr) << "the new array was reached";
    EXPECT_EQ(get(inPlace, "k0").objectValue(), refs[0]->get());
    EXPECT_EQ(get(growing, "k4").objectValue(), refs[1]->get());
}

}  // namespace
