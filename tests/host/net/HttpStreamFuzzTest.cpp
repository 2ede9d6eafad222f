// Responses mutated at random from a few well-formed ones, served on
// loopback: every stream must end with its end or an error, within its
// time-out, holding no more head text than the bound (and, under the
// sanitizers, reading nothing outside its buffers).
#include "host/net/HttpHeadReader.h"
#include "host/net/HttpStream.h"
#include "tests/host/net/HttpStreamDriving.h"
#include "tests/support/net/ScriptedHttpServer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using host::HttpStream;
using host::StreamStatus;

// Number of rounds, which the environment may raise for a longer run. An unset variable, text that
// is not a number, zero and negative values all give 120: "500" gives 500, "abc" is read as 0 and
// so gives 120.
int fuzzIterations()
{
    const char* text = std::getenv("ZINTH_HOST_HTTP_FUZZ_ITERATIONS");
    const int configured = text ? std::atoi(text) : 0;
    return configured > 0 ? configured : 120;
}

// Starting points that differ in how the body ends: by chunks, by the close of the connection, or
// as the server helper frames it. An interim head and a redirect are among them, so that mutations
// also hit the step from one head to the next.
std::vector<std::string> seedResponses()
{
    return {
        ScriptedHttpServer::response(200, {"Content-Type: text/plain", "Set-Cookie: a=1; Path=/"}, "hello world"),
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
        "HTTP/1.1 100 Continue\r\n\r\n" + ScriptedHttpServer::response(201, {"Location: /made"}, "made"),
        ScriptedHttpServer::response(302, {"Location: /elsewhere"}, ""),
        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>until the close</html>",
        ScriptedHttpServer::response(404, {"X-A: 1", "X-B: 2"}, std::string(3000, 'z')),
    };
}

