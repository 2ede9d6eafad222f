// Variable records and name tables: the record store of a new object, the
// index and its growth, compaction of deleted records, the enumeration
// cursor, exact and case-blind lookup, record flags and extensions, and
// deletion.
#include "ClassicTest.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVarIndexNameHashTable.h"
#include "player/classic/model/VariableIterator.h"
#include "player/foundation/text/StringRep16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ScriptRecordsTest : public ClassicTest {
protected:
    // Sets v<first> ... with their numbers as values.
    void fill(ScriptObject* obj, int first, int count) {
        // Each set searches for its name before adding it, so filling can make the index, unlike
        // appendDistinctRecord. A failed assertion here leaves only this helper; the calling test
        // goes on.
        for (int i = first; i < first + count; ++i) {
            ASSERT_NE(set(obj, ("v" + std::to_string(i)).c_str(), ScriptAtom::integer(i)), nullptr);
        }
    }
};

// Returns the names in the order the iterator yields them, from the last record to the first when
// reverse is set. A null object gives an empty list.
std::vector<std::string> namesOf(ScriptObject* obj, bool reverse) {
    std::vector<std::string> names;
    VariableIterator it(obj, reverse);
    while (ScriptVariable* record = it.next()) {
        const uint16_t* units = record->nameString()->chars();
        // Each 16-bit unit is narrowed to a char, which keeps only ASCII names intact; the names
        // in these tests are ASCII.
        names.emplace_back(units, units + record->nameString()->length());
    }
    return names;
}


