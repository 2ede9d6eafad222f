/*
 * Checks which TLS servers an HTTPS stream accepts, by fetching from a local server under
 * different certificates, trust settings and protocol versions. A test authority issues the
 * certificates and its own certificate is written to a file, which the stream's options name when
 * a row is to trust it. Each row runs in both modes and ends either with the whole body or with a
 * security error before the stream opens.
 */
#include "host/net/HttpStream.h"
#include "tests/host/net/HttpStreamDriving.h"
#include "tests/support/net/LoopbackTlsServer.h"
#include "tests/support/net/ScriptedHttpServer.h"
#include "tests/support/net/TestCertificates.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

namespace {

using host::HttpStream;
using host::StreamError;
using host::StreamStatus;

TEST(HttpsStreamTest, ServersAreVerifiedAgainstTheTrustedCertificatesAndTheirNames) {
    TestCertificateAuthority authority;
    ASSERT_TRUE(authority.isValid());
    TemporaryFolder folder;
    const std::string caFile = folder.write("ca.pem", authority.certificatePem());
    const std::string answer = ScriptedHttpServer::response(200, {"Content-Type: text/plain"}, "secure hello");
    struct Row {
        const char* name;
        TestCertificate certificate;
        int maxVersion;
        bool trustTestCa;
        bool fetches;
    };
    // The first row is the good case and the others change one thing: the authority is not
    // trusted, the certificate is not issued by it, the name is wrong, or the server is held to
    // TLS 1.0.
    const Row rows[] = {
        {"trustedCa", authority.issue({"localhost"}, {"127.0.0.1"}), 0, true, true},
        {"systemStoreOnly", authority.issue({"localhost"}, {"127.0.0.1"}), 0, false, false},
        {"selfSigned", TestCertificateAuthority::selfSigned({"localhost"}, {"127.0.0.1"}), 0, true, false},
        {"nameMismatch", authority.issue({"other.example"}), 0, true, false},
        {"tls10Only", authority.issue({"localhost"}, {"127.0.0.1"}), TLS1_VERSION, true, false},
    };
    for (const Row& row : rows) {
        for (const bool blocking : {false, true}) {
            LoopbackTlsServer server({row.certificate, LoopbackTlsServer::Mode::kHttp, answer, row.maxVersion,
                                      row.maxVersion});
            ASSERT_TRUE(server.isListening()) << row.name;
            host::HttpRequest request;
            // The host name matters: certificates are checked against "localhost", so one for
            // other.example fails despite its trusted issuer.
            request.url = "https://localhost:" + std::to_string(server.port()) + "/hello";
            host::HttpStreamOptions options;
            if (row.trustTestCa)
                options.trust.caFile = caFile;
            std::unique_ptr<HttpStream> stream = HttpStream::create(request, options);
            const DrivenStream driven = blocking ? driveBlocking(*stream) : driveOnRunLoop(*stream);
            if (row.fetches) {
                EXPECT_EQ(driven.body, "secure hello") << row.name << ": " << stream->errorText();
                EXPECT_EQ(driven.status, StreamStatus::kAtEnd) << row.name;
                if (!blocking) {
                    EXPECT_EQ(driven.eventWords(), "open bytes end") << row.name;
                }
                continue;
            }
            EXPECT_EQ(driven.status, StreamStatus::kError) << row.name;
            // A bad chain, a wrong name and a version that is too old all give this one error
            // code.
            EXPECT_EQ(stream->error(), StreamError::kSecurity) << row.name << ": " << stream->errorText();
            EXPECT_EQ(driven.body, "") << row.name;
            // An unverified peer is never an open stream.
            if (blocking) {
                EXPECT_FALSE(driven.opened) << row.name;
            } else {
                EXPECT_EQ(driven.eventWords(), "error") << row.name;
            }
        }
    }
}

}  // namespace
