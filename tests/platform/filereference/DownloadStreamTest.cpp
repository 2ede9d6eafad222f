// Downloads into a chosen file over loopback HTTP: the manager's base
// download (without the device's override) opens the scripted save dialog,
// then a download stream fetches the URL into the chosen file with open,
// progress and complete in order. Every way a download fails (a truncated
// body, an error status, a refused URL, a cancel, the player shutting down)
// leaves neither the chosen file nor a temporary one. The stream's own edge
// cases are driven directly: the progress threshold, an empty body, a
// cancelled reference, and a transfer that ends while the decision on the
// answering URL is still pending.
#include "platform/filereference/DownloadURLStream.h"
#include "tests/platform/filereference/FileReferenceFixture.h"
#include "tests/platform/url/UrlStreamFixture.h"
#include "tests/support/net/HostileHttpAnswers.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/ScriptedHttpServer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace fileref {
namespace {

using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

// The manager's base download: the device's override (an alert, no
// dialog) is left out.
class BaseManager final : public FileReferenceManager {
public:
    using FileReferenceManager::FileReferenceManager;

protected:
    FileReference* newReference() override { return new PlatformFileReference(this); }
};

std::string patternText(size_t size, uint8_t seed)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 131 + seed + (i >> 16)) & 0xFF);
    return text;
}

class DownloadTest : public FileReferenceTest {
protected:
    void SetUp() override
    {
        FileReferenceTest::SetUp();
        hub.setURLStreamHooks(URLStream::hooks());
        streams = std::make_unique<urltest::RecordingPlayer>(gc, &hub);
        streams->autoDecision = SecurityCallbackData::kDecisionAllowed;
        player.streams = streams.get();
        base = std::make_unique<BaseManager>(&player);
        target = (folder / "chosen.bin").string();
    }
    void TearDown() override
    {
        for (SecurityCallbackData* decision : streams->decisions)
            delete decision;
        streams->decisions.clear();
        hub.shutdownPlayer(&streams->messages);
        hub.deleteFinishedClients(nullptr);
        for (const std::function<void()>& collect : collectAtEnd)
            collect();
        base.reset();
        streams.reset();
        FileReferenceTest::TearDown();
    }

    // One turn of the player: the network loop, the message pump and the
    // manager's tick.
    void turn()
    {
        host::RunLoop::main().runOneTurn(2 * host::kNanosecondsPerMillisecond);
        hub.pump(ASyncManager::kServicePumpBudgetMs);
        base->service(&player);
    }
    bool driveUntil(const std::function<bool()>& done, int seconds = 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            turn();
        }
        return true;
    }
    static bool ended(const RecordingOwner& owner)
    {
        return owner.has("complete") || owner.has("ioError") || owner.has("securityError") || owner.has("cancel");
    }
    // Starts a download of the URL into the chosen target.
    FileReference* startDownload(RecordingOwner& owner, const std::string& url)
    {
        FileReference* ref = base->createReference(&owner);
        player.dialogs.answerPaths({target});
        EXPECT_EQ(base->download(ref, url.c_str(), &player, ""), FileReferenceManager::kStarted);
        return ref;
    }
    // The names in the folder (the chosen file and any temporary one).
    std::vector<std::string> folderNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The owner's events with runs of "progress" folded into one.
    static std::vector<std::string> folded(const RecordingOwner& owner)
    {
        std::vector<std::string> out;
        for (const Heard& h : owner.heard) {
            if (h.type == "progress" && !out.empty() && out.back() == "progress")
                continue;
            out.push_back(h.type);
        }
        return out;
    }
    DownloadURLStream* streamOf(FileReference* ref)
    {
        return DownloadURLStream::findClientForMessage(streams.get(), static_cast<int32_t>(ref->streamId));
    }

    ASyncManager hub;
    std::unique_ptr<urltest::RecordingPlayer> streams;
    std::unique_ptr<BaseManager> base;
    std::string target;
};

