// The parts of http and https URLs: every answer is the URL's own, however
// the reads of different URLs interleave (a thread keeps its last answer).
#include "host/net/UrlParts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct UrlRow {
    std::string url;
    bool valid;
    std::string scheme;
    std::string host;
    int port;
    std::string path;
};

std::vector<UrlRow> urlRows()
{
    std::vector<UrlRow> rows = {
        {"http://127.0.0.1:8080/post", true, "http", "127.0.0.1", 8080, "/post"},
        {"HTTPS://Example.TEST/a/b?q=1", true, "https", "example.test", 443, "/a/b"},
        {"http://[::1]/", true, "http", "::1", 80, "/"},
        {"http://example.test", true, "http", "example.test", 80, "/"},
        // Of one length, one character apart.
        {"http://a.test:81/x", true, "http", "a.test", 81, "/x"},
        {"http://b.test:81/x", true, "http", "b.test", 81, "/x"},
        {"http://a.test:82/x", true, "http", "a.test", 82, "/x"},
        {"http://a.test:81/y", true, "http", "a.test", 81, "/y"},
        {"https://a.test:8/x", true, "https", "a.test", 8, "/x"},
        {"ftp://example.test/file", false, "", "", 0, ""},
        {"not a url", false, "", "", 0, ""},
        {"", false, "", "", 0, ""},
    };
    // Longer than a thread keeps: read every time, never mistaken for
    // another.
    const std::string longPath = "/" + std::string(5000, 'p');
    rows.push_back({"http://long.test" + longPath, true, "http", "long.test", 80, longPath});
    return rows;
}

void expectRow(const UrlRow& row)
{
    SCOPED_TRACE(row.url.substr(0, 40));
    const std::optional<host::UrlParts> parts = host::parseHttpUrl(row.url);
    ASSERT_EQ(parts.has_value(), row.valid);
    if (!parts)
        return;
    EXPECT_EQ(parts->scheme, row.scheme);
    EXPECT_EQ(parts->host, row.host);
    EXPECT_EQ(parts->port, row.port);
    EXPECT_EQ(parts->path, row.path);
}

TEST(HostUrlParts, EachReadAnswersForItsOwnUrlHoweverReadsInterleave)
{
    const std::vector<UrlRow> rows = urlRows();
    // Each row twice in a row, then all rows round and round, then backwards.
    for (const UrlRow& row : rows) {
        expectRow(row);
        expectRow(row);
    }
    for (int round = 0; round < 2; ++round) {
        for (const UrlRow& row : rows)
            expectRow(row);
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        expectRow(*it);
}

}  // namespace
