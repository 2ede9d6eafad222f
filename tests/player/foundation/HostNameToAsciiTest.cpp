// Host names to ASCII: hosts label by label with their separators, the label
// rules and their result codes, the preparation step, and Punycode against
// the sample strings of RFC 3492.
#include "player/foundation/text/HostNameToAscii.h"
#include "player/foundation/text/IdnResult.h"
#include "player/foundation/text/Nameprep.h"
#include "player/foundation/text/Punycode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint16_t> unitsOf(std::u16string_view text) {
    return {text.begin(), text.end()};
}

struct Conversion {
    int result;
    int error;
    std::string ascii;
};

Conversion convertHost(std::u16string_view host, int bufferSize = 1024) {
    std::vector<char> out(static_cast<size_t>(bufferSize), 'x');
    int length = bufferSize;
    int error = -1;
    const std::vector<uint16_t> units = unitsOf(host);
    const int result = idnToAscii(units.data(), static_cast<int>(units.size()), out.data(), &length, &error);
    return {result, error, result == kIdnSuccess ? std::string(out.data(), static_cast<size_t>(length)) : ""};
}

TEST(HostNameToAsciiTest, HostsConvertLabelByLabel) {
    struct Case {
        std::u16string host;
        std::string ascii;
    };
    const Case cases[] = {
        {u"example.com", "example.com"},
        {u"EXAMPLE.com", "EXAMPLE.com"},  // ASCII labels are not prepared
        {u"b\u00FCcher.example", "xn--bcher-kva.example"},
        {u"a..b", "a..b"},
        {u"trailing.", "trailing."},
        {u".leading", ".leading"},
        {u"a\u3002b\uFF0Ec\uFF61d", "a.b.c.d"},
        {u"\u00C0b", "xn--b-xda"},  // only 'A' is mapped; U+00C0 stays
        {u"x-y.z9", "x-y.z9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ascii);
        const Conversion conversion = convertHost(c.host);
        EXPECT_EQ(conversion.result, kIdnSuccess);
        EXPECT_EQ(conversion.error, kIdnSuccess);
        EXPECT_EQ(conversion.ascii, c.ascii);
    }
}

TEST(HostNameToAsciiTest, LabelFailuresReportTheirCodes) {
    struct Case {
        std::u16string host;
        int error;
    };
    const Case cases[] = {
        {u"-abc.com", kIdnHyphenAtEnd},
        {u"abc-.com", kIdnHyphenAtEnd},
        {u"a_b.com", kIdnNotLetterDigitOrHyphen},
        {u"a b", kIdnNotLetterDigitOrHyphen},
        {u"a/b", kIdnNotLetterDigitOrHyphen},
        {u"a@b", kIdnNotLetterDigitOrHyphen},
        {std::u16string(64, u'a') + u".com", kIdnBadLabelLength},
        {u"xn--b\u00FCcher", kIdnAlreadyEncoded},
        {u"a\u0085b", kIdnProhibitedCharacter},
        {u"a\u00A0b", kIdnNotLetterDigitOrHyphen},  // decomposes to a space
        {std::u16string{u'\u00E9', char16_t{0xD800}}, kIdnUnpairedSurrogate},
        {std::u16string{u'\u00E9', char16_t{0xDC00}, u'x'}, kIdnUnpairedSurrogate},
        {u"\u05BEa\u00E9", kIdnRightToLeftNotAtBothEnds},
        {u"\u05BEB\u05BE", kIdnMixedDirections},
        {u"\u05BE\u00A0\u05BE", kIdnNotLetterDigitOrHyphen},  // the space leaves no left-to-right character,
        {u"\u00E9" + std::u16string(128, u'a'), kIdnTooLongOrOverflow},  // a label beyond 128 units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Conversion conversion = convertHost(c.host);
        EXPECT_EQ(conversion.result, kIdnConversionFailed);
        EXPECT_EQ(conversion.error, c.error);
    }
}

TEST(HostNameToAsciiTest, LengthLimits) {
    EXPECT_EQ(convertHost(std::u16string(63, u'a')).ascii, std::string(63, 'a'));
    const Conversion tooLong = convertHost(std::u16string(1025, u'a'));
    EXPECT_EQ(tooLong.result, kIdnConversionFailed);
    EXPECT_EQ(tooLong.error, kIdnTooLongOrOverflow);

    // 16 labels of 63 letters make 1,023 bytes with their dots; one more
    // label passes the 1,024-byte limit.
    std::u16string host;
    for (int i = 0; i < 16; ++i) {
        host += std::u16string(63, u'a') + u".";
    }
    EXPECT_EQ(convertHost(host.substr(0, host.size() - 1)).result, kIdnSuccess);
    EXPECT_EQ(convertHost(host + u"b").error, kIdnTooLongOrOverflow);

    EXPECT_EQ(convertHost(u"example.com", 255).result, kIdnMissingArgumentOrNoSpace);
    const Conversion smallBuffer = convertHost(u"example.com", 256);
    EXPECT_EQ(smallBuffer.result, kIdnConversionFailed);
    EXPECT_EQ(smallBuffer.error, kIdnTooLongOrOverflow) << "the domain needs 1,024 bytes of room";
}

TEST(HostNameToAsciiTest, MissingArguments) {
    const std::vector<uint16_t> units = unitsOf(u"a");
    char out[1024];
    int length = 1024;
    int error = 0;
    EXPECT_EQ(idnToAscii(nullptr, 1, out, &length, &error), kIdnMissingArgumentOrNoSpace);
    EXPECT_EQ(idnToAscii(units.data(), 0, out, &length, &error), kIdnMissingArgumentOrNoSpace);
    EXPECT_EQ(idnToAscii(units.data(), 1, nullptr, &length, &error), kIdnMissingArgumentOrNoSpace);
    EXPECT_EQ(domainToAscii(units.data(), 1, out, nullptr), kIdnMissingArgumentOrNoSpace);
    length = 0;
    EXPECT_EQ(domainToAscii(units.data(), 1, out, &length), kIdnMissingArgumentOrNoSpace);
    length = 256;
    EXPECT_EQ(labelToAscii(units.data(), -1, out, &length), kIdnMissingArgumentOrNoSpace);
    length = 255;
    EXPECT_EQ(labelToAscii(units.data(), 1, out, &length), kIdnTooLongOrOverflow);
}

TEST(HostNameToAsciiTest, TheWholeBufferIsClearedFirst) {
    const std::vector<uint16_t> units = unitsOf(u"ab");
    int error = -1;
    std::vector<char> out(1024, 'x');
    int length = 1024;
    ASSERT_EQ(idnToAscii(units.data(), 2, out.data(), &length, &error), kIdnSuccess);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(out.data()), "ab");
    EXPECT_EQ(out.back(), '\0');

    std::vector<char> small(300, 'x');
    length = 300;
    EXPECT_EQ(idnToAscii(units.data(), 2, small.data(), &length, &error), kIdnConversionFailed);
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(300, '\0'));
}

