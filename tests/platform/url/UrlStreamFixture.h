// The URL stream tests' player: a recording fake of what a stream asks of
// the core player (each load hook writes one line to the log, the data
// hook keeps the bytes), over a real message manager and collector. Streams
// are made with newStream and deleted by the manager, as in the player;
// drive() turns the main run loop and pumps the manager until a condition
// holds.
#pragma once

#include "host/runloop/RunLoop.h"
#include "player/classic/natives/MovieClipLoader.h"
#include "platform/url/PlatformURLStream.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/OSXFileManager.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/UrlResolution.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace urltest {

// How long a test waits for a transfer before it gives up.
inline constexpr int kWaitMs = 30000;

// Each stream's history is kept under its clientId, not its pointer, so it stays readable after
// the manager deletes the stream. Calls that belong to a stream go to the logs, bodies and block
// counts, which m_lock guards; the security and classic calls go to the single list `events`,
// which shows their order across streams. The public fields are the answers a test sets before it
// opens a stream, or the arguments kept from the last call.
class RecordingPlayer : public URLStreamPlayerServices {
public:
    explicit RecordingPlayer(Krgc::GC* gc, ASyncManager* hub) : messages(hub), security(gc, hub), m_gc(gc)
    {
        // The message player carries no collector; the stream gets the real one through
        // urlStreamCollector.
        messages.collector = nullptr;
    }

