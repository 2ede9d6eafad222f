// A built movie whose SymbolClass tag names the main timeline's class,
// played headless: the player constructs the document class through its
// construction queue, binds it to the root node, and from then on every
// frame's "enterFrame" broadcast reaches the listener the class's
// constructor added. A main class that is no Sprite is refused with 2023
// and the movie plays on.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "coreframe.ids.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "tests/player/core/frameapp/FrameHook.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/coreplayer/TextLines.h"
#include "vm/abc/AbcLoader.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace document_class_test {

// A two-frame movie at 30 fps whose DoABC tag carries the block's stub and
// whose SymbolClass tag names the main timeline's class.
std::vector<uint8_t> movieWithMainClass(const std::vector<uint8_t>& stub, const std::string& mainClass)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(30 << 8);
    b.add(swftest::fileAttributes());
    b.add(swftest::doAbc2(0, "coreframe", stub));
    const swftest::AssetEntry entries[] = {{0, mainClass}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame());
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class DocumentClassTest : public coreplayer_test::BlockMovieTest {
protected:
    DocumentClassTest() : BlockMovieTest(&tolvane::aot::coreframe::kAbcInfo) {}
    void SetUp() override
    {
        BlockMovieTest::SetUp();
        tolvane::aot::coreframe::enterFrameEvents = 0;
        stub = coreplayer_test::fileBytes(ZINTH_COREFRAME_STUB);
        ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
    }
    // The root node of the movie's main timeline.
    SObject* rootNode(ScriptPlayer* movie) { return movie ? movie->rootNode() : nullptr; }
    std::string className(tolvane::ScriptObject* object)
    {
        tolvane::StringBuffer text(core);
        text.writeString(object->traits()->name());
        return std::string(text.c_str(), static_cast<size_t>(text.length()));
    }

    std::vector<uint8_t> stub;
};

TEST_F(DocumentClassTest, TheDocumentClassIsConstructedOnceAndCountsEveryLaterEnterFrame)
{
    constexpr int kTicks = 30;
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), movieWithMainClass(stub, "Counter"));
    ASSERT_NE(movie, nullptr);
    int constructedAt = -1;
    tolvane::ScriptObject* document = nullptr;
    // Tick 0 is the first frame's work when the movie arrives.
    for (int tick = 0; tick <= kTicks; ++tick) {
        if (tick > 0)
            coreplayer_test::tickOneFrame(player.get(), clock);
        SObject* root = rootNode(movie);
        tolvane::ScriptObject* object = root ? root->getScriptObject() : nullptr;
        if (object && constructedAt < 0) {
            constructedAt = tick;
            document = object;
        }
        // The object is made once and stays bound to the root node.
        if (constructedAt >= 0) {
            ASSERT_EQ(object, document) << "tick " << tick;
        }
    }
    ASSERT_GE(constructedAt, 0) << trace->text;
    EXPECT_EQ(className(document), "Counter");
    // The listener joins when the object is made (after that tick's
    // broadcast): every later tick broadcasts once.
    const int expected = kTicks - constructedAt;
    EXPECT_EQ(tolvane::aot::coreframe::enterFrameEvents, expected) << trace->text;
    std::vector<std::string> want;
    for (int i = 1; i <= expected; ++i)
        want.push_back("enterFrame " + std::to_string(i));
    std::vector<std::string> traced = coreplayer_test::linesOf(trace->text);
    traced.erase(std::remove_if(traced.begin(), traced.end(),
                                [](const std::string& line) { return line.rfind("enterFrame", 0) != 0; }),
                 traced.end());
    EXPECT_EQ(traced, want) << trace->text;
    EXPECT_EQ(player->constructionQueueCount(), 0u);
    EXPECT_EQ(player->frameScriptQueueCount(), 0u);
}

