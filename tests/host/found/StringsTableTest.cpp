/*
 * Runs one sample table of key and text pairs through the strings reader in six encodings, then
 * cuts and breaks such text to see what is refused. The sample and its expected entries form a
 * pair used by several cases, so a change to one needs the same change in the other. A refused
 * input gives no table at all, and an accepted prefix may hold nothing but complete entries. The
 * last cases cover large inputs and reading from disk.
 */
#include "host/found/StringsTable.h"

#include "tests/host/found/FoundTestFiles.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::StringsTable;
using Entries = StringsTable::Entries;

// A table in the form the runtime's bundles write, with every feature the
// reader takes: both kinds of comment, escapes, non-ASCII text, an unquoted
// key, a key mapped to itself, and no ';' after the last entry.
const char* const kStringsSource =
    "/* Localizable.strings\n   for the stage */\n"
    "// line comment\n"
    "\"IDS_CONSOLE_TITLE\" = \"Decoraci\xC3\xB3n\";\n"
    "\"quote\" = \"say \\\"hola\\\"\";\n"
    "\"lines\" = \"one\\ntwo\\tend\";\n"
    "\"escaped\" = \"caf\\U00E9 \\U20ac \\UD83D\\UDE00\";\n"
    "\"octal\" = \"\\101\\102\";\n"
    "\"backslash\" = \"a\\\\b \\q\";\n"
    "plain_key = \"unquoted key\";\n"
    "\"self\";\n"
    "\"casa\" = \"\xF0\x9F\x8F\xA0 casa\"";

// The entries kStringsSource must give. Octal \101 and \102 are 65 and 66, hence "AB";
// \UD83D\UDE00 joins into the single character U+1F600; \q, which has no meaning of its own, drops
// the backslash; and "self", written without a value, maps to its key.
Entries expectedEntries() {
    return Entries{
        {"IDS_CONSOLE_TITLE", "Decoraci\xC3\xB3n"},
        {"quote", "say \"hola\""},
        {"lines", "one\ntwo\tend"},
        {"escaped", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"octal", "AB"},
        {"backslash", "a\\b q"},
        {"plain_key", "unquoted key"},
        {"self", "self"},
        {"casa", "\xF0\x9F\x8F\xA0 casa"},
    };
}

struct EncodingCase {
    const char* name;
    std::string bytes;
};

// Two of the rows are UTF-16 without a mark, so the reader has to tell the byte order from the
// bytes themselves.
TEST(HostStringsTable, EveryEncodingGivesTheSameTable) {
    const EncodingCase cases[] = {
        {"UTF-16 little-endian with a mark", foundUtf16Bytes(kStringsSource, false, true)},
        {"UTF-16 big-endian with a mark", foundUtf16Bytes(kStringsSource, true, true)},
        {"UTF-16 little-endian without a mark", foundUtf16Bytes(kStringsSource, false, false)},
        {"UTF-16 big-endian without a mark", foundUtf16Bytes(kStringsSource, true, false)},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + std::string(kStringsSource)},
        {"UTF-8 without a mark", kStringsSource},
    };
    for (const EncodingCase& c : cases) {
        std::string error;
        const auto table = StringsTable::parse(c.bytes, &error);
        ASSERT_TRUE(table) << c.name << ": " << error;
        EXPECT_EQ(table->entries(), expectedEntries()) << c.name;
    }
    const auto first = StringsTable::parse(cases[0].bytes);
    ASSERT_TRUE(first);
    // The null test comes first so that a missing key gives a failed comparison and not a crash.
    EXPECT_EQ(first->find("quote") ? *first->find("quote") : "", "say \"hola\"");
    EXPECT_EQ(first->find("missing"), nullptr);
}

// Text without entries is a valid table of size 0, which callers can tell from a refusal. The end
// of the text also closes a line comment, though not a block comment.
TEST(HostStringsTable, ARepeatedKeyKeepsItsLastValueAndEmptyTextIsAnEmptyTable) {
    const auto table = StringsTable::parse("\"a\" = \"1\"; \"a\" = \"2\";");
    ASSERT_TRUE(table);
    // The extra parentheses keep the macro from splitting the initializer at its comma.
    EXPECT_EQ(table->entries(), (Entries{{"a", "2"}}));
    for (const char* empty : {"", "  \n", "/* only a comment */", "// only a comment"}) {
        const auto none = StringsTable::parse(empty);
        ASSERT_TRUE(none) << empty;
        EXPECT_EQ(none->size(), 0u);
    }
}

// As with the broken documents of the property list cases, reason is a fragment looked for in the
// error.
struct CutCase {
    const char* name;
    std::string bytes;
    const char* reason;
};

