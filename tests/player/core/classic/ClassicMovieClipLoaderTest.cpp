// The classic MovieClipLoader natives (class 112): construction, the
// requests loadInto and unloadFrom queue with the record that follows a
// load, the refusals, readProgress, and real loads over loopback HTTP whose
// notifications reach the loader: a movie into a level hears start,
// progress, completion and "onLoadInit" after its first frame; a 404 hears
// "URLNotFound" without a start; a second load into the same level replaces
// the first load's record.
#include "tests/player/core/ClassicNativesMovie.h"

#include "host/runloop/RunLoop.h"
#include "player/classic/natives/MovieClipLoader.h"
#include "player/core/classic/ClassicMovieClipLoader.h"
#include "tests/player/core/classic/ClassicLoopbackLoads.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/foundation/platform/ASyncManager.h"
#include "tests/support/net/LoopbackHttpServer.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace classic_movie_clip_loader_test {

constexpr int32_t kLoaderClass = 112;

class ClassicMovieClipLoaderTest : public ClassicNativesMovieTest {
protected:
    int version() const override { return 9; }
    void TearDown() override
    {
        static_cast<CorePlayer&>(*player).processLoadResults(true);
        ClassicNativesMovieTest::TearDown();
    }
    ScriptObject* newLoader()
    {
        const ScriptAtom made = construct(asConstructor(kLoaderClass, 0), {});
        return made.toScriptObject();
    }
    ScriptAtom loader(int32_t index, ScriptObject* receiver, std::vector<ScriptAtom> args)
    {
        return native(kLoaderClass, index, receiver, std::move(args));
    }
    // Records each notification as "name argument..." (" <no target>" when
    // the target is undefined).
    void recordNotifications(ScriptObject* l, std::vector<std::string>& heard)
    {
        const auto line = [this](const std::string& event, const NativeCallInfo& c, uint32_t first) {
            std::string out = event;
            for (uint32_t k = first + 1; k < c.argc; ++k)
                out += " " + (c.argv[k].isNumberType() ? std::to_string(int64_t(number(c.argv[k]))) : text(c.argv[k]));
            if (c.argc <= first || c.argv[first].isUndefined())
                out += " <no target>";
            return out;
        };
        set(l, "broadcastMessage", ScriptAtom::object(function([&heard, line, this](NativeCallInfo& c) {
                heard.push_back(line(c.argc > 0 ? text(c.argv[0]) : "?", c, 1));
                return ScriptAtom::undefined();
            })));
        for (const char* name : {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit", "onLoadError"}) {
            const std::string event = name;
            set(l, name, ScriptAtom::object(function([&heard, line, event](NativeCallInfo& c) {
                    heard.push_back(line(event, c, 0));
                    return ScriptAtom::undefined();
                })));
        }
    }
    std::vector<coreplayer::URLRequest*> queued()
    {
        std::vector<coreplayer::URLRequest*> out;
        for (coreplayer::URLRequest* r = player->m_urlRequestHead; r; r = r->next)
            out.push_back(r);
        return out;
    }
};

TEST_F(ClassicMovieClipLoaderTest, ConstructionGivesTheListenersAndThePolicyFlag)
{
    ScriptObject* l = newLoader();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind(), kClassicMovieClipLoaderKind);
    ScriptVariable* listeners = l->findVariableByCString("_listeners");
    ASSERT_NE(listeners, nullptr);
    EXPECT_TRUE(listeners->hasFlag(ScriptVariable::kHidden));
    ScriptObject* array = listeners->m_value.atom().toScriptObject();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(number(get(array, "length")), 1);
    EXPECT_EQ(get(array, "0").toScriptObject(), l) << "the loader listens to itself";
    ScriptVariable* policy = l->findVariableByCString("checkPolicyFile");
    ASSERT_NE(policy, nullptr) << "content of SWF 9";
    EXPECT_EQ(policy->m_value.atom().word(), ScriptAtom::kFalseWord);
    // An object of another kind is no receiver: nothing is queued.
    EXPECT_TRUE(loader(100, newObject(), {str("http://one.test/a.swf"), i(3)}).isUndefined());
    EXPECT_TRUE(queued().empty());
}

