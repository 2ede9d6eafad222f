// Movie work accounted to the sampler's pseudo-frames: the header's buffer
// under "[swf]", query and start-up variables of an ActionScript 3 movie
// under "[parse-query-string]", and a frame's script blocks and bindings
// under "[abc-decode]". Without a sampler, or with the labels never
// registered, nothing is pushed; the chain is empty again afterwards.
#include "player/security/SecurityContextTable.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "tests/player/swf/SwfTest.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/swfplayer/FakeTransport.h"
#include "tests/support/vmcore/TestAvmCore.h"
#include "vm/core/Sampler.h"

#include <map>
#include <string>
#include <vector>

namespace {

using namespace swftest;

// Loads a small movie into a fake player and compares, by pointer, the label on top of the core's
// call chain with the name the sampler interned. Labels are collected on two paths:
// notingAllocator records one per data allocation, and the player's sampledCalls hold one per
// noted call together with its depth. The fixture wires core, security player and allocator into
// the player, and loadRoot performs a whole load. The allocator is a plain function that reaches
// the running test through statics, so s_core is set before it is installed and reset after it is
// removed.
const char* const kLabels[] = {"[swf]", "[abc-decode]", "[parse-query-string]"};

// The data allocator notes the innermost entry of the core's chain.
tolvane::AvmCore* s_core = nullptr;
// Null stands for an allocation made with an empty chain, so that case is recorded as well rather
// than left out.
std::vector<const tolvane::String*> s_allocationLabels;
void* notingAllocator(size_t size) {
    const tolvane::CallStackEntry* top = s_core ? s_core->callStack : nullptr;
    s_allocationLabels.push_back(top ? top->fakeName : nullptr);
    return Krgc::systemAlloc(size, Krgc::kSystemAllocCanFail);
}

// The tags are the same whatever the attributes are, so the attributes alone make the difference
// between the ActionScript 3 load and the classic one.
std::vector<uint8_t> scriptMovie(uint32_t attributes) {
    SwfMovieBuilder movie;
    const AssetEntry symbols[1] = {{0, "Main"}};
    const uint8_t block[] = {0x10, 0x00, 0x2E, 0x00, 0x07};
    movie.add(fileAttributes(attributes))
        .add(doAbc2(0, "main", block))
        .add(symbolClass(symbols))
        .add(showFrame())
        .add(showFrame())
        .add(end());
    return movie.bytes(Compression::Zlib);
}

class SamplerFramesTest : public SwfTest {
protected:
    void SetUp() override {
        SwfTest::SetUp();
        core = new tolvane::TestAvmCore(gc);
        s_core = core;
        s_allocationLabels.clear();
        security = std::make_unique<FakeSecurityPlayer>(gc);
        player->contexts = &security->securityContextTable();
        player->scriptCoreValue = core;
        player->vmCore = true;
        ScriptPlayer::setDataAllocator(notingAllocator);
    }
    void TearDown() override {
        // The allocator comes out first, so allocations during the teardown are not noted. The
        // movies go while the core and the security player still exist, and the player's pointers
        // to both are cleared before the objects are deleted.
        ScriptPlayer::setDataAllocator(nullptr);
        player->setRootMovie(nullptr);
        destroyAll();
        player->scriptCoreValue = nullptr;
        player->contexts = nullptr;
        security.reset();
        if (core->sampler) {
            // The test deletes the sampler it had the core create, and clears the pointer so that
            // the core's own destruction meets no stale one.
            delete core->sampler;
            core->sampler = nullptr;
        }
        s_core = nullptr;
        delete core;
        SwfTest::TearDown();
    }
    // Loads a root movie from a URL with a query, with start-up variables.
    void loadRoot(uint32_t attributes) {
        // One test loads several times on the same player, so the records and the started flag of
        // the previous load are wiped; otherwise the check at the end could pass on an old start.
        player->calls.clear();
        player->sampledCalls.clear();
        player->started = false;
        player->startupText = "s=1";
        ScriptPlayer* m = movie("m");
        // The query a=1 and the start-up text s=1 are separate sources, which is why a load notes
        // two variables calls.
        m->m_url.set("http://host.example/m.swf?a=1", nullptr, false);
        player->setRootMovie(m);
        FakeTransport transport(m);
        transport.push(FakeTransport::fixedBlocks(scriptMovie(attributes), 16));
        ASSERT_TRUE(player->started) << "frame 0 ran";
    }
    // The label each noted call ran under (by its call), in order.
    std::multimap<std::string, const tolvane::String*> labelsByCall() const {
        // A multimap, since the variables call is noted twice under the same key and a map would
        // keep just the first.
        std::multimap<std::string, const tolvane::String*> out;
        for (const auto& noted : player->sampledCalls) {
            out.emplace(noted.call, noted.label);
        }
        return out;
    }