TEST_F(DownloadTest, FiftyMegabytesArriveUnderTheChosenNameWithOpenProgressAndCompleteInOrder)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const std::string body = patternText(50u << 20, 7);
    server.serve("/files/big.bin", "application/octet-stream", body);
    RecordingOwner& owner = keep<RecordingOwner>();
    const double cpuBefore = threadCpuSeconds();
    FileReference* ref = startDownload(owner, server.url("/files/big.bin"));
    ASSERT_TRUE(driveUntil([&] { return ended(owner); }, 120));
    const double cpu = threadCpuSeconds() - cpuBefore;

    EXPECT_EQ(folded(owner), (std::vector<std::string>{"select", "open", "progress", "complete"}));
    double last = 0;
    for (const Heard& h : owner.heard) {
        if (h.type != "progress")
            continue;
        EXPECT_GE(h.loaded, last);
        EXPECT_EQ(h.total, static_cast<double>(body.size()));
        last = h.loaded;
    }
    EXPECT_EQ(last, static_cast<double>(body.size()));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"chosen.bin"});
    const std::vector<uint8_t> saved = contents(target);
    ASSERT_EQ(saved.size(), body.size());
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), reinterpret_cast<const uint8_t*>(body.data())));
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/files/big.bin"});
    EXPECT_EQ(ref->activeOperation, 0);
    // 50 MB through the stream and into the file in a few CPU seconds.
    EXPECT_LT(cpu, 10.0 * kSanitizerSlowdown);
}

// A download that has post data goes as a POST with that body.
TEST_F(DownloadTest, PostDataGoesAsTheBodyOfAPost)
{
    LoopbackHttpServer server;
    server.serve("/form", "text/plain", "answer");
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = base->createReference(&owner);
    ref->postData = "a=1&b=two";
    player.dialogs.answerPaths({target});
    // The download keeps the reference's post data (the natives set it).
    const std::string postData = ref->postData;
    ASSERT_EQ(base->download(ref, server.url("/form").c_str(), &player, "form.txt"), FileReferenceManager::kStarted);
    ref->postData = postData;
    ASSERT_TRUE(driveUntil([&] { return ended(owner); }));
    ASSERT_TRUE(owner.has("complete"));
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, "a=1&b=two");
    EXPECT_EQ(contents(target), std::vector<uint8_t>({'a', 'n', 's', 'w', 'e', 'r'}));
}

