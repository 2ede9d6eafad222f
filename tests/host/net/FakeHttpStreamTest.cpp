#include "tests/support/net/FakeHttpStream.h"

#include "host/runloop/RunLoop.h"
#include "tests/host/net/HttpStreamDriving.h"

#include <gtest/gtest.h>

namespace {

using host::StreamError;
using host::StreamStatus;

// The fake plays what the real transport cannot: an interim head whose real
// status line follows in the body bytes, split across two chunks.
FakeHttpStream& scriptInterimThenSplitStatus(FakeHttpStream& stream)
{
    return stream.connects()
        .respondsWith(100)
        .sends("HTTP/1.1 2")
        .sends("00 OK\r\n\r\nbody")
        .wrote(42)
        .ends();
}

TEST(FakeHttpStreamTest, PlaysItsScriptOneStepPerTurnWithTheRealStreamsEvents) {
    FakeHttpStream stream;
    scriptInterimThenSplitStatus(stream);
    host::RunLoop& loop = host::RunLoop::current();
    std::vector<std::string> trace;
    // Each entry is the event number, then "@" and the status once a head is there, then ":" and
    // the bytes read. The open event comes before the head, so it is a bare "1".
    stream.setClient(kClientEvents, [&](host::HttpStream& s, unsigned event) {
        std::string entry = std::to_string(event);
        if (s.responseHead())
            entry += "@" + std::to_string(s.responseHead()->status);
        char buffer[64];
        const int64_t n = s.read(buffer, sizeof buffer);
        if (n > 0)
            entry += ":" + std::string(buffer, static_cast<size_t>(n));
        trace.push_back(entry);
    });
    ASSERT_TRUE(stream.open(loop));
    EXPECT_TRUE(trace.empty()) << "nothing happens inside open";
    // Waits for the fourth entry as well as the status, so that the end event is in the trace
    // before it is compared. The time limit keeps a stuck script from hanging the test.
    loop.runUntil([&] { return stream.status() == StreamStatus::kAtEnd && trace.size() == 4; },
                  5 * host::kNanosecondsPerSecond);
    // Six steps give four events: the head and the written count raise none of their own. The
    // status stays 100 because the second status line is passed on as plain body bytes.
    EXPECT_EQ(trace, (std::vector<std::string>{"1", "2@100:HTTP/1.1 2", "2@100:00 OK\r\n\r\nbody", "16@100"}));
    EXPECT_EQ(stream.bytesWritten(), 42);
    EXPECT_EQ(stream.stepsLeft(), 0u);
}

TEST(FakeHttpStreamTest, BlockingModePlaysStepsAsReadsNeedThem) {
    FakeHttpStream stream;
    scriptInterimThenSplitStatus(stream);
    const DrivenStream driven = driveBlocking(stream);
    EXPECT_TRUE(driven.opened);
    // The pull reads join both chunks, so the split inside "200" no longer shows.
    EXPECT_EQ(driven.body, "HTTP/1.1 200 OK\r\n\r\nbody");
    EXPECT_EQ(driven.status, StreamStatus::kAtEnd);
    EXPECT_TRUE(stream.openedBlocking());
}

TEST(FakeHttpStreamTest, TheEndWaitsForTheLastByteAndAFailureIsAnError) {
    FakeHttpStream stream;
    stream.connects().sends("abc").fails(StreamError::kTimedOut);
    host::RunLoop& loop = host::RunLoop::current();
    std::vector<unsigned> events;
    stream.setClient(kClientEvents, [&](host::HttpStream&, unsigned event) { events.push_back(event); });
    ASSERT_TRUE(stream.open(loop));
    // No steps left means that the failure has been played. The extra turn after it gives an error
    // event the chance to arrive, and none may while "abc" is unread.
    loop.runUntil([&] { return stream.stepsLeft() == 0; }, 5 * host::kNanosecondsPerSecond);
    loop.runOneTurn(0);
    EXPECT_EQ(events, (std::vector<unsigned>{1, 2})) << "no error while a byte is unread";
    char buffer[8];
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 3);
    loop.runOneTurn(0);
    EXPECT_EQ(events, (std::vector<unsigned>{1, 2, 8}));
    EXPECT_EQ(stream.status(), StreamStatus::kError);
    // After a failure read gives -1, not the 0 of a normal end.
    EXPECT_EQ(stream.read(buffer, sizeof buffer), -1);
}

TEST(FakeHttpStreamTest, TheFactoryHandsOutPreparedStreamsAndRecordsRequests) {
    FakeHttpStreamFactory fakes;
    fakes.prepare().connects().respondsWith(200).sends("first").ends();
    host::HttpStreamFactory factory = fakes.factory();
    host::HttpRequest request;
    request.url = "http://example.test/a";
    std::unique_ptr<host::HttpStream> first = factory(request, {});
    // Reusing the request object shows that the first stream keeps its own copy: it must still
    // report /a after this change.
    request.url = "http://example.test/b";
    std::unique_ptr<host::HttpStream> second = factory(request, {});
    ASSERT_EQ(fakes.requests().size(), 2u);
    EXPECT_EQ(fakes.requests()[1].url, "http://example.test/b");
    EXPECT_EQ(first->request().url, "http://example.test/a");
    EXPECT_EQ(driveBlocking(*first).body, "first");
    // Only one stream was prepared, so the second has no script. It fails to open instead of
    // waiting for steps.
    const DrivenStream unscripted = driveBlocking(*second);
    EXPECT_FALSE(unscripted.opened);
    EXPECT_EQ(second->error(), StreamError::kCannotConnect);
}

}  // namespace