struct LoadCase {
    const char* what;
    int32_t index;
    // "<root>" the root clip, "<true>" the value true, "<n>" a number.
    std::vector<std::string> args;
    bool made;
    const char* url;
    const char* target;
    bool hasRecord;
    int32_t level;
    const char* path;
};

TEST_F(ClassicMovieClipLoaderTest, LoadIntoAndUnloadFromQueueTheirRequests)
{
    const LoadCase cases[] = {
        {"a level number", 100, {"http://one.test/a.swf", "<3>"}, true, "http://one.test/a.swf", "_level3", true, 3,
         ""},
        {"the root clip goes by its level", 100, {"http://one.test/a.swf", "<root>"}, true, "http://one.test/a.swf",
         nullptr, true, 0, "/"},
        {"a text naming the root", 100, {"http://one.test/a.swf", "_root"}, true, "http://one.test/a.swf", nullptr,
         true, 0, "/"},
        {"a text naming nothing", 100, {"http://one.test/a.swf", "_root.missing"}, false, nullptr, nullptr, false, 0,
         nullptr},
        {"asfunction in mixed case", 100, {"aSfUnCtIoN:f,1", "<3>"}, false, nullptr, nullptr, false, 0, nullptr},
        {"a URL that is no text", 100, {"<7>", "<3>"}, false, nullptr, nullptr, false, 0, nullptr},
        {"a target of another type", 100, {"http://one.test/a.swf", "<true>"}, false, nullptr, nullptr, false, 0,
         nullptr},
        {"one argument", 100, {"http://one.test/a.swf"}, false, nullptr, nullptr, false, 0, nullptr},
        {"unload a level", 102, {"<3>"}, true, "", "_level3", false, 0, nullptr},
        {"unload a text naming nothing", 102, {"_root.missing"}, false, nullptr, nullptr, false, 0, nullptr},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        static_cast<CorePlayer&>(*player).processLoadResults(true);
        ScriptObject* l = newLoader();
        std::vector<ScriptAtom> args;
        for (const std::string& a : c.args) {
            if (a == "<root>")
                args.push_back(ScriptAtom::object(root));
            else if (a == "<true>")
                args.push_back(ScriptAtom::boolean(true));
            else if (a.front() == '<')
                args.push_back(i(std::stoi(a.substr(1))));
            else
                args.push_back(str(a.c_str()));
        }
        const ScriptAtom result = loader(c.index, l, args);
        EXPECT_EQ(result.word(), ScriptAtom::boolean(c.made).word());
        const std::vector<coreplayer::URLRequest*> requests = queued();
        ASSERT_EQ(requests.size(), c.made ? 1u : 0u);
        if (!c.made)
            continue;
        coreplayer::URLRequest* r = requests[0];
        EXPECT_STREQ(r->url, c.url);
        if (c.target)
            EXPECT_STREQ(r->target, c.target);
        else
            EXPECT_EQ(r->targetObject.value(), root);
        EXPECT_NE(r->securityContext, nullptr);
        ASSERT_EQ(r->movieClipLoader != nullptr, c.hasRecord);
        if (!c.hasRecord)
            continue;
        EXPECT_EQ(r->movieClipLoader->loaderObject, l);
        EXPECT_EQ(r->movieClipLoader->level, c.level);
        EXPECT_EQ(std::string(r->movieClipLoader->targetPath.buffer() ? r->movieClipLoader->targetPath.buffer() : ""),
                  c.path);
        EXPECT_FALSE(r->movieClipLoader->startReported);
        EXPECT_FALSE(r->movieClipLoader->completeReported);
    }
}