// Every failure leaves the folder empty: neither the chosen name nor a
// temporary file.
TEST_F(DownloadTest, EveryFailureLeavesNeitherTheChosenFileNorATemporaryOne)
{
    const size_t announced = 10u << 20;
    const std::string part = patternText(announced * 6 / 10, 3);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) +
                             "\r\nConnection: close\r\n\r\n";
    enum class End { kServer, kCancel, kShutdown, kRefuseAnswer };
    struct Row {
        const char* name;
        std::string answer;
        bool holdOpen;
        End end;
        std::vector<std::string> events;
    };
    const std::vector<Row> rows = {
        {"closed after 60 %", head + part, false, End::kServer, {"select", "open", "progress", "ioError"}},
        {"404", ScriptedHttpServer::response(404, {}, "missing"), false, End::kServer, {"select", "open", "ioError"}},
        {"cancelled mid-body", head + part, true, End::kCancel, {"select", "open", "progress"}},
        {"player shuts down mid-body", head + part, true, End::kShutdown, {"select", "open", "progress"}},
        {"answering URL refused mid-body",
         head + part,
         true,
         End::kRefuseAnswer,
         {"select", "open", "progress", "securityError"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The shut-down row ends the hub's player: it comes last.
        ScriptedHttpServer server;
        ASSERT_TRUE(server.isListening());
        server.push(ScriptedHttpServer::Answer{row.answer, row.holdOpen, 0, 0});
        streams->autoDecision = SecurityCallbackData::kDecisionAllowed;
        streams->quitting = false;
        RecordingOwner& owner = keep<RecordingOwner>();
        const double cpuBefore = threadCpuSeconds();
        FileReference* ref = startDownload(owner, server.url("/file.bin"));
        if (row.end == End::kRefuseAnswer) {
            // The opener's decision is allowed at once; the one on the
            // answering URL waits while body bytes arrive, and is refused.
            streams->autoDecision = 0;
            ASSERT_TRUE(driveUntil([&] { return !streams->decisions.empty(); }));
            streams->decide(true);
            ASSERT_TRUE(driveUntil([&] { return owner.has("progress") && !streams->decisions.empty(); }));
            streams->decide(false);
        }
        if (row.end == End::kCancel || row.end == End::kShutdown) {
            ASSERT_TRUE(driveUntil([&] { return owner.has("progress"); }));
            if (row.end == End::kCancel) {
                ref->cancelled = 1;
                ref->cancelDownloadStream();
            } else {
                streams->quitting = true;
                hub.shutdownPlayer(&streams->messages);
            }
            for (int i = 0; i < 20; ++i)
                turn();
        } else {
            ASSERT_TRUE(driveUntil([&] { return ended(owner); }));
            for (int i = 0; i < 5; ++i)
                turn();
        }
        hub.deleteFinishedClients(nullptr);
        EXPECT_EQ(folded(owner), row.events);
        if (row.end == End::kServer) {
            EXPECT_EQ(owner.heard.back().errorId, FileReference::kFileIOError);
        }
        EXPECT_EQ(folderNames(), std::vector<std::string>{});
        EXPECT_EQ(ref->activeOperation, 0);
        EXPECT_LT(threadCpuSeconds() - cpuBefore, 10.0 * kSanitizerSlowdown);
    }
}

// The opener's refusal never reaches the server.
TEST_F(DownloadTest, ARefusedStartNeverStartsTheTransfer)
{
    LoopbackHttpServer server;
    server.serve("/file.bin", "application/octet-stream", "bytes");
    streams->autoDecision = SecurityCallbackData::kDecisionDenied;
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = startDownload(owner, server.url("/file.bin"));
    ASSERT_TRUE(driveUntil([&] { return ended(owner); }));
    for (int i = 0; i < 10; ++i)
        turn();
    EXPECT_EQ(owner.types(), (std::vector<std::string>{"select", "securityError"}));
    EXPECT_EQ(owner.heard.back().errorId, 2048);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(folderNames(), std::vector<std::string>{});
    EXPECT_EQ(ref->activeOperation, 0);
}

// A transfer that ends while the decision on the answering URL is pending
// completes once, when the decision allows it.
TEST_F(DownloadTest, ATransferThatEndsBeforeTheAnsweringUrlIsDecidedCompletesOnceAllowed)
{
    LoopbackHttpServer server;
    server.serve("/file.bin", "application/octet-stream", "twenty bytes of body");
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = startDownload(owner, server.url("/file.bin"));
    ASSERT_TRUE(driveUntil([&] { return ref->streamId != 0; }));
    streams->autoDecision = 0;
    ASSERT_TRUE(driveUntil([&] { return !streams->decisions.empty(); }));
    DownloadURLStream* stream = streamOf(ref);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->finishDeferred());
    // The whole body arrives and the connection ends; nothing completes.
    ASSERT_TRUE(driveUntil([&] { return stream->written() == 20; }));
    for (int i = 0; i < 50; ++i)
        turn();
    EXPECT_FALSE(owner.has("complete"));
    EXPECT_FALSE(owner.has("ioError"));
    EXPECT_EQ(folderNames().size(), 1u);
    EXPECT_NE(folderNames().front(), "chosen.bin");
    streams->decide(true);
    for (int i = 0; i < 5; ++i)
        turn();
    EXPECT_EQ(owner.count("complete"), 1);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"chosen.bin"});
    EXPECT_EQ(contents(target).size(), 20u);
}

