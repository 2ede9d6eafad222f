// The regular-expression cache: hits, least-recently-used eviction, the
// self-disabling rule and the emptying before each sweep.
#include "tests/support/vmcore/AvmCoreTest.h"

#include "vm/gc/RCObject.h"

namespace tolvane {
namespace {

class RegExpCacheTest : public AvmCoreTest {
protected:
    // Looks a pattern up and, on a miss, fills the entry as the compiler does.
    RegExpCacheEntry* compile(String* source, String* options, bool& hit)
    {
        RegExpCache& cache = core->regExpCache;
        RegExpCacheEntry* entry = AvmCore::lookupRegExpCache(cache, hit, source, options);
        if (!hit && !cache.disabled) {
            Krgc::storeCountedNoBarrier(&entry->source, reinterpret_cast<uintptr_t>(source));
            Krgc::storeCountedNoBarrier(&entry->options, reinterpret_cast<uintptr_t>(options));
        }
        return entry;
    }
};

TEST_F(RegExpCacheTest, HitsAndEviction)
{
    String* options = intern("g");
    String* sources[5];
    for (int i = 0; i < 5; ++i)
        sources[i] = intern("p" + std::to_string(i));
    bool hit = true;
    RegExpCacheEntry* first = compile(sources[0], options, hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(compile(sources[0], options, hit), first);
    EXPECT_TRUE(hit);
    EXPECT_EQ(first->uses, 2u);
    compile(sources[0], intern("i"), hit);
    EXPECT_FALSE(hit) << "options must match too";

    for (int i = 1; i < 5; ++i)
        compile(sources[i], options, hit);
    // Entries 0..3 held p0(g), p0(i), p1, p2; p3 evicted the oldest (p0 g),
    // p4 the next oldest (p0 i).
    EXPECT_EQ(core->regExpCache.entries[0].source, sources[3]);
    EXPECT_EQ(core->regExpCache.entries[1].source, sources[4]);
    EXPECT_EQ(core->regExpCache.extraUses, 1u);
    EXPECT_EQ(core->regExpCache.singleUseEvictions, 1u);
}

TEST_F(RegExpCacheTest, DisablesItselfWhenItMostlyEvictsSingleUses)
{
    for (uint64_t before : {9u, 10u}) {
        RegExpCache& cache = core->regExpCache;
        cache.emptyForSweep();
        cache.clock = 1001;
        cache.singleUseEvictions = before;
        cache.extraUses = 1;
        for (RegExpCacheEntry& entry : cache.entries)
            entry.uses = 1;
        bool hit = true;
        compile(intern("x"), intern(""), hit);
        EXPECT_EQ(cache.singleUseEvictions, before + 1);
        EXPECT_EQ(cache.disabled, before == 10);
    }
    // A disabled cache answers nothing and keeps nothing.
    bool hit = true;
    RegExpCacheEntry* entry = compile(intern("y"), intern(""), hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(entry, &core->regExpCache.entries[0]);
    EXPECT_NE(entry->source, intern("y"));
}

TEST_F(RegExpCacheTest, PresweepEmptiesAndEnables)
{
    bool hit;
    String* source = intern("kept");
    RegExpCacheEntry* entry = compile(source, intern(""), hit);
    entry->optionWord = 3;
    core->regExpCache.disabled = true;
    collect();
    EXPECT_EQ(entry->source, nullptr);
    EXPECT_EQ(entry->options, nullptr);
    EXPECT_EQ(entry->uses, 0u);
    EXPECT_EQ(entry->optionWord, 3) << "the option values stay";
    EXPECT_EQ(core->regExpCache.clock, 0u);
    EXPECT_FALSE(core->regExpCache.disabled);
}

}  // namespace
}  // namespace tolvane
