// The sandbox bridge in use: a movie of the application sandbox loads a
// child movie from a loopback site (the remote sandbox, a toplevel of its
// own). The two offer each other an object through their LoaderInfo; each
// reads the other's through a door, the parent calls the child's method
// with a function of its own (which arrives as a proxy and answers across
// the bridge), and the child's thrown Error reaches the parent as one of the
// parent's own. Each movie reads its sandbox type; the parent reads
// SecurityDomain.currentDomain twice, Capabilities.languages and
// System.totalMemory, and its System.gc() collects a weak Dictionary's key
// once its entry is left.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "bridgechild.ids.h"
#include "bridgeparent.ids.h"

#include "api/display/LoaderObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/foundation/text/PreferredLanguages.h"
#include "player/swf/ScriptThread.h"
#include "tests/api/system/bridgemovie/BridgeMovieHook.h"
#include "tests/support/coreplayer/LoopbackStreamTransport.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/abc/AbcLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bridge_movie_test {

namespace hook = tolvane::aot::bridgeparent;

// A version 10 movie of ActionScript 3 running the block on its first frame
// with the class bound to the character (0: the document class; 1: an
// empty sprite placed at depth 1).
std::vector<uint8_t> blockMovie(const char* stubPath, const char* blockName, const swftest::AssetEntry& binding)
{
    const std::vector<uint8_t> stub = coreplayer_test::fileBytes(stubPath);
    EXPECT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes) << blockName;
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(30 << 8);
    b.add(swftest::fileAttributes());
    if (binding.id != 0) {
        swftest::DefineSprite sprite;
        sprite.id = binding.id;
        sprite.tags.push_back(swftest::showFrame());
        b.add(swftest::defineSprite(sprite));
    }
    b.add(swftest::doAbc2(0, blockName, stub));
    const swftest::AssetEntry entries[] = {binding};
    b.add(swftest::symbolClass(entries));
    if (binding.id != 0) {
        swftest::PlaceObject2 place;
        place.characterId = binding.id;
        place.depth = 1;
        b.add(swftest::placeObject2(place));
    }
    for (int i = 0; i < 4; ++i)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class BridgeMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    BridgeMovieTest() : BlockMovieTest({&tolvane::aot::bridgeparent::kAbcInfo, &tolvane::aot::bridgechild::kAbcInfo})
    {
    }
    void SetUp() override
    {
        BlockMovieTest::SetUp();
        ASSERT_NE(core, nullptr);
        m_dictionaryRoot = std::make_unique<Krgc::GCRoot>(gc, &hook::weakDictionary, sizeof hook::weakDictionary);
        hook::observed.clear();
    }
    void TearDown() override
    {
        player->setStreamTransport(nullptr);
        hook::observed.clear();
        hook::childMovieUrl.clear();
        hook::parentAnswer = nullptr;
        if (hook::weakDictionary)
            hook::weakDictionary->decrementRef();
        hook::weakDictionary = nullptr;
        m_dictionaryRoot.reset();
        BlockMovieTest::TearDown();
    }

    bool entryDone() const
    {
        return std::find(hook::observed.begin(), hook::observed.end(), "entry done") != hook::observed.end();
    }

    static std::string observedLines()
    {
        std::string lines;
        for (const std::string& line : hook::observed)
            lines += line + "\n";
        return lines;
    }

private:
    std::unique_ptr<Krgc::GCRoot> m_dictionaryRoot;
};

TEST_F(BridgeMovieTest, TwoSandboxesTalkThroughDoorsAndTheParentLearnsAboutThePlayer)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const std::vector<uint8_t> child = blockMovie(ZINTH_BRIDGECHILD_STUB, "bridgechild", {0, "BridgeChild"});
    server.serve("/child.swf", "application/x-fandruvel-zinth", std::string(child.begin(), child.end()));
    LoopbackStreamTransport platform;
    player->setStreamTransport(&platform);
    player->pumpLoadResults = true;
    hook::childMovieUrl = server.url("/child.swf");
    // The languages as a platform shell fills them: the preferred list split
    // at ';'.
    std::vector<std::string> preferred;
    for (std::string rest = preferredLanguages().buffer();;) {
        const size_t at = rest.find(';');
        preferred.push_back(rest.substr(0, at));
        if (at == std::string::npos)
            break;
        rest.erase(0, at + 1);
    }
    player->onFillCapabilities = [&](ScriptObject* capabilities, int version) {
        ScriptObject* list = player->newArrayObject(static_cast<int>(preferred.size()));
        for (const std::string& language : preferred) {
            ScriptAtom entry;
            entry.setCString(player.get(), language.c_str(), version);
            list->appendElement(entry, 0);
        }
        capabilities->setVariableByCString("languages", ScriptAtom::object(list), 0);
    };

    const std::vector<uint8_t> parentFile = blockMovie(ZINTH_BRIDGEPARENT_STUB, "bridgeparent", {1, "BridgeLoader"});
    ScriptPlayer* parent = coreplayer_test::loadRootMovie(player.get(), parentFile, "app:/parent.swf");
    ASSERT_NE(parent, nullptr);
    for (int tick = 0; tick < 12 && !entryDone(); ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_TRUE(entryDone()) << trace->text << observedLines();

    std::string languages;
    for (const std::string& language : preferred)
        languages += (languages.empty() ? "" : ",") + language;
    const std::vector<std::string> expected = {
        "child constructed",
        "child sandbox remote",
        "child sees a door true",
        "child reads label parent",
        "parent sees a door true",
        "greet argument is the parent's function false",
        "greet argument is the child's true",
        "greet answered parent got child!",
        "door call raised the parent's Error true",
        "door call message child refused",
        "read function raised the parent's Error true",
        "read function message child refused",
        "parent sandbox application",
        "same domain object true",
        "languages " + languages,
        "total memory positive true",
        "weak keys before 1",
        "entry done",
    };
    EXPECT_EQ(hook::observed, expected) << trace->text;

    // The two movies run in toplevels of their own.
    SObject* root = parent->rootNode();
    SObject* holder = root ? root->firstChild.value() : nullptr;
    auto* loader = dynamic_cast<tolvane::LoaderObject*>(holder ? holder->getScriptObject() : nullptr);
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(loader->content(), nullptr);
    EXPECT_NE(loader->content()->toplevel(), core->toplevelForMovie(parent));

    player->onFillCapabilities = nullptr;
    // The collection asked for ran when the entry was left: the weak key is gone.
    ASSERT_NE(hook::weakDictionary, nullptr);
    EXPECT_EQ(hook::weakDictionary->nextNameIndex(0), 0) << "no key left";
}

}  // namespace bridge_movie_test