    CorePlayerServices* urlStreamMessagePlayer() override { return &messages; }
    Krgc::GC* urlStreamCollector() override { return m_gc; }
    // The line is logged before the answer is given, so a start refused through startAnswer still
    // shows "start".
    bool beginStreamLoad(URLStream* stream) override
    {
        add(stream, "start");
        return startAnswer;
    }
    void streamResponse(URLStream* stream, int32_t expectedLength) override
    {
        add(stream, "response " + std::to_string(expectedLength));
    }
    void streamData(URLStream* stream, const uint8_t* bytes, int32_t length) override
    {
        {
            // This lock covers only the recording and ends before onData runs. The mutex is not
            // recursive, so a hook that calls log(), body() or blocks() would deadlock if it were
            // still held.
            std::lock_guard<std::mutex> hold(m_lock);
            if (bytes && length > 0)
                m_bodies[stream->clientId()].append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            // Blocks are counted even when they are null or empty, so blocks() can be above zero
            // while body() is empty.
            ++m_blocks[stream->clientId()];
            if (logEveryBlock)
                m_logs[stream->clientId()].push_back("data " + std::to_string(length));
        }
        if (onData)
            onData(stream, length);
    }
    void streamComplete(URLStream* stream) override
    {
        add(stream, "complete");
        // Also noted in `events`, so a test can check that the end came after the security steps.
        // `events` has no lock, unlike the per-stream log.
        events.push_back("complete");
    }
    void streamFailed(URLStream* stream) override
    {
        add(stream, "failed");
        events.push_back("failed");
    }
    bool streamPlayerQuitting() override { return quitting; }
    int32_t streamApiVersion() override { return apiVersion; }
    bool resolveNativePathUrl(const UrlResolution& url, UrlResolution& out) override
    {
        if (url.m_protocol != UrlResolution::kProtocolApp && url.m_protocol != UrlResolution::kProtocolAppStorage)
            return false;
        if (applicationRoot.empty())
            return false;
        const char* rest = std::strchr(url.url(), ':');
        std::string path = rest ? rest + 1 : "";
        while (!path.empty() && path.front() == '/')
            path.erase(path.begin());
        // Any ".." refuses the URL, even inside a file name such as "a..b"; `out` is then left
        // untouched.
        if (path.find("..") != std::string::npos)
            return false;
        out.set(("file://" + applicationRoot + "/" + path).c_str(), nullptr, false);
        return true;
    }
    const uint8_t* findEmbeddedMovie(const char* url, uint32_t* length) override
    {
        // The match is on the exact text, and an empty embeddedUrl turns the lookup off. On a miss
        // the length is not written.
        if (!url || embeddedUrl.empty() || embeddedUrl != url)
            return nullptr;
        *length = static_cast<uint32_t>(embedded.size());
        // The pointer reaches into the player's own vector, so `embedded` must not change while a
        // stream still reads from it.
        return embedded.data();
    }
    OSXFileManager* streamFileManager() override { return &files; }
    int32_t decodeMultipartVariables(void* context, const char* contentType, const uint8_t* body,
                                     int32_t length) override
    {
        ++multipartCalls;
        lastMultipartContext = context;
        lastMultipartType = contentType ? contentType : "";
        // The body is copied by length, so zero bytes inside it survive. The length must not be
        // negative, since the cast would make it huge.
        lastMultipartBody.assign(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
        return multipartAnswer;
    }
    // The counter's address serves only as a unique token: a test can compare lastMultipartContext
    // with it to see that the context was handed through.
    void* multipartContext() override { return &multipartCalls; }
    // ---- The security checks: decisions wait in `decisions` until the
    // test completes them (or are completed at once with autoDecision).
    SecurityPlayerServices* streamSecurity() override { return withSecurity ? &security : nullptr; }
    void checkStreamURLSecurity(SecurityCallbackData* decision) override
    {
        events.push_back("check " + std::string(decision->targetUrl().buffer() ? decision->targetUrl().buffer() : ""));
        // Zero means wait; any other value is passed to complete() unchanged, before this call
        // returns.
        if (autoDecision != 0) {
            decision->complete(autoDecision);
            return;
        }
        // The pointer stays here until decide() takes it out or TearDown deletes it.
        decisions.push_back(decision);
    }
    bool streamLocalFileReadDisabled(SecurityContext*) override { return localFileReadDisabled; }
    void holdForSecurity(ScriptPlayer*, int32_t kind) override { events.push_back("hold " + std::to_string(kind)); }
    void releaseSecurityHold(ScriptPlayer*, bool allowed) override
    {
        events.push_back(allowed ? "release allowed" : "release refused");
    }
    void noteMovieFinalUrl(ScriptPlayer*, SecurityContext*, bool differs) override
    {
        events.push_back(differs ? "final url differs" : "final url same");
    }
    bool reportSecurityError(ScriptPlayer*, int32_t errorId, const char* first, const char* second) override
    {
        // Without a script loader the error is turned down and leaves no event.
        if (!scriptLoader)
            return false;
        events.push_back("loader error " + std::to_string(errorId) + " " + first + " " + second);
        return true;
    }
    bool reportRemotingRefusal(ScriptObject*) override
    {
        // Both outcomes leave an event, so a test can tell a refused report from one that was
        // never made.
        events.push_back(remotingListed ? "remoting prohibited" : "remoting not listed");
        return remotingListed;
    }
    void callClassicMethod(ScriptObject*, const char* name, const ScriptAtom* args, int32_t count) override
    {
        std::string line = std::string("classic ") + name;
        // Without `describe` each argument reads as "?", so two arguments still show as "? ?" and
        // their count can be checked.
        for (int32_t i = 0; i < count; ++i)
            line += " " + (describe ? describe(args[i]) : std::string("?"));
        events.push_back(line);
    }
    // ---- The classic notifications
    int32_t streamContentVersion() override { return contentVersion; }
    ScriptThread* findClipByPath(SecurityContext*, const char* path) override
    {
        auto found = clips.find(path ? path : "");
        return found == clips.end() ? nullptr : found->second;
    }
    void clipByteCounts(ScriptThread*, int32_t* loaded, int32_t* total) override
    {
        *loaded = clipLoaded;
        *total = clipTotal;
    }
    bool movieReportsFailedLoad(ScriptPlayer*) override { return failedClassicLoad; }
    void passLoaderRecordToMovie(ScriptPlayer*, ScriptThread*, MovieClipLoader* record) override
    {
        events.push_back("record to movie");
        // The player takes ownership of the record here and frees it when passedRecords is
        // cleared.
        passedRecords.emplace_back(record);
    }
    // Completes the oldest waiting decision.
    void decide(bool allowed)
    {
        // A fatal assertion only leaves this function; the calling test runs on with the failure
        // recorded.
        ASSERT_FALSE(decisions.empty());
        SecurityCallbackData* decision = decisions.front();
        // Taken off the list before it is completed, so a check that complete() sets off can
        // append to the list, and TearDown does not delete this decision a second time.
        decisions.erase(decisions.begin());
        decision->complete(allowed ? SecurityCallbackData::kDecisionAllowed : SecurityCallbackData::kDecisionDenied);
    }

    // The stream's log lines, in order (any thread may read).
    std::vector<std::string> log(URLStream* stream) { return log(stream->clientId()); }
    // By the stream's id: for a stream the manager may have deleted.
    std::vector<std::string> log(int clientId)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Indexing adds an empty entry for an unknown id, so even this read changes the map and
        // needs the lock. The caller gets a copy.
        return m_logs[clientId];
    }
    std::string body(URLStream* stream)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_bodies[stream->clientId()];
    }
    int blocks(URLStream* stream)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_blocks[stream->clientId()];
    }
    // Whether the stream ended (complete or failed) and how often.
    int ends(URLStream* stream)
    {
        // Returning a count instead of a flag lets a test catch a stream that reports its end
        // twice.
        int count = 0;
        for (const std::string& line : log(stream))
            count += line == "complete" || line == "failed";
        return count;
    }

    // Its address is also the key by which the manager is asked to shut down or reap this player's
    // streams.
    FakeCorePlayerServices messages;
    FakeSecurityPlayer security;
    bool withSecurity = true;
    int32_t autoDecision = 0;
    bool localFileReadDisabled = false;
    bool scriptLoader = false;
    // Whether a remoting request object's connection is still listed.
    bool remotingListed = false;
    std::vector<SecurityCallbackData*> decisions;
    int32_t contentVersion = 10;
    std::map<std::string, ScriptThread*> clips;
    int32_t clipLoaded = -1;
    int32_t clipTotal = -1;
    bool failedClassicLoad = false;
    std::vector<std::unique_ptr<MovieClipLoader>> passedRecords;
    // How a classic argument reads in the events.
    std::function<std::string(const ScriptAtom&)> describe;
    // The security steps' calls, in order.
    std::vector<std::string> events;
    OSXFileManager files;
    bool startAnswer = true;
    bool quitting = false;
    bool logEveryBlock = false;
    int32_t apiVersion = 0;
    std::string applicationRoot;
    std::string embeddedUrl;
    std::vector<uint8_t> embedded;
    std::function<void(URLStream*, int32_t)> onData;
    int multipartCalls = 0;
    int32_t multipartAnswer = 0;
    void* lastMultipartContext = nullptr;
    std::string lastMultipartType;
    std::string lastMultipartBody;