// A hint of zero or less gives room for 4 records, and a positive hint is taken as it is. From 8
// on an index is due, sized to the smallest power of two that is not below the hint: 8 gives 8
// slots, 9 gives 16 and 100 gives 128.
TEST_F(ScriptRecordsTest, ANewObjectsRecordStore) {
    const struct {
        int hint;
        uint32_t capacity;
        uint32_t index;
    } cases[] = {{0, 4, 0}, {-5, 4, 0}, {7, 7, 0}, {8, 8, 8}, {9, 9, 16}, {100, 100, 128}};
    for (const auto& c : cases) {
        ScriptObject* obj = newObject(c.hint);
        EXPECT_EQ(obj->capacity(), c.capacity) << "hint " << c.hint;
        EXPECT_EQ(obj->recordCount(), 0u);
        // The last-found cache points at the start of the record array even before there is a
        // record, so a lookup has a valid address to look at first.
        EXPECT_EQ(obj->lastFound(), obj->records());
        // A new object refers to the player's one shared default info and has no info of its own.
        EXPECT_EQ(obj->info(), player->sharedDefaultInfo());
        EXPECT_EQ(obj->protoLink(), nullptr);
        EXPECT_EQ(obj->kind(), ScriptObject::kKindPlain);
        EXPECT_TRUE(obj->value().atom().isUndefined());
        if (c.index) {
            ASSERT_NE(obj->index(), nullptr) << "hint " << c.hint;
            EXPECT_EQ(obj->index()->capacity(), c.index);
        } else {
            EXPECT_EQ(obj->index(), nullptr) << "hint " << c.hint;
        }
    }
    // A requested quit suppresses the index, as the next test shows, so the index sizes above hold
    // only while this is false.
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(ScriptRecordsTest, NoIndexWhileTheQuitIsRequested) {
    player->setQuitRequested(true);
    ScriptObject* obj = newObject(8);
    // A hint of 8 would otherwise make an index due. The caller must accept a null index here even
    // though the object has the room that normally brings one.
    EXPECT_EQ(obj->index(), nullptr);
    fill(obj, 0, 3);
    EXPECT_EQ(get(obj, "v2"), ScriptAtom::integer(2)) << "lookups scan the records";
}

TEST_F(ScriptRecordsTest, OldContentKeepsNewObjectsOutOfTheZeroCountTable) {
    // The second number of each context is its content version. Under version 8 a new object has
    // count zero without being in the zero count table; under version 9 it enters the table at
    // once.
    FakeSecurityContext v8{1, 8}, v9{1, 9};
    player->current = v8.opaque();
    ScriptObject* old = player->newScriptObject(0);
    EXPECT_FALSE(old->inZCT());
    EXPECT_EQ(old->refCount(), 0u);
    EXPECT_EQ(old->securityContext(), v8.opaque());
    player->current = v9.opaque();
    EXPECT_TRUE(player->newScriptObject(0)->inZCT());
}

TEST_F(ScriptRecordsTest, TheNinthRecordMakesTheIndex) {
    ScriptObject* obj = newObject(0);
    fill(obj, 0, 8);
    // Growing to 8 records does not bring an index, although creating an object with the hint 8
    // does. The capacity has doubled from 4 to 8 by now and the array is full, so the next record
    // is the one that crosses the limit.
    EXPECT_EQ(obj->index(), nullptr);
    EXPECT_EQ(obj->capacity(), 8u);
    fill(obj, 8, 1);
    ASSERT_NE(obj->index(), nullptr);
    EXPECT_EQ(obj->index()->capacity(), 16u);
    // The index has to take in the eight records that were there before it, not only the ninth.
    EXPECT_EQ(obj->index()->usedSlots(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(get(obj, ("v" + std::to_string(i)).c_str()), ScriptAtom::integer(i));
    }
}

TEST_F(ScriptRecordsTest, TheIndexIsMadeByTheFirstLookupThatNeedsIt) {
    for (int version : {6, 7}) {
        player->rootVersion = version;
        // Records appended without a search (as the readers of outside data
        // append them) make no index, however many.
        ScriptObject* obj = newObject(0);
        for (int i = 0; i < 20; ++i) {
            ASSERT_NE(obj->appendDistinctRecord(name(("v" + std::to_string(i)).c_str()), ScriptAtom::integer(i)),
                      nullptr);
        }
        // madeIndex() only reports an index that exists, while index() makes one that is due.
        // Using index() here would create the very thing whose absence is being checked.
        EXPECT_EQ(obj->madeIndex(), nullptr) << "version " << version;
        // The first lookup makes it with every record in it, and finds
        // through it what a scan of the records finds.
        EXPECT_EQ(get(obj, "v13"), ScriptAtom::integer(13));
        ASSERT_NE(obj->madeIndex(), nullptr);
        EXPECT_EQ(obj->madeIndex()->usedSlots(), 20u);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(get(obj, ("v" + std::to_string(i)).c_str()), ScriptAtom::integer(i)) << i;
            // Below version 7 the index must also find a name spelled in the other case, so V3
            // reaches the record v3. From version 7 on the same lookup has to fail.
            EXPECT_EQ(obj->findVariable(name(("V" + std::to_string(i)).c_str())) != nullptr, version < 7) << i;
        }
        EXPECT_EQ(obj->findVariableExact(name("v20")), nullptr);
        // Records added after it go into it.
        set(obj, "later", ScriptAtom::integer(-1));
        EXPECT_EQ(obj->madeIndex()->usedSlots(), 21u);
        EXPECT_EQ(get(obj, "later"), ScriptAtom::integer(-1));
    }
}

TEST_F(ScriptRecordsTest, ADueIndexWaitsWhileTheRecordsAreFew) {
    // Made with room for 22 records: the index is due, but lookups among
    // two records scan them.
    ScriptObject* roomy = newObject(22);
    set(roomy, "a", ScriptAtom::integer(1));
    set(roomy, "b", ScriptAtom::integer(2));
    EXPECT_EQ(get(roomy, "a"), ScriptAtom::integer(1));
    EXPECT_EQ(get(roomy, "b"), ScriptAtom::integer(2));
    // Neither the two sets nor the two gets have made the index, so a caller that only wants to
    // look must use madeIndex().
    EXPECT_EQ(roomy->madeIndex(), nullptr);
    ASSERT_NE(roomy->index(), nullptr) << "asked for, a due index is made";
    // The size comes from the room of 22 records, rounded up to 32, and not from the two records
    // that are present.
    EXPECT_EQ(roomy->index()->capacity(), 32u);
    EXPECT_EQ(roomy->index()->usedSlots(), 2u);

    // A deletion's lookup makes the index, and the deleted record leaves
    // it: the name is not found, and found again once set again (as the
    // last record).
    ScriptObject* obj = newObject(0);
    // Appending skips the search, so twelve records can exist with no index, which leaves the
    // deletion below as the first lookup.
    for (int i = 0; i < 12; ++i) {
        obj->appendDistinctRecord(name(("v" + std::to_string(i)).c_str()), ScriptAtom::integer(i));
    }
    ASSERT_EQ(obj->madeIndex(), nullptr);
    ASSERT_TRUE(obj->deleteVariable(name("v4")));
    ASSERT_NE(obj->madeIndex(), nullptr);
    EXPECT_EQ(obj->findVariable(name("v4")), nullptr);
    EXPECT_EQ(get(obj, "v5"), ScriptAtom::integer(5));
    set(obj, "v4", ScriptAtom::integer(44));
    EXPECT_EQ(get(obj, "v4"), ScriptAtom::integer(44));
    // Setting a deleted name again appends a new record and does not revive the old place, so
    // enumeration order changes: v4 now comes after v11.
    EXPECT_EQ(namesOf(obj, false).back(), "v4");
}

// When the array is full, an addition compares the live records with three quarters of the
// capacity. With 4 records and 2 deleted, 2 is below 3 and the capacity stays 4; with 1 deleted, 3
// is not below 3 and it doubles to 8. For 8 records the limit is 6: 5 live stay at 8, and 6 live
// go to 16.
TEST_F(ScriptRecordsTest, AFullArrayIsCompactedOrDoubledByItsDeletedRecords) {
    // 4 live < 3/4 of the capacity: the same capacity without the deleted.
    const struct {
        int hint;
        int deleted;
        uint32_t capacity;
    } cases[] = {{4, 2, 4}, {4, 1, 8}, {8, 3, 8}, {8, 2, 16}};
    for (const auto& c : cases) {
        ScriptObject* obj = newObject(c.hint);
        fill(obj, 0, c.hint);
        ASSERT_EQ(obj->recordCount(), static_cast<uint32_t>(c.hint));
        for (int i = 0; i < c.deleted; ++i) {
            // Deletes v0, v2, v4 and so on, leaving gaps between live records, so that compaction
            // has to move records and not merely cut off the end.
            ASSERT_TRUE(obj->deleteVariable(name(("v" + std::to_string(2 * i)).c_str())));
        }
        // Only the address is kept, for comparison. Either outcome puts the records in a new
        // array, so record pointers taken before an addition to a full array must not be used
        // after it.
        ScriptVariable* const before = obj->records();
        ASSERT_NE(set(obj, "added", ScriptAtom::integer(-1)), nullptr);
        EXPECT_NE(obj->records(), before) << "a new array";
        EXPECT_EQ(obj->capacity(), c.capacity) << c.hint << " with " << c.deleted << " deleted";
        EXPECT_EQ(obj->recordCount(), static_cast<uint32_t>(c.hint - c.deleted + 1));
        // Every live record is found, through the rebuilt index when there is one.
        for (int i = 0; i < c.hint; ++i) {
            const bool deleted = i % 2 == 0 && i / 2 < c.deleted;
            const ScriptAtom value = get(obj, ("v" + std::to_string(i)).c_str());
            // The fixture's get answers the word 0 for a name that has no record.
            EXPECT_EQ(value, deleted ? ScriptAtom::fromWord(0) : ScriptAtom::integer(i));
        }
        EXPECT_EQ(get(obj, "added"), ScriptAtom::integer(-1));
        // An object made with room for 4 has no index even after doubling to 8, so these checks
        // apply to the objects made with 8. Records change places in the new array, and the index
        // has to be rebuilt to match.
        if (obj->index()) {
            EXPECT_EQ(obj->index()->deletedSlots(), 0u) << "the index was rebuilt";
            EXPECT_EQ(obj->index()->usedSlots(), obj->recordCount());
        }
    }
}

TEST_F(ScriptRecordsTest, TheIndexRebuildsInPlaceOnceFiveSlotsAreDeleted) {
    ScriptObject* obj = newObject(16);
    // Asking for the index while the object is empty makes it now, so every later insertion and
    // removal passes through it. The pointer is used again after the rebuild, which reuses the
    // same table.
    ScriptVarIndexNameHashTable* index = obj->index();
    ASSERT_EQ(index->capacity(), 16u);
    // Twelve records leave room in the array of 16, so the next addition does not replace the
    // array and the rebuild below comes from the index alone.
    fill(obj, 0, 12);
    EXPECT_EQ(index->usedSlots(), 12u);
    for (int i = 0; i < 5; ++i) {
        obj->deleteVariable(name(("v" + std::to_string(i)).c_str()));
    }
    EXPECT_EQ(index->deletedSlots(), 5u);
    EXPECT_EQ(index->usedSlots(), 12u) << "removal does not lower the used count";
    // The next insert finds 5 x 13 >= 4 x 16 and rebuilds, keeping 16 slots.
    fill(obj, 100, 1);
    EXPECT_EQ(index->capacity(), 16u);
    EXPECT_EQ(index->deletedSlots(), 0u);
    // The rebuild drops the deleted slots from the count: 12 used, less 5 deleted, plus the new
    // v100, makes 8.
    EXPECT_EQ(index->usedSlots(), 8u);

    // With fewer deleted slots the rebuild doubles.
    ScriptObject* other = newObject(16);
    fill(other, 0, 12);
    for (int i = 0; i < 4; ++i) {
        other->deleteVariable(name(("v" + std::to_string(i)).c_str()));
    }
    fill(other, 100, 1);
    // The load is the same as before, 13 slots of 16 with the new one, but four deleted slots are
    // too few for a rebuild in place, so the table doubles.
    EXPECT_EQ(other->index()->capacity(), 32u);
}

TEST_F(ScriptRecordsTest, TheIteratorSkipsDeletedRecordsBothWays) {
    ScriptObject* obj = newObject(0);
    set(obj, "a", ScriptAtom::integer(1));
    set(obj, "b", ScriptAtom::integer(2), ScriptVariable::kHidden);
    set(obj, "c", ScriptAtom::integer(3));
    EXPECT_EQ(namesOf(obj, false), (std::vector<std::string>{"a", "b", "c"})) << "flags are not looked at";
    ASSERT_TRUE(obj->deleteVariable(name("b")));
    EXPECT_EQ(namesOf(obj, false), (std::vector<std::string>{"a", "c"}));
    // The reverse walk has to pass over the gap left by b just as the forward walk does.
    EXPECT_EQ(namesOf(obj, true), (std::vector<std::string>{"c", "a"}));
    EXPECT_TRUE(namesOf(nullptr, false).empty());
}

TEST_F(ScriptRecordsTest, CaseRulesFollowTheRootMovie) {
    // Hint 0 gives an object with no index due and hint 16 one with an index due; the case rules
    // must not depend on which it is.
    for (int hint : {0, 16}) {
        for (int version : {6, 7}) {
            player->rootVersion = version;
            ScriptObject* obj = newObject(hint);
            set(obj, "x", ScriptAtom::integer(1));
            set(obj, "Other", ScriptAtom::integer(2));
            const bool found = obj->findVariable(name("X")) != nullptr;
            EXPECT_EQ(found, version < 7) << "hint " << hint << " version " << version;
            EXPECT_EQ(obj->findVariable(name("OTHER")) != nullptr, version < 7);
            // Exact lookup never folds.
            EXPECT_EQ(obj->findVariableExact(name("X")), nullptr);
            // Assigning the other spelling writes the same record below 7.
            set(obj, "X", ScriptAtom::integer(5));
            // Below version 7 "X" and "x" name one record, so x reads 5 and the object keeps two
            // records. From version 7 on "X" becomes a third record and x keeps its 1.
            EXPECT_EQ(get(obj, "x"), ScriptAtom::integer(version < 7 ? 5 : 1));
            EXPECT_EQ(obj->recordCount(), version < 7 ? 2u : 3u);
        }
    }
}

TEST_F(ScriptRecordsTest, TheLastFoundRecordAnswersFirst) {
    ScriptObject* obj = newObject(0);
    set(obj, "a", ScriptAtom::integer(1));
    // The returned pointer stays good for the checks below because both records fit in the first
    // array of 4; growth would move them.
    ScriptVariable* b = set(obj, "b", ScriptAtom::integer(2));
    obj->findVariableExact(name("a"));
    EXPECT_EQ(obj->lastFound(), obj->records());
    EXPECT_EQ(obj->findVariableExact(name("b")), b);
    EXPECT_EQ(obj->lastFound(), b);
    obj->findVariable(name("a"));
    // Only the exact lookup moves the cache. After the case-aware search for a, it still points at
    // b.
    EXPECT_EQ(obj->lastFound(), b) << "the case-aware lookup only reads the cache";
}

TEST_F(ScriptRecordsTest, FlagsNameWordsAndExtensions) {
    ScriptObject* obj = newObject(0);
    // The two flags are 1 and 2, so together they read back as 3. The record pointer is used
    // throughout, which works because the object never outgrows its first 4 records.
    ScriptVariable* r = set(obj, "f", ScriptAtom::integer(1), ScriptVariable::kHidden | ScriptVariable::kNotDeletable);
    EXPECT_EQ(r->getFlags(), 3);
    EXPECT_EQ(r->extension(), nullptr) << "flags 1 and 2 live in the name word";
    EXPECT_EQ(r->getName(), name("f"));
    r->setFlags(gc, 0);
    EXPECT_EQ(r->extension(), nullptr);
    // This flag does not fit beside the name, so the record gets an extension. From then on the
    // name, the flags and the state byte are reached through it, and lookup by name must still
    // find the record.
    r->setFlags(gc, ScriptVariable::kVersion8);
    ASSERT_NE(r->extension(), nullptr);
    EXPECT_EQ(r->getFlags(), 0x1003);
    EXPECT_EQ(r->getName(), name("f")) << "the name moves into the extension";
    EXPECT_EQ(obj->findVariable(name("f")), r);
    EXPECT_EQ(r->getStateByte(), 0);
    r->markState(gc);
    EXPECT_TRUE(r->stateBit0());
    EXPECT_FALSE(r->stateBit1());
    r->setStateByte(gc, 2);
    EXPECT_TRUE(r->stateBit1());
    r->clearFlags(0x1001);
    // Clearing removes just the given bits: 0x1003 without 0x1001 leaves 2.
    EXPECT_EQ(r->getFlags(), 2);
    // Renaming writes a fresh name word, so whoever renames a record and wants to keep its flags
    // must set them again afterwards.
    r->setName(name("g"));
    EXPECT_EQ(r->extension(), nullptr) << "a new name drops the extension link and the flags";
    EXPECT_EQ(r->getFlags(), 0);

    ScriptVariable* s = set(obj, "s", ScriptAtom::integer(2));
    s->setStateByte(gc, 0);
    EXPECT_EQ(s->extension(), nullptr) << "a zero state makes no extension";
    s->setFlags(gc, ScriptVariable::kHasWatch);
    // Clearing an extended record must drop the extension link along with the name, since both are
    // held in the name word, and must reset the value to undefined.
    s->clear();
    EXPECT_FALSE(s->isLive());
    EXPECT_TRUE(s->m_value.atom().isUndefined());
    EXPECT_EQ(s->m_nameWord, 0u);
}

TEST_F(ScriptRecordsTest, Deletion) {
    ScriptObject* obj = newObject(0);
    ScriptObject* target = newObject(0);
    set(obj, "keep", ScriptAtom::integer(1), ScriptVariable::kNotDeletable);
    // False is the answer both for a protected record and for a name that does not exist, so a
    // caller cannot tell the two apart from the result.
    EXPECT_FALSE(obj->deleteVariable(name("keep")));
    EXPECT_EQ(get(obj, "keep"), ScriptAtom::integer(1));
    EXPECT_FALSE(obj->deleteVariable(name("absent")));

    set(obj, "onEnterFrame", atomOf(target));
    // Setting a handler under an event name raises that event's bit in the object's mask, here bit
    // 1, and deleting the record has to lower it again.
    EXPECT_EQ(obj->eventMask(), 2u);
    set(obj, "__resolve", atomOf(target));
    EXPECT_TRUE(obj->objFlags() & ScriptObject::kHasResolveHandler);
    EXPECT_EQ(target->refCount(), 3u);  // two records and the player's keep
    EXPECT_TRUE(obj->deleteVariable(name("onEnterFrame")));
    EXPECT_EQ(obj->eventMask(), 0u);
    EXPECT_TRUE(obj->deleteVariable(name("__resolve")));
    EXPECT_FALSE(obj->objFlags() & ScriptObject::kHasResolveHandler);
    // Only the keep made by newObject remains: the two deletions have each given back one of the
    // three counts.
    EXPECT_EQ(target->refCount(), 1u) << "deleted records release their values";

    // A number under "__resolve" leaves the object's resolve bit alone.
    obj->setObjFlags(ScriptObject::kHasResolveHandler);
    set(obj, "__resolve", ScriptAtom::integer(4));
    // The bit was set by hand beforehand, so that it would show if deleting a plain number cleared
    // it. Only a deleted handler object takes the bit away.
    EXPECT_TRUE(obj->deleteVariable(name("__resolve")));
    EXPECT_TRUE(obj->objFlags() & ScriptObject::kHasResolveHandler);
}

TEST_F(ScriptRecordsTest, ARecordArrayBeyondThirtyTwoBitsAborts) {
    // The collector's limit, computed from the record size.
    const uint64_t limit = (uint64_t{1} << 32) / sizeof(ScriptVariable);
    EXPECT_FALSE(ScriptObject::capacityTooLarge(limit - 1));
    EXPECT_TRUE(ScriptObject::capacityTooLarge(limit + 1));
    // The hint must still be positive as an int, since a negative one would just give the smallest
    // capacity. The division by the record size ensures this: with 16-byte records, for example,
    // the limit is 268435456, far below the largest int.
    const auto run = runExpectingAbort([&] { player->newScriptObject(static_cast<int>(limit + 1)); });
    // An oversized request ends the run instead of returning null, so callers of newScriptObject
    // get no failure to handle for this case.
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.output,
              "Implementation limit exceeded: attempting to allocate too-large object\n"
              "error: out of memory\n");
}

}  // namespace