TEST_F(ClassicMovieClipLoaderTest, ReadProgressAnswersTheClipsCountsAndNothingForANonTarget)
{
    ScriptObject* l = newLoader();
    EXPECT_TRUE(loader(101, l, {ScriptAtom::boolean(true)}).isUndefined()) << "no object at all";
    EXPECT_TRUE(loader(101, l, {}).isUndefined());
    const ScriptAtom progress = loader(101, l, {ScriptAtom::object(root)});
    ScriptObject* counts = progress.toScriptObject();
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(number(get(counts, "bytesLoaded")), movie->m_scriptLength);
    EXPECT_EQ(number(get(counts, "bytesTotal")), movie->m_fileLength);
    // A level without a movie: an object with zero counts.
    ScriptObject* none = loader(101, l, {i(7)}).toScriptObject();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(number(get(none, "bytesLoaded")), 0);
    EXPECT_EQ(number(get(none, "bytesTotal")), 0);
}

// A request the player refuses tells the loader "IllegalRequest" with the
// status 0 and loads nothing.
TEST_F(ClassicMovieClipLoaderTest, ARefusedRequestTellsTheLoaderIllegalRequest)
{
    ScriptObject* l = newLoader();
    std::vector<std::string> heard;
    recordNotifications(l, heard);
    // A scheme with a character no scheme holds is refused at dispatch.
    ASSERT_EQ(loader(100, l, {str("x_y://one.test/a.swf"), i(4)}).word(), ScriptAtom::kTrueWord);
    ASSERT_EQ(queued().size(), 1u);
    static_cast<CorePlayer&>(*player).processLoadResults(false);
    EXPECT_EQ(heard, (std::vector<std::string>{"onLoadError IllegalRequest 0 <no target>"}));
}

// The movie loads into its own levels from another origin: the loader
// stays in the content's context.
class ClassicMovieClipLoaderLoadTest : public ClassicLoopbackLoads<ClassicMovieClipLoaderTest> {
protected:
    // Turns of the run loop, the load queue and the player's frames until
    // done answers true (false after 30 s).
    bool drive(const std::function<bool()>& done) { return ClassicLoopbackLoads::drive(done, true); }
    // A loader whose notifications are recorded as "name argument...":
    // through its broadcastMessage (the player's calls by name broadcast)
    // or its own methods.
    ScriptObject* recordingLoader(std::vector<std::string>& heard)
    {
        ScriptObject* l = newLoader();
        recordNotifications(l, heard);
        return l;
    }
    static std::vector<std::string> named(const std::vector<std::string>& heard, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& h : heard) {
            if (h.rfind(prefix, 0) == 0)
                out.push_back(h);
        }
        return out;
    }
};

TEST_F(ClassicMovieClipLoaderLoadTest, AMovieLoadedIntoALevelHearsEveryNotificationInOrder)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const std::vector<uint8_t> swf = classicNativesMovie(9);
    server.serve("/loaded.swf", "application/x-shockwave-flash", std::string(swf.begin(), swf.end()));
    std::vector<std::string> heard;
    ScriptObject* l = recordingLoader(heard);
    ASSERT_EQ(loader(100, l, {str(server.url("/loaded.swf").c_str()), i(5)}).word(), ScriptAtom::kTrueWord);
    ASSERT_TRUE(drive([&] { return !named(heard, "onLoadInit").empty(); })) << testing::PrintToString(heard);
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard.front(), "onLoadStart");
    EXPECT_EQ(named(heard, "onLoadComplete"), (std::vector<std::string>{"onLoadComplete 200"}));
    EXPECT_EQ(heard.back(), "onLoadInit");
    const std::vector<std::string> progress = named(heard, "onLoadProgress");
    ASSERT_FALSE(progress.empty());
    // The total is the served length; the loaded count is the movie's,
    // which the player's stream gives it whole at the end.
    for (const std::string& p : progress) {
        int64_t loaded = -1;
        int64_t total = -1;
        ASSERT_EQ(std::sscanf(p.c_str(), "onLoadProgress %ld %ld", &loaded, &total), 2) << p;
        EXPECT_EQ(total, static_cast<int64_t>(swf.size()));
        EXPECT_GE(loaded, 0);
        EXPECT_LE(loaded, total);
    }
    EXPECT_TRUE(named(heard, "onLoadError").empty());
    ScriptPlayer* loaded = player->findMovieByLevel(5);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->m_loaderRecord, nullptr) << "the movie keeps the record";
    EXPECT_EQ(loaded->m_loaderRecord->loaderObject, l);
    // More frames send nothing more.
    const size_t before = heard.size();
    drive([n = 0]() mutable { return ++n > 5; });
    EXPECT_EQ(heard.size(), before);
}