// The stream's edges, driven directly: progress only above 11 bytes, an
// empty body fails, a cancelled reference hears nothing of a failure.
TEST_F(DownloadTest, StreamEdgesProgressThresholdEmptyBodyAndCancelledReference)
{
    struct Row {
        const char* name;
        size_t bodyBytes;
        bool cancelled;
        bool fail;
        bool progressPending;
        std::vector<std::string> events;
        bool fileKept;
    };
    const std::vector<Row> rows = {
        {"11 bytes", 11, false, false, false, {"complete"}, true},
        {"12 bytes", 12, false, false, true, {"progress", "complete"}, true},
        {"empty body", 0, false, false, false, {"ioError"}, false},
        {"cancelled, then the transfer fails", 40, true, true, true, {}, false},
        {"transfer fails", 40, false, true, true, {"ioError"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        RecordingOwner& owner = keep<RecordingOwner>();
        FileReference* ref = base->createReference(&owner);
        ref->cancelled = row.cancelled ? 1 : 0;
        auto* stream = new DownloadURLStream(streams.get(), ref, target, makeChosenSaveTarget(target));
        const std::string body = patternText(row.bodyBytes, 1);
        stream->onResponse(static_cast<int32_t>(body.size()));
        if (!body.empty())
            stream->onData(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int32_t>(body.size()));
        EXPECT_EQ(ref->progressPending != 0, row.progressPending);
        if (row.progressPending) {
            EXPECT_EQ(ref->bytesDone, static_cast<int32_t>(body.size()));
        }
        if (row.fail)
            stream->failLoad();
        else
            stream->finishLoad();
        EXPECT_TRUE(stream->isClosed());
        EXPECT_EQ(owner.types(), row.events);
        hub.deleteFinishedClients(nullptr);
        EXPECT_EQ(std::filesystem::exists(target), row.fileKept);
        EXPECT_EQ(folderNames().size(), row.fileKept ? 1u : 0u);
    }
}

// A write that fails ends the download at once: one "ioError", nothing
// committed, the unfinished file discarded, and the rest of the body
// dropped.
TEST_F(DownloadTest, AFailedWriteEndsTheDownloadOnceAndCommitsNothing)
{
    struct Log {
        int appends = 0;
        int commits = 0;
        int discards = 0;
    };
    class FailingWriter final : public IZinthFileAppendOnly {
    public:
        explicit FailingWriter(Log& log) : m_log(log) {}
        bool append(const void*, int32_t) override { return ++m_log.appends < 2; }

    private:
        Log& m_log;
    };
    class FailingTarget final : public SaveTarget {
    public:
        explicit FailingTarget(Log& log) : m_log(log) {}
        const ZinthFileString& path() const override { return m_path; }
        int32_t token() const override { return 0; }
        IZinthFileAppendOnly* openWriter(CoreFileManager*) override { return new FailingWriter(m_log); }
        bool commitDownload(CoreFileManager*, const char*, const char*) override { return ++m_log.commits > 0; }
        void discard(CoreFileManager*) override { ++m_log.discards; }

    private:
        Log& m_log;
        ZinthFileString m_path{"unused"};
    };
    Log log;
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = base->createReference(&owner);
    auto* stream = new DownloadURLStream(streams.get(), ref, target, std::make_unique<FailingTarget>(log));
    const std::string block = patternText(100, 2);
    for (int i = 0; i < 3; ++i)
        stream->onData(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int32_t>(block.size()));
    stream->finishLoad();
    base->service(&player);
    EXPECT_TRUE(stream->isClosed());
    EXPECT_EQ(owner.types(), std::vector<std::string>{"ioError"});
    EXPECT_EQ(log.appends, 2) << "nothing is written after the failure";
    EXPECT_EQ(log.commits, 0);
    EXPECT_EQ(log.discards, 1);
    EXPECT_EQ(ref->activeOperation, 0);
    hub.deleteFinishedClients(nullptr);
}

}  // namespace
}  // namespace fileref