TEST_F(DocumentClassTest, AMainClassThatIsNoSpriteIsReportedOnceAndTheMoviePlaysOn)
{
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), movieWithMainClass(stub, "Plain"));
    ASSERT_NE(movie, nullptr);
    std::vector<int32_t> frames;
    for (int tick = 0; tick < 4; ++tick) {
        coreplayer_test::tickOneFrame(player.get(), clock);
        frames.push_back(movie->m_currentFrame);
    }
    EXPECT_EQ(occurrences(trace->text, "Error #2023"), 1u) << trace->text;
    EXPECT_EQ(occurrences(trace->text, "TypeError"), 1u) << trace->text;
    EXPECT_EQ(tolvane::aot::coreframe::enterFrameEvents, 0);
    // The two frames keep looping.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), 0) + std::count(frames.begin(), frames.end(), 1), 4);
    EXPECT_NE(std::find(frames.begin(), frames.end(), 1), frames.end());
    // The refused class is not bound to the root character.
    SObject* root = rootNode(movie);
    ASSERT_NE(root, nullptr);
    auto* toplevel = core->toplevelForMovie(movie);
    ASSERT_NE(toplevel, nullptr);
    tolvane::ClassClosure* bound = toplevel->classForCharacter(root->character);
    EXPECT_TRUE(!bound || className(bound) != "Plain");
}

// Two players in one process, each with its own collector and core, play
// movies of the same compiled block. The block's run-time values (its
// strings, names and Traits) are per core: each core's code must find its
// own, whichever player ticked last, through collections, and after the
// other player is gone.
TEST_F(DocumentClassTest, TwoPlayersWithTheirOwnCoresRunTheSameCompiledBlock)
{
    const std::vector<uint8_t> file = movieWithMainClass(stub, "Counter");
    ScriptPlayer* first = nullptr;
    playUntilDocumentRuns(file, first);
    tolvane::ScriptObject* firstDocument = rootNode(first)->getScriptObject();

    auto* secondGc = new Krgc::GC(heap, Krgc::GC::kModeNonIncremental);
    {
        auto second = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, secondGc);
        ASSERT_TRUE(second->enteredRuntime());
        second->createVmCore();
        auto* secondCore = tolvane::PlayerAvmCore::of(second->scriptCore());
        tolvane::CapturedStream* secondTrace = nullptr;
        Krgc::GCRoot secondTraceRoot(secondGc, &secondTrace, sizeof secondTrace);
        secondTrace = new (secondGc) tolvane::CapturedStream();
        secondCore->setTraceOutput(secondTrace);

        ScriptPlayer* other = coreplayer_test::loadRootMovie(second.get(), file);
        ASSERT_NE(other, nullptr);
        for (int tick = 0; tick < 10; ++tick) {
            coreplayer_test::tickOneFrame(second.get(), clock);
            coreplayer_test::tickOneFrame(player.get(), clock);
            if (tick == 4) {
                secondGc->collect(false);
                gc->collect(false);
            }
        }
        SObject* otherRoot = rootNode(other);
        ASSERT_NE(otherRoot, nullptr);
        ASSERT_NE(otherRoot->getScriptObject(), nullptr) << secondTrace->text;
        EXPECT_NE(otherRoot->getScriptObject(), firstDocument);
        EXPECT_EQ(rootNode(first)->getScriptObject(), firstDocument);
        EXPECT_EQ(className(firstDocument), "Counter");
        // Each core traced the events its own listener counted, no error.
        const size_t firstLines = occurrences(trace->text, "enterFrame ");
        const size_t secondLines = occurrences(secondTrace->text, "enterFrame ");
        EXPECT_GE(firstLines, 9u) << trace->text;
        EXPECT_GE(secondLines, 8u) << secondTrace->text;
        EXPECT_EQ(static_cast<size_t>(tolvane::aot::coreframe::enterFrameEvents), firstLines + secondLines);
        EXPECT_EQ(occurrences(trace->text, "Error"), 0u) << trace->text;
        EXPECT_EQ(occurrences(secondTrace->text, "Error"), 0u) << secondTrace->text;
        secondCore->setTraceOutput(nullptr);
        secondTrace = nullptr;
    }
    delete secondGc;

    // The first player plays on alone.
    const size_t before = occurrences(trace->text, "enterFrame ");
    for (int tick = 0; tick < 3; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(occurrences(trace->text, "enterFrame "), before + 3) << trace->text;
    EXPECT_EQ(occurrences(trace->text, "Error"), 0u) << trace->text;
}

}  // namespace document_class_test
