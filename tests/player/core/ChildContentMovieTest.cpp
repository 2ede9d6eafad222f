// A movie that loads another through Loader.loadBytes, played headless
// through CorePlayer::tick: the loading movie's Loader subclass (placed on
// its first frame) loads a child movie whose own block defines its document
// class. The child's class is defined in the application domain the load
// made for it (the loading movie's domain does not see it), its document
// object becomes the Loader's content with its named child, "init" comes
// before "complete", and an uncaught error of the child travels the Loader
// chain to the Loader's uncaughtErrorEvents.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "corechild.ids.h"
#include "coreparent.ids.h"
#include "coreurlchild.ids.h"

#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "api/display/MovieClipObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/background/BackgroundWorkManager.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/SBitmapCore.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/coreplayer/LoopbackStreamTransport.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/PythonHttpServer.h"
#include "host/runloop/RunLoop.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/foundation/platform/ASyncManager.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "tests/player/core/childapp/ChildContentHook.h"
#include "host/cg/PngWriter.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/abc/AbcLoader.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace child_content_movie_test {

using tolvane::Atom;

// A version 10 movie of ActionScript 3 whose first frame defines an empty
// sprite (id 1), runs the block and binds its classes, and places the sprite
// at depth 1.
std::vector<uint8_t> blockMovie(const std::vector<uint8_t>& stub, const char* blockName,
                                const swftest::AssetEntry& binding, int frames)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(30 << 8);
    b.add(swftest::fileAttributes());
    swftest::DefineSprite sprite;
    sprite.id = 1;
    sprite.tags.push_back(swftest::showFrame());
    b.add(swftest::defineSprite(sprite));
    b.add(swftest::doAbc2(0, blockName, stub));
    const swftest::AssetEntry entries[] = {binding};
    b.add(swftest::symbolClass(entries));
    swftest::PlaceObject2 place;
    place.characterId = 1;
    place.depth = 1;
    b.add(swftest::placeObject2(place));
    for (int i = 0; i < frames; ++i)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class ChildContentMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    ChildContentMovieTest()
        : BlockMovieTest({&tolvane::aot::coreparent::kAbcInfo, &tolvane::aot::corechild::kAbcInfo,
                          &tolvane::aot::coreurlchild::kAbcInfo})
    {
    }
    void SetUp() override
    {
        BlockMovieTest::SetUp();
        ASSERT_NE(core, nullptr);
        const std::vector<uint8_t> parentStub = coreplayer_test::fileBytes(ZINTH_COREPARENT_STUB);
        const std::vector<uint8_t> childStub = coreplayer_test::fileBytes(ZINTH_CORECHILD_STUB);
        ASSERT_EQ(parentStub.size(), tolvane::AbcLoader::kStubBytes);
        ASSERT_EQ(childStub.size(), tolvane::AbcLoader::kStubBytes);
        parentFile = blockMovie(parentStub, "coreparent", {1, "ChildLoader"}, 4);
        tolvane::aot::coreparent::childMovieBytes = blockMovie(childStub, "corechild", {0, "ChildMovie"}, 2);
        tolvane::aot::coreparent::observed.clear();
        const std::vector<uint8_t> clipStub = coreplayer_test::fileBytes(ZINTH_COREURLCHILD_STUB);
        ASSERT_EQ(clipStub.size(), tolvane::AbcLoader::kStubBytes);
        clipChildFile = blockMovie(clipStub, "coreurlchild", {0, "UrlChildMovie"}, 2);
    }
    void TearDown() override
    {
        tolvane::TestListener::behaviours().clear();
        tolvane::aot::coreparent::childMovieBytes.clear();
        tolvane::aot::coreparent::childMovieUrl.clear();
        tolvane::aot::coreparent::imageBytes.clear();
        tolvane::aot::coreparent::observed.clear();
        BlockMovieTest::TearDown();
    }

    // Plays the loading movie until its Loader reports "complete" (at most
    // eight ticks); the Loader, or null. With a URL the loading movie comes
    // from there; with markTicks each tick first records "tick N".
    tolvane::LoaderObject* playUntilComplete(const std::string& rootUrl = {}, bool markTicks = false)
    {
        // A URL makes what the loading movie loads from that site its own.
        parent = coreplayer_test::loadRootMovie(player.get(), parentFile, rootUrl.empty() ? nullptr : rootUrl.c_str());
        if (!parent)
            return nullptr;
        const auto completed = [] {
            const auto& seen = tolvane::aot::coreparent::observed;
            return std::any_of(seen.begin(), seen.end(),
                               [](const std::string& line) { return line.rfind("complete", 0) == 0; });
        };
        for (int tick = 0; tick < 8 && !completed(); ++tick) {
            if (markTicks)
                tolvane::aot::coreparent::observed.push_back("tick " + std::to_string(tick + 1));
            coreplayer_test::tickOneFrame(player.get(), clock);
        }
        SObject* root = parent->rootNode();
        SObject* holder = root ? root->firstChild.value() : nullptr;
        tolvane::ScriptObject* object = holder ? holder->getScriptObject() : nullptr;
        return dynamic_cast<tolvane::LoaderObject*>(object);
    }
    size_t traced(const std::string& part) const
    {
        size_t count = 0;
        for (size_t at = trace->text.find(part); at != std::string::npos; at = trace->text.find(part, at + 1))
            ++count;
        return count;
    }

    // The loading movie's Loader loads a PNG of this size after the child.
    static void loadsImage(uint32_t width, uint32_t height, host::PngColorType type, uint32_t seed)
    {
        host::PngImage png;
        png.width = width;
        png.height = height;
        png.colorType = type;
        png.seed = seed;
        tolvane::aot::coreparent::imageBytes = host::writePng(png);
    }

    size_t observedCount(const std::string& prefix) const
    {
        const auto& seen = tolvane::aot::coreparent::observed;
        return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [&](const std::string& line) {
            return line.rfind(prefix, 0) == 0;
        }));
    }

    std::vector<uint8_t> parentFile;
    // A movie whose document class is the MovieClip UrlChildMovie.
    std::vector<uint8_t> clipChildFile;
    ScriptPlayer* parent = nullptr;
};