TEST(HostStringsTable, ACutOrBrokenFileGivesNoTable) {
    const std::string utf16 = foundUtf16Bytes(kStringsSource, false, true);
    // The cut at 18 bytes counts 2 for the mark, 14 for the seven units up to the opening quote of
    // the value, and 2 for the high surrogate, so its low half is missing. An unquoted value is
    // refused at the end of the text because it may have lost letters, whereas a closing quote
    // proves a string complete.
    const CutCase cases[] = {
        {"cut inside a value", "\"a\" = \"1\";\n\"b\" = \"tw", "unterminated string"},
        {"cut inside a key", "\"a\" = \"1\";\n\"b", "unterminated string"},
        {"cut after the equals sign", "\"a\" = \"1\";\n\"b\" = ", "string expected"},
        {"cut after a key", "\"a\" = \"1\";\n\"b\" ", "expected after"},
        {"cut inside a comment", "\"a\" = \"1\";\n/* note", "unterminated comment"},
        {"cut inside an unquoted value", "\"a\" = \"1\";\n\"b\" = tw", "unquoted value"},
        {"cut in the middle of a UTF-16 unit", utf16.substr(0, utf16.size() - 1), "encoding"},
        {"cut between a surrogate pair", foundUtf16Bytes("\"a\" = \"\xF0\x9F\x8F\xA0", false, true).substr(0, 18),
         "encoding"},
        {"missing ';' between entries", "\"a\" = \"1\"\n\"b\" = \"2\";", "';' expected"},
        {"unpaired surrogate escape", "\"a\" = \"\\UD83D\";", "unpaired surrogate"},
        {"low surrogate escape alone", "\"a\" = \"\\UDE00x\";", "unpaired surrogate"},
        {"\\U without digits", "\"a\" = \"\\Uxyz\";", "without hexadecimal"},
        {"a brace", "{ \"a\" = \"1\"; }", "unexpected '{'"},
        {"malformed UTF-8", "\"a\" = \"\xE2\x82\";", "encoding"},
    };
    for (const CutCase& c : cases) {
        std::string error;
        EXPECT_FALSE(StringsTable::parse(c.bytes, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// Cuts the sample at each byte, including inside comments, escapes and multi-byte characters. A
// refusal is fine; a table is fine too if its entries all appear in the full one with the same
// text.
TEST(HostStringsTable, EveryPrefixGivesNothingOrOnlyWholeEntries) {
    const std::string source = kStringsSource;
    const Entries whole = expectedEntries();
    size_t tables = 0;
    for (size_t cut = 0; cut <= source.size(); ++cut) {
        const auto table = StringsTable::parse(source.substr(0, cut));
        if (!table) {
            continue;
        }
        ++tables;
        for (const auto& [key, value] : table->entries()) {
            const auto it = whole.find(key);
            ASSERT_NE(it, whole.end()) << "cut at " << cut << " made up key " << key;
            EXPECT_EQ(value, it->second) << "cut at " << cut << " gave a partial value";
        }
    }
    // Without this count the case would also pass if the reader refused each prefix.
    EXPECT_GT(tables, whole.size()) << "the prefixes that end on an entry read";
}

TEST(HostStringsTable, DeepAndLargeInputsAreHandledInTime) {
    // Started before the inputs are built, so the limit covers building and converting them as
    // well as parsing.
    const double start = testsupport::threadCpuSeconds();
    // Braces are refused where they first appear, so their number must not lead to deep recursion.
    EXPECT_FALSE(StringsTable::parse(std::string(10'000, '{')));
    EXPECT_FALSE(StringsTable::parse(std::string(1 << 20, '"')));
    std::string comments;
    for (int i = 0; i < 10'000; ++i) {
        comments += "/* /* ";
    }
    EXPECT_FALSE(StringsTable::parse(comments)) << "comments do not nest, and this one never ends";
    std::string many;
    for (int i = 0; i < 100'000; ++i) {
        many += "\"k" + std::to_string(i) + "\" = \"v" + std::to_string(i) + "\";\n";
    }
    // Goes through big-endian UTF-16 so that the conversion is part of the load too.
    const auto table = StringsTable::parse(foundUtf16Bytes(many, true, true));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 100'000u);
    EXPECT_EQ(*table->find("k99999"), "v99999");
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

// The path includes a language folder, which write creates; the folder for the other language does
// not exist, so reading from it must fail.
TEST(HostStringsTable, FilesAreReadWhole) {
    FoundTempFolder folder;
    const std::string path = folder.write("en.lproj/Localizable.strings", foundUtf16Bytes(kStringsSource, false, true));
    std::string error;
    const auto table = StringsTable::readFile(path, &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->entries(), expectedEntries());
    EXPECT_FALSE(StringsTable::readFile(folder / "es.lproj/Localizable.strings", &error));
}

}  // namespace