TEST_F(ClassicMovieClipLoaderLoadTest, ANotFoundLoadHearsUrlNotFoundWithoutAStart)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    std::vector<std::string> heard;
    ScriptObject* l = recordingLoader(heard);
    ASSERT_EQ(loader(100, l, {str(server.url("/missing.swf").c_str()), i(6)}).word(), ScriptAtom::kTrueWord);
    ASSERT_TRUE(drive([&] { return !named(heard, "onLoadError").empty(); }))
        << testing::PrintToString(heard) << " requests " << testing::PrintToString(server.requests());
    EXPECT_EQ(heard, (std::vector<std::string>{"onLoadError URLNotFound 404"}));
}

// Bytes that begin as a movie but hold no header by their end: the movie
// reports its load failed, and the loader hears "LoadNeverCompleted" in
// place of "onLoadComplete".
TEST_F(ClassicMovieClipLoaderLoadTest, BytesThatMakeNoMovieEndInLoadNeverCompleted)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const std::vector<uint8_t> swf = classicNativesMovie(9);
    server.serve("/short.swf", "application/x-shockwave-flash", std::string(swf.begin(), swf.begin() + 9));
    std::vector<std::string> heard;
    ScriptObject* l = recordingLoader(heard);
    ASSERT_EQ(loader(100, l, {str(server.url("/short.swf").c_str()), i(8)}).word(), ScriptAtom::kTrueWord);
    ASSERT_TRUE(drive([&] { return !named(heard, "onLoadError").empty(); })) << testing::PrintToString(heard);
    EXPECT_EQ(heard.front(), "onLoadStart");
    EXPECT_EQ(named(heard, "onLoadError"), (std::vector<std::string>{"onLoadError LoadNeverCompleted 200"}));
    EXPECT_TRUE(named(heard, "onLoadComplete").empty());
    EXPECT_TRUE(named(heard, "onLoadInit").empty());
}

// A second load into the same level replaces the first load's record when
// it completes: only the second loader hears "onLoadInit".
TEST_F(ClassicMovieClipLoaderLoadTest, ASecondLoadIntoTheLevelTakesOverTheInitNotification)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const std::vector<uint8_t> swf = classicNativesMovie(9);
    server.serve("/one.swf", "application/x-shockwave-flash", std::string(swf.begin(), swf.end()));
    server.serve("/two.swf", "application/x-shockwave-flash", std::string(swf.begin(), swf.end()));
    std::vector<std::string> first;
    std::vector<std::string> second;
    ScriptObject* one = recordingLoader(first);
    ScriptObject* two = recordingLoader(second);
    ASSERT_EQ(loader(100, one, {str(server.url("/one.swf").c_str()), i(7)}).word(), ScriptAtom::kTrueWord);
    ASSERT_TRUE(drive([&] { return !named(first, "onLoadInit").empty(); }));
    ASSERT_EQ(loader(100, two, {str(server.url("/two.swf").c_str()), i(7)}).word(), ScriptAtom::kTrueWord);
    ASSERT_TRUE(drive([&] { return !named(second, "onLoadInit").empty(); })) << testing::PrintToString(second);
    EXPECT_EQ(named(first, "onLoadInit").size(), 1u);
    ScriptPlayer* loaded = player->findMovieByLevel(7);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->m_loaderRecord, nullptr);
    EXPECT_EQ(loaded->m_loaderRecord->loaderObject, two);
}

}  // namespace classic_movie_clip_loader_test
