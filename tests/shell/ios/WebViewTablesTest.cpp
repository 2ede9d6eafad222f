// The platform web view's tables: the scheme indices (letter case ignored,
// an unlisted or missing scheme 1000) and the repair of URL texts (the path
// escaped except the characters kept, the host in its ASCII form, the
// scheme, user and port parts kept).
#include "shell/ios/web/PlatformWebViewTables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WebViewTablesTest, SchemesHaveTheirIndices)
{
    const std::pair<const char*, int32_t> rows[] = {
        {"http", 0}, {"HTTPS", 1}, {"file", 2}, {"data", 3}, {"JavaScript", 4}, {"about", 5}, {"tel", 6},
        {"sms", 7},  {"app", 8},   {"app-storage", 9}, {"mailto", 1000}, {"", 1000}, {"htt", 1000}, {"https2", 1000},
    };
    for (const auto& [scheme, index] : rows)
        EXPECT_EQ(webview::schemeIndex(scheme), index) << scheme;
    const std::pair<const char*, const char*> schemes[] = {
        {"mailto:a@b", "mailto"}, {"http://x", "http"}, {"/abs/path", ""}, {"1x:y", ""}, {"a b:c", ""}, {"app-storage:/f", "app-storage"},
    };
    for (const auto& [url, scheme] : schemes)
        EXPECT_EQ(webview::urlScheme(url), scheme) << url;
    EXPECT_EQ(webview::unsupportedProtocolMessage("mailto:a@b"), "The protocol is not supported.: mailto:a@b");
}

TEST(WebViewTablesTest, RepairEscapesThePathAndConvertsTheHost)
{
    const struct Row {
        const char* url;
        const char* keep;
        const char* repaired;
    } rows[] = {
        {"http://example.org/a b?c=d e#f g", "%#", "http://example.org/a%20b?c=d%20e#f%20g"},
        {"http://example.org/a b#f g", "#", "http://example.org/a%20b#f%20g"},
        {"http://example.org/100%", "#", "http://example.org/100%25"},
        {"http://example.org/100%", "%#", "http://example.org/100%"},
        {"http://user:pw@b\xC3\xBC" "cher.example:8080/p\xC3\xA4th", "%#",
         "http://user:pw@xn--bcher-kva.example:8080/p%C3%A4th"},
        {"b\xC3\xBC" "cher.example", "%#", "xn--bcher-kva.example"},
        {"http://example.org", "%#", "http://example.org"},
        {"http://[bad host/x", "%#", "http://[bad host/x"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(webview::repairUrlString(row.url, row.keep), row.repaired) << row.url;
}

}  // namespace
