// A table that would grow past 2^27 words: with the owner's toplevel the
// growth raises Error 1000 ("The system is out of memory.") and leaves the
// table as it was; without one the process ends as too large.
//
// No test can hold a real array of 2^27 words, so the table is given the two
// words of a full table of that capacity (its data model: the array's
// address, and a size word with log2 of the capacity plus 1 in bits 27 to 31
// and the pairs in use below) over a small real array. Growth refuses before
// it reads the array; the words are put back before the table is destroyed.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/TestToplevel.h"

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/tables/AtomHashtable.h"
#include "vm/values/tables/HeapHashtable.h"

#include <array>
#include <cstring>

namespace tolvane {
namespace {

using Krgc::GC;

struct TableHolder final : Krgc::GCFinalizedObject {
    ~TableHolder() override { table.destroy(); }
    AtomHashtable table;
};

// The size word of a table of 2^27 words that the next insertion fills.
constexpr uint32_t kLimitLog = 27;
constexpr uint32_t limitSizeWord()
{
    constexpr uint64_t capacity = AtomHashtable::kMaxGrowthWords;
    constexpr auto pairsInUse = static_cast<uint32_t>(2 * capacity / 5);
    return (kLimitLog + 1) << AtomHashtable::kLogShift | pairsInUse;
}
static_assert(sizeof(AtomHashtable) == sizeof(uintptr_t) + sizeof(uintptr_t), "two words: address, size");

class TableGrowthLimitTest : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        toplevel = std::make_unique<TestToplevel>(core);
    }
    void TearDown() override
    {
        toplevel.reset();
        AvmCoreTest::TearDown();
    }

    // Gives a table with an array the size word of a full table at the limit
    // and answers its real size word.
    static uint32_t pretendFullAtTheLimit(AtomHashtable& table)
    {
        uint32_t real;
        std::memcpy(&real, reinterpret_cast<char*>(&table) + sizeof(uintptr_t), sizeof real);
        const uint32_t limit = limitSizeWord();
        std::memcpy(reinterpret_cast<char*>(&table) + sizeof(uintptr_t), &limit, sizeof limit);
        return real;
    }
    static void restore(AtomHashtable& table, uint32_t sizeWord)
    {
        std::memcpy(reinterpret_cast<char*>(&table) + sizeof(uintptr_t), &sizeWord, sizeof sizeWord);
    }
    static std::array<unsigned char, sizeof(AtomHashtable)> words(const AtomHashtable& table)
    {
        std::array<unsigned char, sizeof(AtomHashtable)> bytes;
        std::memcpy(bytes.data(), &table, sizeof table);
        return bytes;
    }

    // The put raises Error 1000 and leaves the table's words as they were.
    template <class Put>
    void expectOutOfMemory(AtomHashtable& table, Put&& put)
    {
        ASSERT_TRUE(table.isFull());
        ASSERT_EQ(table.capacity(), AtomHashtable::kMaxGrowthWords);
        const auto before = words(table);
        const auto error = toplevel->catchError(put);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, 1000);
        EXPECT_EQ(error->message, "Error #1000: The system is out of memory.");
        EXPECT_EQ(words(table), before);
    }

    std::unique_ptr<TestToplevel> toplevel;
};

TEST_F(TableGrowthLimitTest, AnAtomTableAtTheLimitRaisesError1000ThroughTheToplevel)
{
    TableHolder* holder[1] = {new (gc, GC::kZero | GC::kContainsPointers) TableHolder};
    Krgc::GCRoot root(gc, holder, sizeof holder);
    AtomHashtable& table = holder[0]->table;
    table.initCapacity(gc, 2);
    table.add(integerToAtom(1), core->kglobal->toAtom());
    const uint32_t real = pretendFullAtTheLimit(table);
    expectOutOfMemory(table, [&] { table.put(integerToAtom(2), kTrueAtom, toplevel->toplevel()); });
    expectOutOfMemory(table, [&] { table.grow(toplevel->toplevel()); });
    restore(table, real);
    // The pair stored before is still there, counted once.
    EXPECT_EQ(table.get(integerToAtom(1)), core->kglobal->toAtom());
    EXPECT_EQ(table.count(), 1u);
}

TEST_F(TableGrowthLimitTest, AHeapTablePassesItsOwnersToplevelToTheGrowth)
{
    HeapHashtable* table[1] = {HeapHashtable::create(gc)};
    Krgc::GCRoot root(gc, table, sizeof table);
    const uint32_t real = pretendFullAtTheLimit(table[0]->ht);
    expectOutOfMemory(table[0]->ht, [&] { table[0]->put(integerToAtom(3), kTrueAtom, toplevel->toplevel()); });
    restore(table[0]->ht, real);
    EXPECT_FALSE(table[0]->contains(integerToAtom(3)));
}

TEST_F(TableGrowthLimitTest, WithoutAToplevelTheProcessEndsAsTooLarge)
{
    TableHolder* holder[1] = {new (gc, GC::kZero | GC::kContainsPointers) TableHolder};
    Krgc::GCRoot root(gc, holder, sizeof holder);
    holder[0]->table.initCapacity(gc, 2);
    const uint32_t real = pretendFullAtTheLimit(holder[0]->table);
    const AbortRun run = runExpectingAbort([&] { holder[0]->table.grow(nullptr); });
    restore(holder[0]->table, real);
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.output, "Implementation limit exceeded: attempting to allocate too-large object\n"
                          "error: out of memory\n");
}

}  // namespace
}  // namespace tolvane
