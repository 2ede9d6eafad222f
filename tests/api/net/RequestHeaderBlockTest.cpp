// The header block rules: forbidden names (with "_" read as "-"), a filter
// that decides instead, character checks, the "Content-Type" header, and the
// order of repeated and distinct names.
#include "api/net/RequestHeaderBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Stands in for the caller's name filter: returning true refuses the header, false lets it
// through. Each name is recorded before the answer, so a test can check what was asked and in
// which order.
class AllowingFilter final : public HttpHeaderNameFilter {
public:
    bool shouldFilterHTTPHeader(const char* name) override
    {
        // The name is copied into a string, so the record doesn't depend on how long the caller's
        // pointer stays valid.
        seen.emplace_back(name);
        // Compares the text, not the pointers, and case counts: "x-refused" would not match
        // "X-Refused".
        return refuse == name;
    }
    std::vector<std::string> seen;
    std::string refuse;
};

TEST(RequestHeaderBlock, ForbiddenNamesAreRefusedWithoutAFilter)
{
    const char* const names[] = {
        "Accept-Ranges", "Age", "Allow", "Allowed", "Connection", "Content-Length", "Content-Location",
        "Content-Range", "ETag", "Host", "Last-Modified", "Location", "Max-Forwards", "Proxy-Authenticate",
        "Proxy-Authorization", "Public", "Range", "Retry-After", "Server", "TE", "Trailer", "Transfer-Encoding",
        "Upgrade", "URI", "Vary", "Via", "Warning", "WWW-Authenticate", "Referer", "GET", "POST", "PUT", "DELETE",
        "OPTIONS", "TRACE", "x-zinth-version", "Accept-Charset", "Accept-Encoding", "Date", "Expect", "Keep-Alive",
        "User-Agent", "CONNECT", "Cookie", "HEAD", "Request-Range", "Proxy-Connection", "Origin",
        "If-Modified-Since",
    };
    for (const char* name : names) {
        std::string lower(name);
        // The cast to unsigned char matters because std::tolower is undefined for negative values
        // other than EOF.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string underscored(name);
        for (char& c : underscored) {
            if (c == '-')
                c = '_';
        }
        // "Content-Length" is tried as "Content-Length", "content-length" and "Content_Length".
        // The error must quote the spelling that was passed in, not a normalised one.
        for (const std::string& given : {std::string(name), lower, underscored}) {
            const RequestHeaderBlockResult r = buildRequestHeaderBlock({{given, "1"}}, nullptr, nullptr);
            EXPECT_EQ(r.errorId, 2096) << given;
            EXPECT_EQ(r.errorText, given);
        }
    }
    // Names match as a whole, not by prefix: "Accept" passes although "Accept-Ranges" and
    // "Accept-Charset" are refused.
    EXPECT_EQ(buildRequestHeaderBlock({{"X-Custom", "1"}}, nullptr, nullptr).errorId, 0);
    EXPECT_EQ(buildRequestHeaderBlock({{"Accept", "1"}}, nullptr, nullptr).errorId, 0);
}

TEST(RequestHeaderBlock, AFilterDecidesInsteadOfTheList)
{
    AllowingFilter filter;
    filter.refuse = "X-Refused";
    // Both names are on the forbidden list, yet they pass because a filter is given and doesn't
    // refuse them. The type opens the block as a bare value, the headers follow from last to
    // first, and no line end closes it.
    const RequestHeaderBlockResult sent =
        buildRequestHeaderBlock({{"Referer", "http://a/"}, {"Content_Length", "3"}}, "text/plain", &filter);
    EXPECT_EQ(sent.errorId, 0);
    EXPECT_EQ(sent.block, "text/plain\r\nContent_Length: 3\r\nReferer: http://a/");
    // The filter is asked in the order given, unlike the block, and gets "Content-Length" while
    // the block keeps "Content_Length". This check must precede the next build, which adds to the
    // same record.
    EXPECT_EQ(filter.seen, (std::vector<std::string>{"Referer", "Content-Length"}));
    const RequestHeaderBlockResult refused = buildRequestHeaderBlock({{"X_Refused", "1"}}, nullptr, &filter);
    EXPECT_EQ(refused.errorId, 2096);
    EXPECT_EQ(refused.errorText, "X_Refused");
}

TEST(RequestHeaderBlock, BlocksByRule)
{
    // For the repeated name, "x-a" overwrites the value of "X-A" with 3 but adds no entry, so
    // reversing X-A, B gives B, then X-A. A "content-type" pair moves into the opening value and
    // leaves no header line. A refusal quotes only the offending part: the value "x\ty", but the
    // name "A:B".
    const struct Row {
        const char* what;
        Pairs pairs;
        const char* contentType;
        int32_t errorId;
        std::string result;  // the block, or the refused text
    } rows[] = {
        {"default content type", {}, nullptr, 0, "application/x-www-form-urlencoded"},
        {"empty content type", {}, "", 0, "application/x-www-form-urlencoded"},
        {"distinct names in reverse order", {{"A", "1"}, {"B", "2"}}, "t/x", 0, "t/x\r\nB: 2\r\nA: 1"},
        {"a repeated name keeps its first spelling and place",
         {{"X-A", "1"}, {"B", "2"}, {"x-a", "3"}},
         "t/x",
         0,
         "t/x\r\nB: 2\r\nX-A: 3"},
        {"Content-Type header replaces the type", {{"content-type", "a/b"}, {"C", "1"}}, "t/x", 0, "a/b\r\nC: 1"},
        {"empty names and values are skipped", {{"", "1"}, {"D", ""}}, "t/x", 0, "t/x"},
        {"value outside the printable range", {{"A", "x\ty"}}, nullptr, 2096, "x\ty"},
        {"name with a colon", {{"A:B", "1"}}, nullptr, 2096, "A:B"},
        {"name with a space", {{"A B", "1"}}, nullptr, 2096, "A B"},
        {"content type with a line end", {}, "a/b\r\nX: 1", 2096, "a/b\r\nX: 1"},
    };
    for (const Row& row : rows) {
        const RequestHeaderBlockResult r = buildRequestHeaderBlock(row.pairs, row.contentType, nullptr);
        EXPECT_EQ(r.errorId, row.errorId) << row.what;
        // The expected id picks the field to compare, so one column serves both outcomes.
        EXPECT_EQ(row.errorId ? r.errorText : r.block, row.result) << row.what;
    }
    // The flag follows the header's name: the same value under "X" leaves it false.
    EXPECT_TRUE(buildRequestHeaderBlock({{"Content-Type", "a/b"}}, nullptr, nullptr).contentTypeSet);
    EXPECT_FALSE(buildRequestHeaderBlock({{"X", "a/b"}}, nullptr, nullptr).contentTypeSet);
}

}  // namespace
}  // namespace tolvane
