// Policy files and XML text of the size and depth hostile servers send:
// elements nested hundreds of thousands deep inside the root (skipped
// without recursion) and megabytes of '&' with no ';' (references replaced
// in linear time) in both tokenizers. Each case checks its result and a
// time bound about ten times what it takes here, so that a quadratic or
// recursive walk fails the bound (or the stack) long before it passes.
#include "player/security/PolicyFile.h"
#include "player/foundation/text/XMLTokenizer.h"
#include "player/foundation/text/XMLTokenizer16.h"
#include "tests/player/security/SecurityTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string repeat(const std::string& piece, size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

constexpr size_t kDeep = 300000;
constexpr size_t kMegabyte = 1 << 20;

class PolicyHostileInputTest : public SecurityTest {
protected:
    std::unique_ptr<PolicyFile> masterFile()
    {
        return std::make_unique<PolicyFile>(&player->policyFileManager(), nullptr, "http://h/crossdomain.xml",
                                            true);
    }
};

TEST_F(PolicyHostileInputTest, DeeplyNestedUnknownElementsAreSkippedInALoop)
{
    const std::string open = repeat("<a>", kDeep);
    const std::string close = repeat("</a>", kDeep);
    const std::string grant = "<allow-access-from domain='a.com'/>";
    struct Case {
        const char* what;
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        // 900 KB of start tags that never end: invalid at the end of text.
        {"unclosed", "<cross-domain-policy>" + open, false},
        {"closed, then a grant", "<cross-domain-policy>" + open + close + grant + "</cross-domain-policy>", true},
        {"text and CDATA at the bottom",
         "<cross-domain-policy>" + open + "t<![CDATA[x]]><b/>" + close + grant + "</cross-domain-policy>", true},
        {"an inner end tag that does not match",
         "<cross-domain-policy>" + open + "</b>" + close + "</cross-domain-policy>", false},
        {"one end tag short", "<cross-domain-policy>" + open + close.substr(4) + "</cross-domain-policy>", false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PolicyFile> file = masterFile();
        const double start = testsupport::threadCpuSeconds();
        EXPECT_EQ(file->parse(c.text.c_str()), c.valid) << c.what;
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown) << c.what;
        EXPECT_EQ(file->grants(kGrantAccess, "a.com", true, nullptr, 0), c.valid) << c.what;
    }
    // The early test on socket data reads only the first tag.
    EXPECT_TRUE(looksLikePolicyFile(cases[0].text.c_str()));
}

TEST_F(PolicyHostileInputTest, AMegabyteOfAmpersandsIsReplacedInLinearTime)
{
    const std::string ampersands(kMegabyte, '&');
    struct Case {
        const char* what;
        std::string text;
        bool grants;
    };
    const Case cases[] = {
        // The domain is no host name: the file stays valid with no grant.
        {"in an attribute", "<cross-domain-policy><allow-access-from domain='" + ampersands + "'/></cross-domain-policy>",
         false},
        {"in the text of an unknown element",
         "<cross-domain-policy><x>" + ampersands + "</x><allow-access-from domain='a.com'/></cross-domain-policy>",
         true},
        {"in a tag name",
         "<cross-domain-policy><" + ampersands + "/><allow-access-from domain='a.com'/></cross-domain-policy>", true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PolicyFile> file = masterFile();
        const double start = testsupport::threadCpuSeconds();
        EXPECT_TRUE(file->parse(c.text.c_str())) << c.what;
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown) << c.what;
        EXPECT_EQ(file->grants(kGrantAccess, "a.com", true, nullptr, 0), c.grants) << c.what;
    }
}

// The reference rules at the size that showed the quadratic scan, for both
// widths: a '&' with no ';' after it stays, references before it are still
// replaced, and a ';' far away still closes (and keeps) an unknown name.
TEST(XMLReferencesHostileTest, LongRunsOfAmpersandsInBothWidths)
{
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    };
    const std::string ampersands(kMegabyte, '&');
    const Case cases[] = {
        {"only ampersands", ampersands, ampersands},
        {"a reference, then ampersands", "&lt;" + ampersands, "<" + ampersands},
        {"ampersands closed far away (an unknown name is kept)", ampersands + ";&gt;", ampersands + ";>"},
        {"many references, then an open one", repeat("&amp;", kMegabyte / 5) + "&x", std::string(kMegabyte / 5, '&') + "&x"},
    };
    for (const Case& c : cases) {
        std::vector<char> narrow(c.input.begin(), c.input.end());
        narrow.push_back(0);
        double start = testsupport::threadCpuSeconds();
        replaceXMLReferences(narrow.data(), 7, false, kXMLNamedEntities);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown) << c.what;
        EXPECT_TRUE(std::string(narrow.data()) == c.expected) << c.what;

        std::vector<uint16_t> wide(c.input.begin(), c.input.end());
        wide.push_back(0);
        start = testsupport::threadCpuSeconds();
        replaceXMLReferences16(wide.data(), 7, false);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown) << c.what;
        const std::vector<uint16_t> expected(c.expected.begin(), c.expected.end());
        const auto end = std::find(wide.begin(), wide.end(), uint16_t{0});
        EXPECT_TRUE(std::vector<uint16_t>(wide.begin(), end) == expected) << c.what;
    }
}

TEST(XMLReferencesHostileTest, TokenizersTakeAMegabyteAttributeOfAmpersands)
{
    const std::string ampersands(kMegabyte, '&');
    const std::string text = "<a v='" + ampersands + "'>" + ampersands + "</a>";
    for (int version : {5, 6, 7}) {
        XMLTokenizer tokenizer;
        tokenizer.init(text.c_str(), version, version == 6, true, false);
        XMLToken token;
        const double start = testsupport::threadCpuSeconds();
        ASSERT_EQ(tokenizer.nextToken(token, kXMLNamedEntities), 0);
        ASSERT_NE(token.findAttribute("v"), nullptr);
        EXPECT_TRUE(std::string(token.findAttribute("v")) == ampersands) << version;
        ASSERT_EQ(tokenizer.nextToken(token, kXMLNamedEntities), 0);
        EXPECT_EQ(token.type(), XMLTOKEN_TEXT);
        EXPECT_TRUE(std::string(token.text()) == ampersands) << version;
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 3.0 * testsupport::kSanitizerSlowdown) << version;

        const std::u16string wide(text.begin(), text.end());
        XMLTokenizer16 tokenizer16;
        tokenizer16.init(reinterpret_cast<const uint16_t*>(wide.c_str()), version, version == 6, false);
        XMLToken16 token16;
        const double start16 = testsupport::threadCpuSeconds();
        ASSERT_EQ(tokenizer16.nextToken(token16), 0);
        const uint16_t* value = token16.findAttribute("v");
        ASSERT_NE(value, nullptr);
        size_t length = 0;
        while (value[length] == '&')
            ++length;
        EXPECT_EQ(length, kMegabyte) << version;
        EXPECT_EQ(value[length], 0) << version;
        EXPECT_LT(testsupport::threadCpuSeconds() - start16, 3.0 * testsupport::kSanitizerSlowdown) << version;
    }
}

}  // namespace