TEST(NameprepTest, HangulSyllablesAndJamoPrepareAlike) {
    // 한국어: two syllables with a final consonant and one without.
    const std::u16string syllables = u"\uD55C\uAD6D\uC5B4";
    const std::u16string jamo = u"\u1112\u1161\u11AB\u1100\u116E\u11A8\u110B\u1165";
    uint32_t fromSyllables[kMaxPreparedCodePoints];
    uint32_t fromJamo[kMaxPreparedCodePoints];
    int syllableCount = 0;
    int jamoCount = 0;
    ASSERT_EQ(nameprepLabel(unitsOf(syllables).data(), 3, fromSyllables, &syllableCount, nullptr), kIdnSuccess);
    ASSERT_EQ(nameprepLabel(unitsOf(jamo).data(), 8, fromJamo, &jamoCount, nullptr), kIdnSuccess);
    EXPECT_EQ(std::vector<uint32_t>(fromJamo, fromJamo + jamoCount),
              std::vector<uint32_t>(fromSyllables, fromSyllables + syllableCount));
    EXPECT_EQ(std::vector<uint32_t>(fromJamo, fromJamo + jamoCount), (std::vector<uint32_t>{0xD55C, 0xAD6D, 0xC5B4}));
    EXPECT_EQ(convertHost(syllables).ascii, convertHost(jamo).ascii);
    EXPECT_EQ(convertHost(syllables).ascii, "xn--3e0bk47br7k");
}

TEST(NameprepTest, PreparationSteps) {
    uint32_t points[kMaxPreparedCodePoints];
    int count = 0;
    uint32_t prohibited = 0;
    const std::vector<uint16_t> mapped = unitsOf(u"A\u00E9\U00010400");
    ASSERT_EQ(nameprepLabel(mapped.data(), 4, points, &count, &prohibited), kIdnSuccess);
    EXPECT_EQ(std::vector<uint32_t>(points, points + count), (std::vector<uint32_t>{'a', 0xE9, 0x10400}));

    const std::vector<uint16_t> withControl = unitsOf(u"a\u0085");
    EXPECT_EQ(nameprepLabel(withControl.data(), 2, points, &count, &prohibited), kIdnProhibitedCharacter);
    EXPECT_EQ(prohibited, 0x85u);

    const std::vector<uint16_t> withZero = {0x00E9, 0x0000};
    EXPECT_EQ(nameprepLabel(withZero.data(), 2, points, &count, &prohibited), kIdnZeroCodePoint);

    // A combining grave (class 230) stays after its base; nothing composes it.
    const std::vector<uint16_t> combining = unitsOf(u"e\u0300\u00E9");
    ASSERT_EQ(nameprepLabel(combining.data(), 3, points, &count, &prohibited), kIdnSuccess);
    EXPECT_EQ(std::vector<uint32_t>(points, points + count), (std::vector<uint32_t>{'e', 0x300, 0xE9}));

    // Right-to-left at both ends passes.
    const std::vector<uint16_t> rightToLeft = unitsOf(u"\u05BE\u00E9\u05BE");
    EXPECT_EQ(nameprepLabel(rightToLeft.data(), 3, points, &count, &prohibited), kIdnSuccess);

    // 128 syllables decompose to more than 256 code points.
    const std::vector<uint16_t> many(128, 0xD55C);
    EXPECT_EQ(nameprepLabel(many.data(), 128, points, &count, &prohibited), kIdnNormalisationTooLong);
}