private:
    // Takes m_lock itself, so it must not be called with the lock held; streamData therefore
    // writes its log line directly.
    void add(URLStream* stream, const std::string& line)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_logs[stream->clientId()].push_back(line);
    }

    Krgc::GC* m_gc;
    std::mutex m_lock;
    std::map<int, std::vector<std::string>> m_logs;
    std::map<int, std::string> m_bodies;
    std::map<int, int> m_blocks;
};

// A platform stream that records the hooks of the platform layer itself.
class TestStream : public PlatformURLStream {
public:
    using PlatformURLStream::PlatformURLStream;
    bool checkFinalURL(const char* urlText) override
    {
        finalUrls.push_back(urlText ? urlText : "");
        // The base check runs first whatever finalUrlAnswer says. The switch can only turn an
        // acceptance into a refusal, never the reverse.
        return PlatformURLStream::checkFinalURL(urlText) && finalUrlAnswer;
    }
    void onResponseStatus() override
    {
        ++responseStatusCalls;
        // Copied at the moment of the call, so the test sees what was known when the status
        // arrived, whatever the stream does to its fields later.
        headerTextAtStatus = m_responseHeaderText ? m_responseHeaderText : "";
        statusAtStatus = m_httpStatus;
    }

    std::vector<std::string> finalUrls;
    std::string headerTextAtStatus;
    uint32_t statusAtStatus = 0;
    bool finalUrlAnswer = true;
    int responseStatusCalls = 0;
};

class UrlStreamFixture : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        // The base goes first because the player is built with its collector.
        tolvane::CollectorTest::SetUp();
        player = std::make_unique<RecordingPlayer>(gc, &hub);
    }
    // The order matters: streams hold the player's pointer, so the manager shuts down and deletes
    // its clients while the player still exists, and the collector goes last.
    void TearDown() override
    {
        // Decisions nobody answered are deleted without being completed.
        for (SecurityCallbackData* decision : player->decisions)
            delete decision;
        player->decisions.clear();
        player->passedRecords.clear();
        hub.shutdownPlayer(&player->messages);
        hub.deleteFinishedClients(nullptr);
        player.reset();
        tolvane::CollectorTest::TearDown();
    }

    // A stream opened for the URL (GET unless the request says otherwise).
    TestStream* newStream(const std::string& url, URLStream::OpenRequest request = {})
    {
        // Owned by the manager. After reap() the pointer may dangle, so a test keeps the clientId
        // beforehand and uses log(int) and listed().
        auto* stream = new TestStream(player.get());
        request.url.set(url.c_str(), nullptr, false);
        stream->open(request);
        return stream;
    }
    void pump() { hub.pump(ASyncManager::kServicePumpBudgetMs); }
    // Turns the main loop and pumps until the condition holds; false after
    // kWaitMs.
    bool drive(const std::function<bool()>& done, int limitMs = kWaitMs)
    {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // limit of 0. The limit is looked at only between turns, and a slow turn can overrun it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            // Turns are short, 2 ms, so the manager is pumped often even when the loop has nothing
            // to do.
            host::RunLoop::main().runOneTurn(2 * host::kNanosecondsPerMillisecond);
            pump();
        }
        return true;
    }
    // Drives until the stream has ended.
    bool driveToEnd(URLStream* stream, int limitMs = kWaitMs)
    {
        // A failure ends the wait as well, so true does not mean the transfer succeeded.
        return drive([&] { return player->ends(stream) > 0; }, limitMs);
    }
    // The manager deletes the closed streams whose transfers have ended.
    void reap() { hub.deleteFinishedClients(&player->messages); }
    // Whether a stream of that id is still listed.
    bool listed(int clientId)
    {
        // Compares ids, never the stream's pointer, which may already be dead.
        for (NetworkASync* client = hub.firstClient(); client; client = client->next()) {
            if (client->clientId() == clientId)
                return true;
        }
        return false;
    }

    // Declared before the player, whose constructor takes its address, so it also outlives the
    // player.
    ASyncManager hub;
    std::unique_ptr<RecordingPlayer> player;
};

}  // namespace urltest