    tolvane::TestAvmCore* core = nullptr;
    std::unique_ptr<FakeSecurityPlayer> security;
};

TEST_F(SamplerFramesTest, LoadWorkRunsUnderItsLabelsOnlyWhenTheSamplerKnowsThem) {
    struct Case {
        const char* name;
        bool sampler;
        bool registered;
    };
    // Order matters: the sampler made for the second case is kept for the third, and nothing
    // unregisters a label, so the case with unknown labels has to come before the one that
    // registers them.
    const Case cases[] = {{"no sampler", false, false}, {"labels unknown", true, false}, {"labels known", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sampler && !core->sampler) {
            core->sampler = core->createSampler();
        }
        if (c.registered) {
            for (const char* label : kLabels) {
                core->sampler->addFakeMethodName(label);
            }
        }
        s_allocationLabels.clear();
        loadRoot(kAttrActionScript3);
        // Null is expected until the labels are registered; testing that first also keeps the
        // first case from reaching through a null sampler.
        auto label = [&](const char* text) -> const tolvane::String* {
            return c.registered ? core->sampler->lookupInternedName(text) : nullptr;
        };
        ASSERT_FALSE(s_allocationLabels.empty());
        EXPECT_EQ(s_allocationLabels.front(), label("[swf]")) << "the movie's buffer";

        const auto noted = labelsByCall();
        ASSERT_EQ(noted.count("abc"), 1u);
        ASSERT_EQ(noted.count("symbol"), 1u);
        ASSERT_EQ(noted.count("finish"), 1u);
        ASSERT_EQ(noted.count("variables"), 2u) << "the query and the start-up text";
        for (const auto& [call, seen] : noted) {
            EXPECT_EQ(seen, label(call == "variables" ? "[parse-query-string]" : "[abc-decode]")) << call;
        }
        for (const auto& entry : player->sampledCalls) {
            // A depth of 1 also means that "[swf]" is no longer on the chain when blocks and
            // variables are handled: the labels follow one another and do not nest here.
            EXPECT_EQ(entry.depth, c.registered ? 1 : 0) << entry.call << ": one entry, the outermost";
        }
        EXPECT_EQ(core->callStack, nullptr) << "every entry was popped";
        destroyAll();
    }
}

TEST_F(SamplerFramesTest, ClassicVariablesAreNotAccountedToTheParser) {
    core->sampler = core->createSampler();
    for (const char* label : kLabels) {
        core->sampler->addFakeMethodName(label);
    }
    // With attributes 0 the movie is classic. The labels are registered all the same, so a null
    // label below comes from the kind of movie, not from an unknown name.
    loadRoot(0);
    const auto noted = labelsByCall();
    ASSERT_EQ(noted.count("variables"), 2u);
    for (const auto& [call, seen] : noted) {
        EXPECT_EQ(seen, nullptr) << call;
    }
    EXPECT_EQ(noted.count("abc"), 0u) << "a classic movie hands no block over";
    EXPECT_EQ(s_allocationLabels.front(), core->sampler->lookupInternedName("[swf]"));
}

TEST_F(SamplerFramesTest, FramesNestAndPopInOrder) {
    core->sampler = core->createSampler();
    core->sampler->addFakeMethodName("[swf]");
    core->sampler->addFakeMethodName("[abc-decode]");
    {
        SamplerPseudoFrame outer(core, "[swf]");
        ASSERT_TRUE(outer.active());
        {
            SamplerPseudoFrame inner(core, "[abc-decode]");
            // Declared last, so destroyed first; as it pushed nothing, its destruction must leave
            // inner's entry alone. For the same reason the depth below is 2, not 3.
            SamplerPseudoFrame unknown(core, "[never-registered]");
            EXPECT_TRUE(inner.active());
            EXPECT_FALSE(unknown.active());
            ASSERT_NE(core->callStack, nullptr);
            EXPECT_EQ(core->callStack->depth, 2);
            EXPECT_EQ(core->callStack->fakeName, core->sampler->lookupInternedName("[abc-decode]"));
        }
        EXPECT_EQ(core->callStack->fakeName, core->sampler->lookupInternedName("[swf]"));
        EXPECT_EQ(core->callStack->depth, 1);
    }
    EXPECT_EQ(core->callStack, nullptr);
    // A null core is accepted and gives an inactive frame.
    SamplerPseudoFrame coreless(nullptr, "[swf]");
    EXPECT_FALSE(coreless.active());
}

}  // namespace