TEST_F(ChildContentMovieTest, TheChildsDocumentClassBecomesTheContentInItsOwnDomain)
{
    tolvane::LoaderObject* loader = playUntilComplete();
    ASSERT_NE(loader, nullptr) << trace->text;
    const std::vector<std::string> expected = {
        "init", "complete ChildMovie", "children 1", "same class true", "loader's domain sees it false",
    };
    EXPECT_EQ(tolvane::aot::coreparent::observed, expected) << trace->text;
    EXPECT_EQ(traced("child constructed"), 1u) << trace->text;
    EXPECT_EQ(traced("Error"), 0u) << trace->text;
    EXPECT_EQ(loader->state(), tolvane::LoaderObject::kIdle);
    EXPECT_FALSE(loader->isPendingCompletion());
    // The content is the Loader's only child, on the Loader's node.
    tolvane::DisplayObject* content = loader->content();
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->node(), nullptr);
    EXPECT_EQ(content->node()->parent.value(), loader->node());
    EXPECT_EQ(loader->get_numChildren(), 1);
    // The child's first-frame sprite has its object under the content.
    SObject* inner = content->node()->firstChild;
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner->getScriptObject(), nullptr);
}

// The same Loader then loads a 2000 x 2000 PNG with the "onLoad" policy: the
// frame that shows the image starts its decode on the background queue and
// returns while the decode is held; frames go on without "complete" and
// with no content; the decode's completion brings the image's "init" and
// "complete", the image's content type on the LoaderInfo.
TEST_F(ChildContentMovieTest, AnImageLoadedNextIsDecodedInTheBackgroundBeforeItCompletes)
{
    constexpr uint32_t kSide = 2000;
    host::PngImage png;
    png.width = kSide;
    png.height = kSide;
    png.colorType = host::PngColorType::Grey;
    png.samples.resize(size_t{kSide} * kSide);
    for (size_t at = 0; at < png.samples.size(); ++at)
        png.samples[at] = static_cast<uint16_t>((at / kSide + at % kSide) & 0xFF);
    tolvane::aot::coreparent::imageBytes = host::writePng(png);
    // The player's own background work manager decodes the image; its
    // worker is held until the frames below have passed.
    BackgroundWorkManager* work = player->backgroundWork();
    ASSERT_EQ(player->loaderDecodeQueue(), work);
    work->holdWorker();

    tolvane::LoaderObject* loader = playUntilComplete();
    ASSERT_NE(loader, nullptr) << trace->text;
    ASSERT_EQ(observedCount("image load started"), 1u) << trace->text;
    // Frames pass while the decode is held: the image shows nothing yet.
    for (int tick = 0; tick < 4; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(loader->state(), tolvane::LoaderObject::kDecoding) << trace->text;
    EXPECT_NE(loader->decoder(), nullptr);
    EXPECT_EQ(work->queuedCount(), 1u);
    EXPECT_EQ(observedCount("complete image"), 0u);
    EXPECT_EQ(observedCount("init"), 1u) << "the image's init waits for the decode";
    {
        // The loading movie's code sees no content while the image decodes.
        tolvane::MethodFrameGuard running(core, core->setCodeContextFields(parent, parent->m_domainEnv));
        EXPECT_EQ(loader->get_content(), nullptr);
    }

    // The decode ends on the worker; its completion waits for the player's
    // next tick, which attaches the content and sends init and complete.
    work->releaseWorker();
    ASSERT_TRUE(work->waitForPendingCompletions(1, 60000));
    EXPECT_EQ(observedCount("complete image"), 0u) << "completions come only through the tick";
    EXPECT_EQ(loader->state(), tolvane::LoaderObject::kDecoding);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(work->pendingCompletions(), 0);
    const std::vector<std::string> expected = {
        "init", "complete ChildMovie", "children 1", "same class true", "loader's domain sees it false",
        "image load started", "init", "complete image image/png",
    };
    EXPECT_EQ(tolvane::aot::coreparent::observed, expected) << trace->text;
    EXPECT_EQ(loader->state(), tolvane::LoaderObject::kIdle);
    ASSERT_NE(loader->content(), nullptr);
    EXPECT_EQ(loader->content()->node()->parent.value(), loader->node());
    // The shown image and its LoaderInfo have the image's pixel size.
    EXPECT_EQ(loader->content()->get_width(), kSide);
    EXPECT_EQ(loader->content()->get_height(), kSide);
    tolvane::LoaderInfoObject* info = loader->get_contentLoaderInfo();
    {
        tolvane::MethodFrameGuard running(core, core->setCodeContextFields(parent, parent->m_domainEnv));
        EXPECT_EQ(info->get_width(), kSide);
        EXPECT_EQ(info->get_height(), kSide);
    }
    EXPECT_EQ(traced("Error"), 0u) << trace->text;
}

// The player goes while its background worker is held with the image's
// decode still queued: the shutdown cancels the decode (its counts on the
// Loader and the content dropped, the job destroyed without completing) and
// the worker leaves; nothing is reported to the movie any more.
TEST_F(ChildContentMovieTest, APlayerThatGoesAbandonsTheImageDecodeItHolds)
{
    loadsImage(64, 48, host::PngColorType::Rgb, 3);
    BackgroundWorkManager* work = player->backgroundWork();
    work->holdWorker();
    tolvane::LoaderObject* loader = playUntilComplete();
    ASSERT_NE(loader, nullptr) << trace->text;
    for (int tick = 0; tick < 2; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(loader->state(), tolvane::LoaderObject::kDecoding) << trace->text;
    EXPECT_EQ(work->queuedCount(), 1u);
    EXPECT_EQ(work->runningCount(), 0u);

    const size_t seen = tolvane::aot::coreparent::observed.size();
    player->shutdown();
    // The stopped manager left the player (the message manager destroys it).
    EXPECT_EQ(player->existingBackgroundWork(), nullptr);
    EXPECT_EQ(tolvane::aot::coreparent::observed.size(), seen) << "nothing reaches the movie after the shutdown";
    // A player that has gone makes no new worker.
    EXPECT_EQ(player->backgroundWork(), nullptr);
    core->setTraceOutput(nullptr);
    core = nullptr;
    player.reset();
}

// A loaded image's bitmap character holds one use of its bitmap. The image
// movie is left to the collector, which frees it only after the player has
// gone: the player gives the character's use back when it goes (once), and
// the character freed later gives back nothing more. The test holds a use of
// its own to read the count; the image's BitmapData and its Bitmap's node
// link hold the last ones, given back when the collector finalises them.
TEST_F(ChildContentMovieTest, ThePlayerGivesBackItsCharacterBitmapsWhenItGoes)
{
    loadsImage(4, 3, host::PngColorType::Rgba, 5);
    // Without a decode queue the image shows at once.
    player->setLoaderDecodeQueue(nullptr);
    tolvane::LoaderObject* loader = playUntilComplete();
    ASSERT_NE(loader, nullptr) << trace->text;
    for (int tick = 0; tick < 4 && observedCount("complete image") == 0; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(observedCount("complete image"), 1u) << trace->text;
    ASSERT_NE(loader->content(), nullptr);
    ScriptThread* timeline = loader->content()->node()->thread.value();
    ScriptPlayer* image = timeline ? timeline->m_movie.value() : nullptr;
    ASSERT_NE(image, nullptr);
    SCharacter* character = CharacterDictionary::find(image, 1);
    ASSERT_NE(character, nullptr);
    ASSERT_EQ(character->m_type, SCharacter::kBitmap);
    SBitmapCore* bitmap = character->u.bitmap.bitmap;
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->m_width, 4);
    EXPECT_EQ(bitmap->m_height, 3);
    EXPECT_GE(player->characterBitmapCount(), 1u);

    bitmap->addUser();
    ASSERT_NE(bitmap->ref, nullptr);
    EXPECT_EQ(bitmap->ref->refCount, 4) << "the character, the image's BitmapData, its Bitmap's node link and the test";
    core->setTraceOutput(nullptr);
    core = nullptr;
    player.reset();
    ASSERT_NE(bitmap->ref, nullptr);
    EXPECT_EQ(bitmap->ref->refCount, 3) << "the character's use went back with the player";
    bitmap->releaseUser();
}

// An uncaught error of the child's code, offered with the child's own
// context: a listener on the loading movie's Loader handles it; without
// one the console reports it.
TEST_F(ChildContentMovieTest, AChildsUncaughtErrorReachesTheLoadersUncaughtErrorEvents)
{
    tolvane::LoaderObject* loader = playUntilComplete();
    ASSERT_NE(loader, nullptr) << trace->text;
    tolvane::DisplayObject* content = loader->content();
    ASSERT_NE(content, nullptr);
    ScriptThread* timeline = content->node() ? content->node()->thread.value() : nullptr;
    ScriptPlayer* child = timeline ? timeline->m_movie.value() : nullptr;
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child, parent);
    SecurityContext* childContext = tolvane::PlayerAvmCore::movieSecurityContext(child);
    ASSERT_NE(childContext, nullptr);
    tolvane::PlayerToplevel* toplevel = core->toplevelForMovie(child);
    ASSERT_NE(toplevel, nullptr);

    struct Row {
        const char* name;
        bool listen;
        bool handled;
    } rows[] = {
        {"a listener on the Loader prevents the report", true, true},
        {"no listener: the console line", false, false},
    };
    int round = 0;
    for (const Row& row : rows) {
        ++round;
        const std::string message = "child failure " + std::to_string(round);
        std::vector<std::string> seen;
        tolvane::TestListener::Behaviour behaviour = [&](tolvane::EventObject* event) {
            const Atom error = toplevel->getPublicProperty(event, "error");
            seen.push_back(tolvane::isNonNullObject(error) || tolvane::isStringAtom(error)
                               ? std::string("error")
                               : std::string("no error"));
            event->preventDefault();
        };
        tolvane::EventDispatcherObject* errors = nullptr;
        tolvane::TestListener* listener = nullptr;
        {
            tolvane::MethodFrameGuard running(core, core->setCodeContextFields(parent, parent->m_domainEnv));
            const Atom made = toplevel->getPublicProperty(loader, "uncaughtErrorEvents");
            errors = dynamic_cast<tolvane::EventDispatcherObject*>(tolvane::atomToObject(made));
            ASSERT_NE(errors, nullptr) << row.name;
            if (row.listen) {
                listener = tolvane::TestListener::make(toplevel, &behaviour);
                errors->addEventListener(core->internConstantCString("uncaughtError"), listener, false, 0, false);
            }
        }
        const size_t before = traced(message);
        // The error as the child's code throws it, reported in its context.
        tolvane::ExceptionFrame frame;
        frame.beginTry(core);
        try {
            core->throwAtom(core->newStringFromUtf8CString(message.c_str())->toAtom());
        } catch (const tolvane::ScriptErrorUnwind&) {
            frame.beginCatch();
            core->reportUncaughtErrorInContext(core->exception, childContext, toplevel);
        }
        EXPECT_EQ(seen.size(), row.listen ? 1u : 0u) << row.name;
        EXPECT_EQ(traced(message) - before, row.handled ? 0u : 1u) << row.name << "\n" << trace->text;
        if (listener) {
            tolvane::MethodFrameGuard running(core, core->setCodeContextFields(parent, parent->m_domainEnv));
            errors->removeEventListener(core->internConstantCString("uncaughtError"), listener, false);
        }
    }
}

// The child movie comes from the loopback site through Loader.load: the
// player's own transport fetches it, the movie runs in the toplevel of its
// application domain, and its MovieClip document constructs, sees its first
// "exitFrame", and only then does the Loader send "init" and "complete" with
// the document as content.
TEST_F(ChildContentMovieTest, AMovieClipLoadedByUrlRunsBeforeItsLoaderCompletes)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/child.swf", "application/x-fandruvel-zinth", std::string(clipChildFile.begin(), clipChildFile.end()));
    LoopbackStreamTransport platform;
    player->setStreamTransport(&platform);
    player->pumpLoadResults = true;
    tolvane::aot::coreparent::childMovieUrl = server.url("/child.swf");

    tolvane::LoaderObject* loader = playUntilComplete(server.url("/parent.swf"));
    ASSERT_NE(loader, nullptr) << trace->text;
    const std::vector<std::string> expected = {
        "child constructed", "child exitFrame", "init", "complete UrlChildMovie", "children 1",
    };
    EXPECT_EQ(tolvane::aot::coreparent::observed, expected) << trace->text;
    EXPECT_EQ(traced("url child constructed"), 1u) << trace->text;
    EXPECT_EQ(traced("Error"), 0u) << trace->text;
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].path, "/child.swf");
    EXPECT_EQ(loader->state(), tolvane::LoaderObject::kIdle);
    EXPECT_FALSE(loader->isPendingCompletion());
    EXPECT_EQ(loader->httpStatus(), 200);
    EXPECT_EQ(loader->bytesLoaded(), clipChildFile.size());
    EXPECT_EQ(loader->bytesTotal(), clipChildFile.size());
    auto* content = dynamic_cast<tolvane::MovieClipObject*>(loader->content());
    ASSERT_NE(content, nullptr) << "the content is the child's MovieClip document";
    ASSERT_NE(content->node(), nullptr);
    EXPECT_EQ(content->node()->parent.value(), loader->node());
    ScriptThread* timeline = content->node()->thread.value();
    ASSERT_NE(timeline, nullptr);
    ScriptPlayer* child = timeline->m_movie.value();
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child, parent);
    // The child runs in the toplevel of the application domain its load
    // made, which defines its document class.
    tolvane::PlayerToplevel* own = core->toplevelForMovie(child);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, core->toplevelForMovie(parent));
    EXPECT_EQ(content->toplevel(), own);
    player->setStreamTransport(nullptr);
}