namespace fileref {
namespace {

// Hostile server answers, after a redirect now and then: every download
// ends exactly once; a completed one leaves the chosen file alone in the
// folder, any other ending leaves the folder empty.
TEST_F(DownloadTest, HostileAnswersEndEveryDownloadOnceAndLeaveNoPartialFile)
{
    ScriptedHttpServer server;
    ASSERT_TRUE(server.isListening());
    std::mt19937 random(0x165D);
    const double cpuBefore = threadCpuSeconds();
    int completed = 0;
    int failed = 0;
    for (int i = 0; i < 48; ++i) {
        // A download sets no idle time-out: its answers always end.
        const std::string kind = testsupport::pushEndingHostileAnswer(server, random, "/moved/file.bin");
        SCOPED_TRACE("iteration " + std::to_string(i) + ": " + kind);
        RecordingOwner& owner = keep<RecordingOwner>();
        startDownload(owner, server.url("/file.bin"));
        ASSERT_TRUE(driveUntil([&] { return ended(owner); }, 20)) << "the download hung";
        for (int t = 0; t < 3; ++t)
            turn();
        const int ends = owner.count("complete") + owner.count("ioError") + owner.count("securityError");
        ASSERT_EQ(ends, 1);
        if (owner.has("complete")) {
            ++completed;
            EXPECT_EQ(folderNames(), std::vector<std::string>{"chosen.bin"});
        } else {
            ++failed;
            EXPECT_EQ(folderNames(), std::vector<std::string>{});
        }
        hub.deleteFinishedClients(nullptr);
        std::filesystem::remove(target);
    }
    EXPECT_GT(completed, 0);
    EXPECT_GT(failed, 0);
    EXPECT_LT(threadCpuSeconds() - cpuBefore, 20.0 * kSanitizerSlowdown);
}

// Sixteen downloads at once, every fourth cancelled as it opens, the
// player shut down before the last ones end: each owner hears at most one
// end, a cancelled or shut-down download leaves no file, and every file
// left has the whole body.
TEST_F(DownloadTest, SixteenDownloadsAtOnceWithCancelsAndAShutDown)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    constexpr int kCount = 16;
    std::vector<std::string> bodies;
    for (int i = 0; i < kCount; ++i) {
        bodies.push_back(patternText((1u << 20) + static_cast<size_t>(i) * 4099, static_cast<uint8_t>(i)));
        server.serve("/f" + std::to_string(i), "application/octet-stream", bodies.back());
    }
    std::vector<RecordingOwner*> owners;
    std::vector<FileReference*> refs;
    std::vector<std::string> targets;
    for (int i = 0; i < kCount; ++i) {
        RecordingOwner& owner = keep<RecordingOwner>();
        owners.push_back(&owner);
        target = (folder / ("d" + std::to_string(i) + ".bin")).string();
        targets.push_back(target);
        refs.push_back(startDownload(owner, server.url("/f" + std::to_string(i))));
        // One dialog at a time: the next download starts once this one's
        // target is chosen.
        ASSERT_TRUE(driveUntil([&] { return owner.has("select"); }));
        if (i % 4 == 0) {
            // Cancelled on the turn its transfer started, before any byte
            // was delivered.
            ASSERT_TRUE(owner.has("open"));
            refs[i]->cancelled = 1;
            refs[i]->cancelDownloadStream();
        }
    }
    // Half of the others end; the shut-down cuts the rest wherever they are.
    ASSERT_TRUE(driveUntil([&] {
        int done = 0;
        for (RecordingOwner* owner : owners)
            done += ended(*owner);
        return done >= kCount / 2;
    }));
    std::vector<size_t> heardBefore;
    for (RecordingOwner* owner : owners)
        heardBefore.push_back(owner->heard.size());
    streams->quitting = true;
    hub.shutdownPlayer(&streams->messages);
    for (int t = 0; t < 20; ++t)
        turn();
    hub.deleteFinishedClients(nullptr);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE("download " + std::to_string(i));
        const RecordingOwner& owner = *owners[i];
        EXPECT_LE(owner.count("complete") + owner.count("ioError") + owner.count("securityError"), 1);
        EXPECT_FALSE(owner.has("ioError"));
        if (owner.has("complete")) {
            EXPECT_NE(i % 4, 0) << "a cancelled download completed";
            const std::vector<uint8_t> saved = contents(targets[i]);
            EXPECT_TRUE(saved.size() == bodies[i].size() &&
                        std::equal(saved.begin(), saved.end(), reinterpret_cast<const uint8_t*>(bodies[i].data())));
        } else {
            EXPECT_FALSE(std::filesystem::exists(targets[i]));
            // Nothing reaches an owner after the shut-down.
            EXPECT_EQ(owner.heard.size(), heardBefore[i]);
        }
    }
    // No temporary file is left behind.
    for (const std::string& name : folderNames())
        EXPECT_NE(name.front(), '.') << name;
}

}  // namespace
}  // namespace fileref
