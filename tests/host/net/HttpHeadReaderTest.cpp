/*
 * Checks the parser that turns raw response bytes into a status and header fields, fed in pieces
 * of any size. Interim and redirect heads are counted as complete, but the fields reported are
 * those of the final head alone. A table of heads covers the format, a second table of oversized
 * heads covers the size bound, and single tests cover bad status lines, NUL bytes and a head just
 * below the bound. Once a feed has failed, the reader refuses further input.
 */
#include "host/net/HttpHeadReader.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::HttpHeadReader;
using host::HttpHeaderList;

struct HeadCase {
    const char* name;
    std::string bytes;
    int status;  // of the final head; 0 when none is expected
    HttpHeaderList fields;
    // Counts finished heads of any kind, the interim ones included: "100 Continue" followed by
    // "201 Created" gives 2, and a head without its closing blank line gives 0.
    size_t completeHeads;
};

class HttpHeadReaderCases : public testing::TestWithParam<HeadCase> {};

TEST_P(HttpHeadReaderCases, ReadsTheFinalHead) {
    const HeadCase& row = GetParam();
    // Whole, then in pieces of every size from 1 to 7 bytes: the result does
    // not depend on how the transport cut the text.
    for (size_t piece = 0; piece <= 7; ++piece) {
        // A new reader for each piece size, since a reader keeps its heads and its position
        // between feeds.
        HttpHeadReader reader;
        if (piece == 0) {
            ASSERT_TRUE(reader.feed(row.bytes));
        } else {
            for (size_t at = 0; at < row.bytes.size(); at += piece)
                ASSERT_TRUE(reader.feed(std::string_view(row.bytes).substr(at, piece))) << "piece " << piece;
        }
        EXPECT_EQ(reader.completeHeads(), row.completeHeads) << "piece " << piece;
        // A row without a final head must give a null pointer, even if an interim head was
        // completed.
        if (row.status == 0) {
            EXPECT_EQ(reader.finalHead(), nullptr);
            continue;
        }
        ASSERT_NE(reader.finalHead(), nullptr) << "piece " << piece;
        EXPECT_EQ(reader.finalHead()->status, row.status);
        EXPECT_EQ(reader.finalHead()->fields, row.fields) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Heads, HttpHeadReaderCases,
    testing::Values(
        HeadCase{"plain", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-A:  spaced  \r\n\r\n", 200,
                 {{"Content-Type", "text/plain"}, {"X-A", "spaced"}}, 1},
        HeadCase{"interimThenFinal",
                 "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nLocation: /made\r\n\r\n", 201,
                 {{"Location", "/made"}}, 2},
        HeadCase{"redirectThenFinal",
                 "HTTP/1.1 302 Found\r\nLocation: /b\r\nSet-Cookie: a=1\r\n\r\nHTTP/1.1 200 OK\r\nX-B: 2\r\n\r\n", 200,
                 {{"X-B", "2"}}, 2},
        HeadCase{"bareLineEnds", "HTTP/1.0 404 Not Found\nServer: x\n\n", 404, {{"Server", "x"}}, 1},
        HeadCase{"foldedValue", "HTTP/1.1 200 OK\r\nX-Long: one\r\n  two\r\n\tthree\r\n\r\n", 200,
                 {{"X-Long", "one two three"}}, 1},
        HeadCase{"linesWithoutColonIgnored", "HTTP/1.1 200 OK\r\nnonsense\r\n: empty name\r\nA: 1\r\n\r\n", 200,
                 {{"A", "1"}}, 1},
        HeadCase{"noReason", "HTTP/1.1 204\r\n\r\n", 204, {}, 1},
        HeadCase{"duplicateFieldsKept", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n", 200,
                 {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}, 1},
        HeadCase{"onlyInterim", "HTTP/1.1 100 Continue\r\n\r\n", 0, {}, 1},
        HeadCase{"unfinished", "HTTP/1.1 200 OK\r\nA: 1\r\n", 0, {}, 0}),
    [](const testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

TEST(HttpHeadReaderTest, RefusesStatusLinesThatAreNotHttp) {
    // Each line breaks one part: a status of four or two digits, a lower-case protocol name, no
    // version number, another protocol, letters for the status, and a NUL after the version. The
    // last needs an explicit length, because a string built from the bare literal would stop at
    // the NUL.
    const std::vector<std::string> broken = {"HTTP/1.1 2000 OK\r\n", "HTTP/1.1 20 OK\r\n", "http/1.1 200 OK\r\n",
                                             "HTTP/ 200 OK\r\n",      "ICY 200 OK\r\n",      "HTTP/1.1 abc\r\n",
                                             std::string("HTTP/1.1\0 200\r\n", 16)};
    for (const std::string& line : broken) {
        HttpHeadReader reader;
        // The line end alone is enough for a verdict; the reader doesn't wait for the blank line
        // that closes the head.
        EXPECT_FALSE(reader.feed(line)) << line;
        EXPECT_EQ(reader.failure(), HttpHeadReader::Failure::kBadStatusLine) << line;
        EXPECT_FALSE(reader.feed("HTTP/1.1 200 OK\r\n\r\n")) << "a failed reader takes nothing more";
        EXPECT_EQ(reader.finalHead(), nullptr);
    }
}

TEST(HttpHeadReaderTest, KeepsNulBytesInsideValuesByLength) {
    HttpHeadReader reader;
    static const char kHead[] = "HTTP/1.1 200 OK\r\nX-Nul: a\0b\r\n\r\n";
    // The length is given so that the text isn't cut at the NUL; minus 1 leaves out the terminator
    // the compiler adds to the array.
    ASSERT_TRUE(reader.feed(std::string(kHead, sizeof kHead - 1)));
    ASSERT_NE(reader.finalHead(), nullptr);
    EXPECT_EQ(reader.finalHead()->field("X-Nul")->value, std::string("a\0b", 3));
}

// Hostile heads: each is refused at the bound, quickly, holding no more than
// the bound.
struct FloodCase {
    const char* name;
    // A function rather than the text itself, so that the large input is built when its test runs
    // and not when the tests are registered.
    std::string (*make)();
};

std::string megabyteLine()
{
    return "HTTP/1.1 200 OK\r\nX-Huge: " + std::string(1 << 20, 'a') + "\r\n\r\n";
}

// No line is long here, but 100,000 of them add up to about 1.19 million bytes, so a limit on line
// length would not stop it.
std::string thousandsOfFields()
{
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 100'000; ++i)
        head += "X-" + std::to_string(i) + ": v\r\n";
    return head + "\r\n";
}

// Each head is just 25 bytes and complete. The refusal has to come from a limit that carries on
// from one head to the next, since each would pass by itself.
std::string endlessInterimHeads()
{
    std::string head;
    for (int i = 0; i < 100'000; ++i)
        head += "HTTP/1.1 100 Continue\r\n\r\n";
    return head;
}

// Without a line end there is never a full line to judge, so the reader must give up on the bytes
// it is holding.
std::string megabyteWithoutLineEnd()
{
    return "HTTP/1.1 200 OK\r\nX: " + std::string(1 << 20, 'b');
}

class HttpHeadReaderFloods : public testing::TestWithParam<FloodCase> {};

TEST_P(HttpHeadReaderFloods, FailAtTheBoundWithinTime) {
    const std::string bytes = GetParam().make();
    // Whole, in blocks and byte by byte. The last shows up a reader that scans its held text again
    // from the start at each feed, as its time would grow with the square of the length.
    for (const size_t piece : {bytes.size(), size_t{1024}, size_t{1}}) {
        HttpHeadReader reader;
        const double start = testsupport::threadCpuSeconds();
        bool accepted = true;
        size_t maxHeld = 0;
        // Stops at the first refusal, so the time measured is the time to reach the bound, not to
        // walk the whole input.
        for (size_t at = 0; at < bytes.size() && accepted; at += piece) {
            accepted = reader.feed(std::string_view(bytes).substr(at, piece));
            maxHeld = std::max(maxHeld, reader.bytesHeld());
        }
        const double elapsed = testsupport::threadCpuSeconds() - start;
        EXPECT_FALSE(accepted) << "piece " << piece;
        EXPECT_EQ(reader.failure(), HttpHeadReader::Failure::kTooLarge) << "piece " << piece;
        EXPECT_LE(maxHeld, HttpHeadReader::kMaxHeadBytes) << "piece " << piece;
        EXPECT_EQ(reader.bytesHeld(), 0u) << "a failed reader lets go of what it held";
        EXPECT_LT(elapsed, 2.0 * testsupport::kSanitizerSlowdown) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Floods, HttpHeadReaderFloods,
                         testing::Values(FloodCase{"megabyteLine", megabyteLine},
                                         FloodCase{"thousandsOfFields", thousandsOfFields},
                                         FloodCase{"endlessInterimHeads", endlessInterimHeads},
                                         FloodCase{"megabyteWithoutLineEnd", megabyteWithoutLineEnd}),
                         [](const testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

TEST(HttpHeadReaderTest, AHeadJustUnderTheBoundIsRead) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    int fields = 0;
    // A line takes 11 bytes plus the digits of its number, 16 with five digits. The 40 bytes kept
    // free therefore leave room for the last line and the closing blank line.
    while (head.size() + 40 < HttpHeadReader::kMaxHeadBytes) {
        head += "X-" + std::to_string(fields++) + ": value\r\n";
    }
    head += "\r\n";
    ASSERT_LE(head.size(), HttpHeadReader::kMaxHeadBytes);
    HttpHeadReader reader;
    ASSERT_TRUE(reader.feed(head));
    ASSERT_NE(reader.finalHead(), nullptr);
    // The counter went up after each line, so it now equals the number of lines added, and none
    // may have been dropped.
    EXPECT_EQ(reader.finalHead()->fields.size(), static_cast<size_t>(fields));
}

}  // namespace
