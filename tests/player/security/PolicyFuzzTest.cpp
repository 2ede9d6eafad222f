// Mutated policy files and URLs fed to the parsers and URL rules: none may
// crash or read outside its input (run under ASan), and parsing the same
// input twice gives the same grants. The iteration count is bounded with a
// fixed seed; ZINTH_POLICY_FUZZ_ITERATIONS runs longer.
#include "player/foundation/text/XMLTokenizer.h"
#include "player/foundation/text/XMLTokenizer16.h"
#include "player/security/PolicyFile.h"
#include "player/security/UrlResolution.h"
#include "player/security/UrlText.h"
#include "tests/player/security/SecurityTest.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kPolicySeeds[] = {
    "<?xml version='1.0'?><!DOCTYPE cross-domain-policy SYSTEM 'http://x/dtd'>"
    "<cross-domain-policy><site-control permitted-cross-domain-policies='master-only'/>"
    "<allow-access-from domain='*.example.com' secure='false' to-ports='80,443,1000-2000'/>"
    "<allow-http-request-headers-from domain='a.com' headers='X-Foo*,Authorization'/>"
    "</cross-domain-policy>",
    "\xEF\xBB\xBF<cross-domain-policy><!-- c --><unknown a='&amp;&#65;'><x/>t<![CDATA[d]]></unknown>"
    "<allow-access-from domain='1.2.3.4' to-ports='*'/></cross-domain-policy>",
    "<cross-domain-policy/>",
};

const char* const kUrlSeeds[] = {
    "http://user:pass@h.example.com:8080/a/b/../c.swf?q=%2e%2E/x#frag",
    "file:///D|/dir/a%20b.swf",
    "\\\\files.lan\\share\\x",
    "app://localhost/a/%2E%2E/b",
    "xmlsocket://127.0.0.1:843",
    "jar:https://h/x/%c0%ae%c0%ae/%u002e%5C..",
};

const char kAlphabet[] = "<>/=\"'&;#x%2eEfF5c:?.\\ \r\n\t*-,!\0\xEF\xBB\xBF\xC0\xAE[]";

std::string mutate(const std::string& seed, std::mt19937& random)
{
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits; ++i) {
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        const char c = kAlphabet[random() % (sizeof(kAlphabet) - 1)];
        switch (random() % 4) {
        case 0:
            text.insert(text.begin() + static_cast<long>(at), c);
            break;
        case 1:
            if (at < text.size())
                text.erase(at, 1 + random() % 6);
            break;
        case 2:
            if (at < text.size())
                text[at] = c;
            break;
        default:
            text = text.substr(0, at);  // a cut, as partial socket data
            break;
        }
    }
    // The parsers read NUL-terminated text: the text ends at its first zero.
    return std::string(text.c_str());
}

int iterations()
{
    const char* value = std::getenv("ZINTH_POLICY_FUZZ_ITERATIONS");
    return value ? std::atoi(value) : 4000;
}

// What a file grants, as the answers to a fixed set of questions.
std::vector<bool> grantAnswers(const PolicyFile& file)
{
    std::vector<bool> answers;
    std::vector<ZinthString> headers;
    headers.emplace_back("X-Foo-Bar");
    for (const char* requester : {"a.com", "b.example.com", "1.2.3.4", "*"}) {
        for (int port : {0, 80, 1500, 8080})
            answers.push_back(file.grants(kGrantAccess, requester, true, nullptr, port));
        answers.push_back(file.grants(kGrantHeaders, requester, false, &headers, 0));
    }
    return answers;
}

class PolicyFuzzTest : public SecurityTest {};

TEST_F(PolicyFuzzTest, MutatedPolicyFilesAndUrls)
{
    std::mt19937 random(0x5ec0);
    const int count = iterations();
    int valid = 0;
    for (int i = 0; i < count; ++i) {
        const std::string text = mutate(kPolicySeeds[i % std::size(kPolicySeeds)], random);
        for (bool socket : {false, true}) {
            std::unique_ptr<PolicyFile> file;
            if (socket)
                file = std::make_unique<PolicyFile>(&player->policyFileManager(), nullptr, "xmlsocket://h:843", "h",
                                                    PlatformSocketAddress(), 843, true);
            else
                file = std::make_unique<PolicyFile>(&player->policyFileManager(), nullptr,
                                                    "https://h/crossdomain.xml", false);
            const bool first = file->parse(text.c_str());
            const std::vector<bool> firstGrants = grantAnswers(*file);
            EXPECT_EQ(file->parse(text.c_str()), first) << text;
            EXPECT_EQ(grantAnswers(*file), firstGrants) << text;
            valid += first;
        }
        looksLikePolicyFile(text.c_str());

        for (int version : {5, 6, 7}) {
            XMLTokenizer tokenizer;
            tokenizer.init(text.c_str(), version, version == 6, true, version != 7);
            tokenizer.condenseWhite = version == 5;
            XMLToken token;
            for (int n = 0; n < 1000 && tokenizer.nextToken(token, kXMLNamedEntities) == 0; ++n)
                token.findAttribute("domain");
            std::u16string wide;
            for (unsigned char c : text)
                wide.push_back(c);
            XMLTokenizer16 tokenizer16;
            tokenizer16.init(reinterpret_cast<const uint16_t*>(wide.c_str()), version, version == 6, version != 7);
            XMLToken16 token16;
            for (int n = 0; n < 1000 && tokenizer16.nextToken(token16) == 0; ++n) {
                ASSERT_GE(token16.offset, 0);
                ASSERT_LE(static_cast<size_t>(token16.offset + token16.length), wide.size());
            }
        }

        const std::string url = mutate(kUrlSeeds[i % std::size(kUrlSeeds)], random);
        UrlResolution record;
        record.set(url.c_str(), nullptr, false);
        UrlResolution resolved;
        resolved.set(url.c_str(), &record, true);
        char* joined = resolveUrlText(kUrlSeeds[i % std::size(kUrlSeeds)], url.c_str(), i % 2 == 0);
        Krgc::systemFree(joined);
        ZinthString out;
        normalizeDotDotSegments(url.c_str(), out);
        canonicalUrlText(url.c_str(), out);
        urlPathClimbsAboveRoot(url.c_str(), i % 2 == 0);
        stripDefaultPort(url.c_str(), out);
        ZinthString host;
        int32_t port = 0;
        if (parseSocketPolicyUrl(url.c_str(), host, port)) {
            EXPECT_GE(port, 1);
            EXPECT_LE(port, 65535);
        }
    }
    EXPECT_GT(valid, 0) << "some mutations stay valid files";
}

}  // namespace
