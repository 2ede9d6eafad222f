// The core's list of loaded pools: a pool joins it when it is made, stays
// while something keeps it, and leaves at the first collection after its
// death, its surviving Strings copied off the ABC bytes.
#include "tests/vm/abc/AbcLoadTest.h"
#include "tests/vm/abc/BuiltinBlock.h"

#include "vm/abc/ScriptBuffer.h"
#include "vm/core/LivePoolNode.h"
#include "vm/objects/PoolObject.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"

#include <array>
#include <memory>

namespace tolvane {
namespace {

using abctest::AbcBuilder;

class LivePoolTest : public AbcLoadTest {
protected:
    void SetUp() override
    {
        AbcLoadTest::SetUp();
        m_root = std::make_unique<Krgc::GCRoot>(gc, &kept, sizeof kept);
        // The first block of a core is its builtin block, which the core's
        // builtin types keep for the core's life; the blocks of the tests
        // come after it.
        auto error = toplevel->catchError([&] { load(builtinBlockBytes(), builtinNatives()); });
        ASSERT_FALSE(error) << error->message;
    }
    void TearDown() override
    {
        m_root.reset();
        AbcLoadTest::TearDown();
    }

    // Loads a block naming the texts; the pool is kept in kept.pools[slot].
    Krgc::GCWeakRef* loadBlock(std::initializer_list<std::string_view> texts, size_t slot = 0)
    {
        AbcBuilder block;
        for (std::string_view text : texts)
            block.string(text);
        PoolObject* pool = nullptr;
        auto error = toplevel->catchError([&] { pool = load(block.bytes()); });
        EXPECT_FALSE(error) << error->message;
        kept.pools.at(slot) = pool;
        return kept.refs.at(slot) = gc->weakRefFor(pool);
    }

    bool isListed(const Krgc::GCWeakRef* ref) const
    {
        for (const AvmCore::LivePoolNode* node = core->livePools; node; node = node->next) {
            if (node->pool == ref)
                return true;
        }
        return false;
    }

    // Scanned exactly: what the test keeps through collections. The weak
    // references are kept too: a deleted node no longer keeps its own.
    struct Kept {
        std::array<PoolObject*, 3> pools{};
        std::array<Krgc::GCWeakRef*, 3> refs{};
        std::array<String*, 2> strings{};
    } kept;

private:
    std::unique_ptr<Krgc::GCRoot> m_root;
};

TEST_F(LivePoolTest, AKeptPoolStaysListed)
{
    Krgc::GCWeakRef* ref = loadBlock({"alpha"});
    ASSERT_EQ(core->livePools->pool, ref) << "the newest pool heads the list";
    for (int i = 0; i < 2; ++i)
        collectIgnoringStack();
    EXPECT_TRUE(isListed(ref));
    EXPECT_EQ(ref->peek(), kept.pools[0]);
}

TEST_F(LivePoolTest, ADeadPoolLeavesTheListAndItsStringsOwnTheirCharacters)
{
    Krgc::GCWeakRef* ref = loadBlock({"liveText", "dropped", "\xC3\xA9t\xC3\xA9"});
    PoolObject* pool = kept.pools[0];
    // Entries 1 and 3 are made into Strings; entry 2 stays a position.
    String* ascii = kept.strings[0] = pool->getString(1);
    String* wide = kept.strings[1] = pool->getString(3);
    const uint8_t* section = pool->stringSectionStart();
    const size_t sectionBytes = pool->stringSectionBytes();
    const auto inSection = [&](const String* s) {
        const auto* chars = static_cast<const uint8_t*>(s->chars());
        return chars >= section && chars < section + sectionBytes;
    };
    ASSERT_TRUE(inSection(ascii)) << "ASCII entries refer to the block in place";
    ASSERT_FALSE(inSection(wide));

    kept.pools[0] = nullptr;
    pool = nullptr;
    collectIgnoringStack();
    EXPECT_FALSE(isListed(ref));
    EXPECT_FALSE(inSection(ascii)) << "a surviving String took a copy";
    EXPECT_TRUE(ascii->equalsLatin1("liveText"));
    EXPECT_EQ(core->findInternedUtf8("liveText", -1), ascii);

    // Read while presweeping, the reference kept the pool through that
    // sweep; nothing names it at the next one.
    collectIgnoringStack();
    EXPECT_EQ(ref->peek(), nullptr);
}

TEST_F(LivePoolTest, OnlyTheDeadPoolLeaves)
{
    Krgc::GCWeakRef* first = loadBlock({"one"}, 0);
    Krgc::GCWeakRef* second = loadBlock({"two"}, 1);
    Krgc::GCWeakRef* third = loadBlock({"three"}, 2);
    // The middle one dies.
    kept.pools[1] = nullptr;
    collectIgnoringStack();
    EXPECT_TRUE(isListed(first));
    EXPECT_FALSE(isListed(second));
    EXPECT_TRUE(isListed(third));
}

// A core whose every allocation runs a full collection: registering a pool
// makes its weak reference, and that allocation's collection is the one that
// finds an earlier pool dead and deletes its node, the head of the list.
class LivePoolCollectionTest : public AvmCoreTest {
protected:
    LivePoolCollectionTest() : AvmCoreTest(Krgc::GC::kModeGreedy) {}

    void TearDown() override
    {
        m_root.reset();
        AvmCoreTest::TearDown();
    }

    // Makes a pool of an empty block that only kept.pool holds (never a
    // local of the test, which the stack scan could see).
    __attribute__((noinline)) void makePool()
    {
        ScriptBuffer* code = ScriptBuffer::create(gc, m_bytes, sizeof m_bytes);
        kept.pool = PoolObject::create(core, code, m_bytes + 4, 0);
        kept.poolRef = gc->weakRefFor(kept.pool);
    }

    struct Kept {
        PoolObject* pool = nullptr;
        Krgc::GCWeakRef* poolRef = nullptr;
        String* other = nullptr;
        Krgc::GCWeakRef* otherRef = nullptr;
    } kept;
    std::unique_ptr<Krgc::GCRoot> m_root = nullptr;

private:
    // Version 46.16, then empty constant pools.
    const uint8_t m_bytes[10] = {16, 0, 46, 0, 0, 0, 0, 0, 0, 0};
};

TEST_F(LivePoolCollectionTest, ACollectionWhileRegisteringLeavesNoDeletedNodeListed)
{
    m_root = std::make_unique<Krgc::GCRoot>(gc, &kept, sizeof kept);
    makePool();
    ASSERT_EQ(core->livePools->pool, kept.poolRef);
    kept.other = latin1("registered next");
    // The pool dies: nothing allocates until the next registration, whose
    // weak reference is the first allocation after it.
    kept.pool = nullptr;
    core->addLivePool(reinterpret_cast<PoolObject*>(kept.other));
    kept.otherRef = gc->weakRefFor(kept.other);
    int nodes = 0;
    for (const AvmCore::LivePoolNode* node = core->livePools; node; node = node->next) {
        EXPECT_NE(node->pool, kept.poolRef) << "the dead pool's node was deleted";
        ++nodes;
    }
    EXPECT_EQ(core->livePools->pool, kept.otherRef);
    EXPECT_EQ(nodes, 1);
}

}  // namespace
}  // namespace tolvane