std::string mutate(std::string bytes, std::mt19937& random)
{
    // Gives a number from 0 to n - 1. Zero is handled apart, because n - 1 would wrap around to
    // the largest size_t.
    auto pick = [&random](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // One to three mutations in a row, each applied to the result of the one before, so later ones
    // may meet text that is already empty or has no line end. That is why the cases check for
    // both.
    const size_t rounds = 1 + pick(3);
    for (size_t round = 0; round < rounds; ++round) {
        switch (pick(10)) {
        case 0:  // flip bytes
            for (size_t i = 0, n = 1 + pick(8); i < n && !bytes.empty(); ++i)
                bytes[pick(bytes.size())] = static_cast<char>(pick(256));
            break;
        case 1:  // NULs
            // The + 1 lets a NUL also land after the last byte, and keeps the range valid when the
            // text is empty.
            for (size_t i = 0, n = 1 + pick(4); i < n; ++i)
                bytes.insert(pick(bytes.size() + 1), 1, '\0');
            break;
        case 2:  // cut short
            bytes.resize(pick(bytes.size() + 1));
            break;
        case 3: {  // a header line repeated thousands of times
            const size_t at = bytes.find("\r\n");
            if (at != std::string::npos) {
                std::string flood;
                for (size_t i = 0, n = 1000 + pick(5000); i < n; ++i)
                    flood += "X-Flood-" + std::to_string(i) + ": v\r\n";
                // Just behind the status line: in "HTTP/1.1 200 OK" the line end is at 15, so the
                // lines go in at 17, ahead of the real fields.
                bytes.insert(at + 2, flood);
            }
            break;
        }
        case 4: {  // one huge header line
            const size_t at = bytes.find("\r\n");
            if (at != std::string::npos)
                bytes.insert(at + 2, "X-Huge: " + std::string(20000 + pick(300000), 'h') + "\r\n");
            break;
        }
        case 5:  // a broken status line
            bytes.replace(0, std::min(bytes.size(), pick(16)), std::string(pick(12), static_cast<char>('A' + pick(26))));
            break;
        case 6: {  // chunk sizes that lie
            static const char* kLies[] = {"ffffffffffffffff", "-5", "zz", "7fffffff", "1;ext=" };
            const size_t at = bytes.find("\r\n\r\n");
            // The first blank line ends the first head, so the lie stands where the body starts.
            // In the seed with an interim head it lands before the second status line instead.
            if (at != std::string::npos)
                bytes.insert(at + 4, std::string(kLies[pick(5)]) + "\r\nxyz\r\n");
            break;
        }
        case 7: {  // a Content-Length that lies
            const size_t at = bytes.find("\r\n");
            // Either 0 to 4 or 1,000,000 to 1,000,999. For the 11 bytes of "hello world" the first
            // is too short and the second promises bytes that never come.
            if (at != std::string::npos)
                bytes.insert(at + 2, "Content-Length: " + std::to_string(pick(2) ? pick(5) : 1'000'000 + pick(1000)) + "\r\n");
            break;
        }
        case 8: {  // interim heads in front
            std::string interim;
            for (size_t i = 0, n = 1 + pick(3000); i < n; ++i)
                interim += "HTTP/1.1 100 Continue\r\n\r\n";
            // Up to 3000 heads of 25 bytes, so 75,000 bytes at most before the real answer.
            bytes.insert(0, interim);
            break;
        }
        default:  // chunked coding switched on for a body that is not chunked
            if (const size_t at = bytes.find("\r\n"); at != std::string::npos)
                bytes.insert(at + 2, "Transfer-Encoding: chunked\r\n");
            break;
        }
    }
    return bytes;
}

TEST(HttpStreamFuzzTest, MutatedResponsesAlwaysEndWithinBounds) {
    // A fixed seed, so a failing iteration number can be run again. The numbers a distribution
    // draws are up to the standard library, so another toolchain may produce other answers.
    std::mt19937 random(124);
    const std::vector<std::string> seeds = seedResponses();
    ScriptedHttpServer server;
    ASSERT_TRUE(server.isListening());
    const int iterations = fuzzIterations();
    int ends = 0, errors = 0;
    for (int i = 0; i < iterations; ++i) {
        const std::string answer = mutate(seeds[random() % seeds.size()], random);
        // Queued before the stream is created, so that the answer is ready when the request
        // arrives.
        server.push(answer);
        host::HttpRequest request;
        request.url = server.url("/fuzz/" + std::to_string(i));
        host::HttpStreamOptions options;
        // The three limits are nested: the stream should give up by itself after 10 seconds, the
        // check below allows 15, and the run loop stops waiting at 30. Raising this one means
        // raising the others.
        options.transferTimeout = 10 * host::kNanosecondsPerSecond;
        std::unique_ptr<HttpStream> stream = HttpStream::create(request, options);
        // Iterations 2, 5, 8 and so on use pull reads, the others the run loop, so both modes meet
        // mutated answers.
        const bool blocking = i % 3 == 2;
        const auto start = std::chrono::steady_clock::now();
        const DrivenStream driven = blocking ? driveBlocking(*stream) : driveOnRunLoop(*stream, 30 * host::kNanosecondsPerSecond);
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15) * testsupport::kSanitizerSlowdown) << "iteration " << i;
        ASSERT_TRUE(driven.ended) << "iteration " << i;
        ASSERT_TRUE(driven.status == StreamStatus::kAtEnd || driven.status == StreamStatus::kError)
            << "iteration " << i << " status " << static_cast<int>(driven.status);
        // Blocking mode records no events, so there is no order to check.
        if (!blocking) {
            const std::string words = driven.eventWords();
            const bool endsOnce = (words.size() >= 3 && words.compare(words.size() - 3, 3, "end") == 0)
                                  || (words.size() >= 5 && words.compare(words.size() - 5, 5, "error") == 0);
            EXPECT_TRUE(endsOnce) << "iteration " << i << ": " << words;
            // Both searches agree if the word occurs once or, after an error, not at all; a second
            // end event would set them apart.
            EXPECT_EQ(words.find("end"), words.rfind("end"));
        }
        // Null when the stream failed before a head was complete. The sum leaves out the status
        // number, colons and line ends, so it is below the size of the text received.
        if (const host::HttpResponseHead* head = stream->responseHead()) {
            size_t text = head->version.size() + head->reason.size();
            for (const host::HttpHeaderField& field : head->fields)
                text += field.name.size() + field.value.size();
            EXPECT_LE(text, host::HttpHeadReader::kMaxHeadBytes) << "iteration " << i;
        }
        (driven.status == StreamStatus::kAtEnd ? ends : errors) += 1;
    }
    // The mutations reach both outcomes (a run that only errs tests little).
    EXPECT_GT(ends, 0);
    // Needs at least two iterations, since one alone can reach just one of the two outcomes.
    EXPECT_GT(errors, 0);
}

}  // namespace
