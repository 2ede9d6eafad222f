// Connection URIs: completion against a web base and a file base (the
// examples and the edge cases), the encrypted-scheme test and the protocol
// codes connect derives.
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionUri.h"
#include "player/security/UrlResolution.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UriCase {
    const char* given;
    bool fileBase;
    bool ok;
    const char* result;  // the URI text afterwards
};

const UriCase kUriCases[] = {
    {"rtmp://S/app", false, true, "rtmp://S/app"},
    {"rtmp:/app", false, true, "rtmp://H/app"},
    {"rtmp::1936/app", false, true, "rtmp://H:1936/app"},
    {"rtmp:app", false, false, "rtmp:app"},
    {"gateway.php", false, true, "http://H/dir/gateway.php"},
    {"http:gateway", false, true, "http://H/dir/gateway"},
    {"rtmp:", false, false, "rtmp:"},
    {"rtmp:/app", true, true, "rtmp://localhost/app"},
    {"gateway.php", true, false, "http:gateway.php"},
    // Case is ignored; the result is spelled as the table spells the prefix.
    {"RTMP:/app", false, true, "rtmp://H/app"},
    // A colon without digits stays in the port string.
    {"rtmp::/app", false, true, "rtmp://H:/app"},
    // A port followed by the end takes the relative branch.
    {"rtmp::1935", false, false, "rtmp::1935"},
    {"rtmfp:", false, false, "rtmfp:"},
    {"rtmpt:/a/b", false, true, "rtmpt://H/a/b"},
};

TEST(ConnectionUriTest, CompletesAgainstTheBase)
{
    UrlResolution web;
    web.set("http://H/dir/movie.swf", nullptr, false);
    UrlResolution file;
    file.set("file:///tmp/dir/movie.swf", nullptr, false);
    ASSERT_EQ(file.m_protocol, UrlResolution::kProtocolFile);
    ASSERT_STREQ(web.m_host.buffer(), "H");
    for (const UriCase& row : kUriCases) {
        SCOPED_TRACE(std::string(row.given) + (row.fileBase ? " (file base)" : ""));
        UrlResolution uri;
        uri.set(row.given, nullptr, false);
        EXPECT_EQ(parseNetConnectionUri(&uri, row.fileBase ? &file : &web), row.ok);
        EXPECT_STREQ(uri.url(), row.result);
    }
}

TEST(ConnectionUriTest, CompletedRecordGivesHostPortAndPath)
{
    UrlResolution web;
    web.set("http://127.0.0.1/dir/m.swf", nullptr, false);
    UrlResolution uri;
    uri.set("rtmp:/live", nullptr, false);
    ASSERT_TRUE(parseNetConnectionUri(&uri, &web));
    EXPECT_STREQ(uri.m_host.buffer(), "127.0.0.1");
    EXPECT_EQ(uri.m_port, -1);
    EXPECT_STREQ(uri.m_path.buffer(), "/live");
}

TEST(ConnectionUriTest, EncryptedSchemesAndProtocolCodes)
{
    struct Row {
        const char* text;
        bool notEncrypted;
        int32_t protocol;
    };
    const Row rows[] = {
        {"rtmp://h/a", true, NetConnection::kProtocolRtmp},   {"RTMFP://h", true, NetConnection::kProtocolRtmfp},
        {"rtmpt://h/a", true, NetConnection::kProtocolRtmpt}, {"rtmps://h/a", true, NetConnection::kProtocolRtmps},
        {"http://h/g", true, NetConnection::kProtocolNone},   {"rtmpe://h/a", false, NetConnection::kProtocolNone},
        {"RTMPE:/a", false, NetConnection::kProtocolNone},    {"rtmpTE://h/a", false, NetConnection::kProtocolNone},
        {"rtmpe", true, NetConnection::kProtocolNone},        {"", true, NetConnection::kProtocolNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(isNotEncryptedRtmpUrl(row.text), row.notEncrypted);
        EXPECT_EQ(netConnectionProtocolOf(row.text), row.protocol);
    }
    EXPECT_TRUE(isServerlessRtmfpUri("RTMFP:"));
    EXPECT_FALSE(isServerlessRtmfpUri("rtmfp://h"));
}

}  // namespace