std::vector<uint32_t> codePointsOf(std::u32string_view text) {
    return {text.begin(), text.end()};
}

std::string encode(const std::vector<uint32_t>& points, int capacity = 256) {
    std::vector<char> out(static_cast<size_t>(capacity));
    int length = capacity;
    const int result = punycodeEncode(points.data(), static_cast<int>(points.size()), out.data(), &length);
    return result == kIdnSuccess ? std::string(out.data(), static_cast<size_t>(length)) : "error " + std::to_string(result);
}

// RFC 3492 section 7.1, with the encoded forms as the RFC gives them (the
// case of the digits is not significant; this encoder writes them in lower
// case, which changes only sample I).
TEST(PunycodeTest, SampleStringsOfRfc3492) {
    struct Sample {
        const char* label;
        std::u32string text;
        const char* encoded;
    };
    const Sample samples[] = {
        {"A Arabic (Egyptian)",
         U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F",
         "egbpdaj6bu4bxfgehfvwxn"},
        {"B Chinese (simplified)", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
         "ihqwcrb4cv8a8dqg056pqjye"},
        {"C Chinese (traditional)", U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
         "ihqwctvzc91f659drss3x8bo0yb"},
        {"D Czech", U"Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky", "Proprostnemluvesky-uyb24dma41a"},
        {"E Hebrew",
         U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1\u05E8\u05D9\u05DD"
         U"\u05E2\u05D1\u05E8\u05D9\u05EA",
         "4dbcagdahymbxekheh6e0a7fei0b"},
        {"F Hindi (Devanagari)",
         U"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F\u094B\u0902\u0928"
         U"\u0939\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939\u0948\u0902",
         "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
        {"G Japanese (kanji and hiragana)",
         U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A\u3044\u306E"
         U"\u304B",
         "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
        {"H Korean (Hangul syllables)",
         U"\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774\uD574\uD55C\uB2E4"
         U"\uBA74\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
         "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
        {"I Russian (Cyrillic)",
         U"\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433\u043E\u0432\u043E"
         U"\u0440\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
         "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
        {"J Spanish", U"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol", "PorqunopuedensimplementehablarenEspaol-fmd56a"},
        {"K Vietnamese",
         U"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
         "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
        {"L 3<nen>B<gumi><kinpachi><sensei>", U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
        {"M <amuro><namie>-with-SUPER-MONKEYS", U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
         "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
        {"N Hello-Another-Way-<sorezore><no><basho>",
         U"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240", "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
        {"O <hitotsu><yane><no><shita>2", U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B" U"2", "2-u9tlzr9756bt3uc0v"},
        {"P Maji<de>Koi<suru>5<byou><mae>", U"Maji\u3067Koi\u3059\u308B" U"5\u79D2\u524D",
         "MajiKoi5-783gue6qz075azm5e"},
        {"Q <pafii>de<runba>", U"\u30D1\u30D5\u30A3\u30FC" U"de\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d"},
        {"R <sono><supiido><de>", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
        {"S -> $1.00 <-", U"-> $1.00 <-", "-> $1.00 <--"},
    };
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.label);
        EXPECT_EQ(encode(codePointsOf(sample.text)), sample.encoded);
    }
}

TEST(PunycodeTest, OutputSpaceAndOverflow) {
    const std::vector<uint32_t> bucher = codePointsOf(U"b\u00FCcher");
    EXPECT_EQ(encode(bucher), "bcher-kva");
    EXPECT_EQ(encode(bucher, 9), "bcher-kva");
    EXPECT_EQ(encode(bucher, 8), "error 1");
    EXPECT_EQ(encode(bucher, 5), "error 1") << "no room for the delimiter";
    EXPECT_EQ(encode(codePointsOf(U"abc")), "abc-") << "basic code points alone still get the delimiter";
    // Two far-apart code points repeated make a delta beyond 32 bits.
    std::vector<uint32_t> wide;
    for (int i = 0; i < 4000; ++i) {
        wide.push_back(0x10FFFF);
        wide.push_back(0x80);
    }
    EXPECT_EQ(encode(wide, 1 << 16), "error 3");
}

}  // namespace