// The order of a Loader's events against the frames when the data ends
// before the content's first frame (loadBytes): the loader waits in the
// script core's pending list; the frame that constructs the content runs
// its queued script work ("exitFrame" included) and then initialises the
// loader, which sends "init" and "complete" in that frame.
TEST_F(ChildContentMovieTest, InitAndCompleteFollowTheContentsFirstFramesQueuedWork)
{
    tolvane::aot::coreparent::childMovieBytes = clipChildFile;
    tolvane::LoaderObject* loader = playUntilComplete({}, true);
    ASSERT_NE(loader, nullptr) << trace->text;
    const std::vector<std::string> expected = {
        "tick 1", "child constructed", "child exitFrame", "init", "complete UrlChildMovie", "children 1",
    };
    EXPECT_EQ(tolvane::aot::coreparent::observed, expected) << trace->text;
    EXPECT_EQ(loader->state(), tolvane::LoaderObject::kIdle);
    EXPECT_FALSE(loader->isPendingCompletion());
    EXPECT_EQ(core->pendingCompletions.size(), 0u);
}

// The child movie from a server that is not ours (python3's http.server in
// a temporary folder) through Loader.load over the platform's own
// transport, a small one and one carrying 100 MB of data (each test a fresh
// player): the child constructs, and its Loader sends "complete" once with
// every byte loaded.
class PythonServedChildTest : public ChildContentMovieTest {
protected:
    // The child movie with a binary-data tag of the size before its end.
    std::vector<uint8_t> childWithPayload(size_t payload) const
    {
        std::vector<uint8_t> file = clipChildFile;
        if (payload == 0)
            return file;
        std::vector<uint8_t> data(payload);
        for (size_t i = 0; i < payload; ++i)
            data[i] = static_cast<uint8_t>(i * 7 + i / 65521);
        const std::vector<uint8_t> tag = swftest::defineBinaryData(2, data).bytes();
        // Before the end tag (two zero bytes); the header's length grows.
        file.insert(file.end() - 2, tag.begin(), tag.end());
        const uint32_t length = static_cast<uint32_t>(file.size());
        for (int i = 0; i < 4; ++i)
            file[4 + i] = static_cast<uint8_t>(length >> (8 * i));
        return file;
    }
    void loadsOnce(size_t payload)
    {
        if (!PythonHttpServer::available())
            GTEST_SKIP() << "python3 is not installed: the real-use load needs its http.server";
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("child-platform-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> child = childWithPayload(payload);
        std::ofstream(folder / "child.swf", std::ios::binary)
            .write(reinterpret_cast<const char*>(child.data()), static_cast<std::streamsize>(child.size()));
        PythonHttpServer server(folder.string());
        ASSERT_TRUE(server.started()) << "python3 -m http.server did not print its port";
        coreplayer::PlatformStreamTransport platform;
        player->setStreamTransport(&platform);
        player->pumpLoadResults = true;
        tolvane::aot::coreparent::childMovieUrl = server.url("/child.swf");
        parent = coreplayer_test::loadRootMovie(player.get(), parentFile, server.url("/parent.swf").c_str());
        ASSERT_NE(parent, nullptr);
        // Frames run while the transfer turns the main run loop and the
        // message manager, as the application's loop does.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (observedCount("complete") == 0 && std::chrono::steady_clock::now() < limit) {
            host::RunLoop::main().runOneTurn(2 * host::kNanosecondsPerMillisecond);
            player->asyncManager()->pump(ASyncManager::kServicePumpBudgetMs);
            coreplayer_test::tickOneFrame(player.get(), clock);
        }
        // A few frames more: nothing is sent twice.
        for (int tick = 0; tick < 3; ++tick)
            coreplayer_test::tickOneFrame(player.get(), clock);
        EXPECT_EQ(observedCount("complete UrlChildMovie"), 1u) << trace->text;
        EXPECT_EQ(observedCount("child constructed"), 1u) << trace->text;
        SObject* holder = parent->rootNode() ? parent->rootNode()->firstChild.value() : nullptr;
        auto* loader = holder ? dynamic_cast<tolvane::LoaderObject*>(holder->getScriptObject()) : nullptr;
        EXPECT_NE(loader, nullptr);
        if (loader) {
            EXPECT_EQ(loader->httpStatus(), 200);
            EXPECT_EQ(loader->bytesLoaded(), child.size());
            EXPECT_EQ(loader->bytesTotal(), child.size());
        }
        EXPECT_EQ(platform.connectionsStarted(), 1);
        player->setStreamTransport(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

TEST_F(PythonServedChildTest, ASmallMovieClipCompletesOnce)
{
    loadsOnce(0);
}

TEST_F(PythonServedChildTest, AHundredMegabyteMovieClipCompletesOnce)
{
    loadsOnce(size_t{100} * 1000 * 1000);
}

}  // namespace child_content_movie_test
