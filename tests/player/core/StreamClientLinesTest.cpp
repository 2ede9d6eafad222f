// What the core player answers about the stream client that delivers a
// movie: the request's security context, the view of the requesting movie,
// the parent hint of the owning Loader and the fail operation, each only
// while the client named by the movie's m_streamClientId is live (neither
// closed nor gone).
#include "player/core/loading/LoaderNotifications.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace stream_client_lines_test {

// A transfer owned by a test: it records the fail operation, which closes
// it as every stream's final report does.
class RecordingStream final : public tolvane::URLStreamBase {
public:
    explicit RecordingStream(Krgc::GC* gc) : URLStreamBase(gc, nullptr) {}
    int32_t startTransfer() override { return 1; }
    void reportPolicyRefusal(const char*) override {}
    int32_t onOpen() override { return 1; }
    void onData(const uint8_t*, int32_t) override {}
    void finishLoad(intptr_t, intptr_t) override {}
    void failLoad(intptr_t, intptr_t) override
    {
        ++fails;
        shutDown();
    }
    void onResponse(int32_t, intptr_t) override {}
    void onSecurityDecision(SecurityCallbackData*, bool) override {}
    tolvane::LoaderObject* ownerLoader() const override { return loader; }

    void close() { shutDown(); }

    int fails = 0;
    tolvane::LoaderObject* loader = nullptr;
};

// The Loader answers the test installs: the display list of a loader's
// node is the loader's own address plus one.
const void* displayListOf(tolvane::LoaderObject* loader)
{
    return reinterpret_cast<const char*>(loader) + 1;
}

class StreamClientLinesTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        saved = LoaderNotifications::installed();
        answers.displayList = &displayListOf;
        LoaderNotifications::installed() = &answers;
        requester = newMovie();
        requestContext = player->securityContextTable().contextForUrl("http://one.test/requester.swf", 9);
        requestContext->setScriptPlayer(requester);
        requester->m_view = reinterpret_cast<coreplayer::View*>(&viewToken);
        loaded = newMovie();
        stream = std::make_unique<RecordingStream>(gc);
        stream->setRequest("http://two.test/loaded.swf", "", "", "", false, tolvane::URLStreamBase::kKindLoad,
                           requestContext);
        loaded->m_streamClientId = stream->clientId();
    }
    void TearDown() override
    {
        stream.reset();
        LoaderNotifications::installed() = saved;
        CoreTest::TearDown();
    }
    ScriptPlayer* newMovie()
    {
        auto* movie = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(movie, player.get());
        return movie;
    }

    const LoaderNotifications* saved = nullptr;
    LoaderNotifications answers{};
    int viewToken = 0;
    ScriptPlayer* requester = nullptr;
    SecurityContext* requestContext = nullptr;
    ScriptPlayer* loaded = nullptr;
    std::unique_ptr<RecordingStream> stream;
};

TEST_F(StreamClientLinesTest, ALiveClientGivesTheRequestsContextAndTheRequestersView)
{
    EXPECT_EQ(player->streamRequestContext(loaded), requestContext);
    EXPECT_EQ(player->streamClientView(loaded), reinterpret_cast<coreplayer::View*>(&viewToken));
    // A request without a context: neither.
    stream->setRequest("http://two.test/loaded.swf", "", "", "", false, tolvane::URLStreamBase::kKindLoad, nullptr);
    EXPECT_EQ(player->streamRequestContext(loaded), nullptr);
    EXPECT_EQ(player->streamClientView(loaded), nullptr);
}

TEST_F(StreamClientLinesTest, TheParentHintIsTheDisplayListOfTheOwningLoader)
{
    EXPECT_EQ(player->streamParentHint(loaded), nullptr) << "an owner that is no Loader supplies none";
    int loaderToken = 0;
    stream->loader = reinterpret_cast<tolvane::LoaderObject*>(&loaderToken);
    EXPECT_EQ(player->streamParentHint(loaded), displayListOf(stream->loader));
}

TEST_F(StreamClientLinesTest, TheFailOperationEndsTheLoadOnce)
{
    player->failStream(loaded);
    EXPECT_EQ(stream->fails, 1);
    // The failed stream is closed: it is no longer the movie's live client.
    player->failStream(loaded);
    EXPECT_EQ(stream->fails, 1);
    EXPECT_EQ(player->streamRequestContext(loaded), nullptr);
}

// Movies whose client is not live: none, closed, or gone.
enum class Client { None, Closed, Gone };

TEST_F(StreamClientLinesTest, WithoutALiveClientNothingIsAnsweredAndNothingFails)
{
    int loaderToken = 0;
    stream->loader = reinterpret_cast<tolvane::LoaderObject*>(&loaderToken);
    for (const Client state : {Client::None, Client::Closed, Client::Gone}) {
        SCOPED_TRACE(static_cast<int>(state));
        ScriptPlayer* movie = newMovie();
        // Streams are collector roots: they live in the fixed heap.
        auto own = std::make_unique<RecordingStream>(gc);
        own->setRequest("http://two.test/x.swf", "", "", "", false, tolvane::URLStreamBase::kKindLoad, requestContext);
        own->loader = stream->loader;
        if (state == Client::Closed) {
            movie->m_streamClientId = own->clientId();
            own->close();
        } else if (state == Client::Gone) {
            auto gone = std::make_unique<RecordingStream>(gc);
            movie->m_streamClientId = gone->clientId();
        }
        EXPECT_EQ(player->streamRequestContext(movie), nullptr);
        EXPECT_EQ(player->streamParentHint(movie), nullptr);
        EXPECT_EQ(player->streamClientView(movie), nullptr);
        player->failStream(movie);
        EXPECT_EQ(own->fails, 0);
    }
    EXPECT_EQ(player->streamRequestContext(nullptr), nullptr);
    player->failStream(nullptr);
    EXPECT_EQ(stream->fails, 0);
}

}  // namespace stream_client_lines_test
