// Generated and mutated classic XML documents at SWF 5 to 10, with both
// white-space settings and the code-page setting: parsed, read completely,
// printed and parsed again. A fixed seed keeps the run repeatable;
// ZINTH_CLASSIC_XML_FUZZ_ITERATIONS runs longer.
#include "tests/player/classic/XMLTest.h"

#include "player/classic/model/VariableIterator.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstdlib>
#include <random>

namespace {

// An unset variable gives 400 runs. atoi turns text that is not a number into 0, and the max
// raises 0 and negative values to 1, so "abc" and "-5" both give one run.
int iterations() {
    if (const char* text = std::getenv("ZINTH_CLASSIC_XML_FUZZ_ITERATIONS")) {
        return std::max(1, std::atoi(text));
    }
    return 400;
}

// Documents made of the pieces the edge cases name: nesting, attributes,
// every reference form (huge codes too), CDATA, comments, declarations,
// zero units and lone surrogates.
class DocumentGenerator {
public:
    // document() forces an end tag once this many elements are open, so a generated tree never
    // nests deeper than 48 elements.
    static constexpr size_t kMaxDepth = 48;

    explicit DocumentGenerator(uint32_t seed) : m_random(seed) {}

    // targetUnits is a floor: pieces are added until the length reaches it, and the end tags still
    // owed come on top. Text, references and several elements can all land at the top level.
    std::u16string document(size_t targetUnits) {
        std::u16string out;
        if (pick(3) == 0) {
            out += u"<?xml version=\"1.0\"?>";
        }
        if (pick(4) == 0) {
            out += u"<!DOCTYPE r [<!ELEMENT r ANY>]>";
        }
        std::vector<std::u16string> open;
        while (out.size() < targetUnits) {
            // Deep nesting has its own test; here the depth stays bounded
            // so that the namespace reads (a walk up per node) stay cheap.
            const uint32_t choice = open.size() >= kMaxDepth ? 2 : pick(9);
            // Values 0 and 1 both open an element, so one stays open in 1 draw of 6 (2/9 times
            // 3/4) while an end tag comes up in 1 of 9. The depth therefore drifts upwards until
            // the limit forces case 2.
            switch (choice) {
            case 0:
            case 1: {
                std::u16string name = elementName();
                out += u"<" + name + attributes();
                if (pick(4) == 0) {
                    out += u"/>";
                } else {
                    out += u">";
                    open.push_back(name);
                }
                break;
            }
            case 2:
                // With nothing open this draw adds nothing, and the loop simply draws again.
                if (!open.empty()) {
                    out += u"</" + open.back() + u">";
                    open.pop_back();
                }
                break;
            case 3:
                out += text();
                break;
            case 4:
                // No piece from text() holds "]]>", so the section ends where it is meant to.
                // Likewise none holds a hyphen that could end the comment in case 5 early.
                out += u"<![CDATA[x" + text() + u"]]>";
                break;
            case 5:
                out += u"<!-- " + text() + u" -->";
                break;
            case 6:
                out += whiteSpace();
                break;
            case 7:
                out += reference();
                break;
            default:
                // Two such draws in a row can also form a valid pair, 0xD800 followed by 0xDC00.
                out += static_cast<char16_t>(pick(2) ? 0xD800 : 0xDC00);
                break;
            }
        }
        // Closing the innermost element first keeps the tags balanced, whatever depth the loop
        // stopped at.
        while (!open.empty()) {
            out += u"</" + open.back() + u">";
            open.pop_back();
        }
        return out;
    }

    // Flips, deletions, duplications, zero units and truncation.
    void mutate(std::u16string& text) {
        const int edits = 1 + static_cast<int>(pick(6));
        // An erase or a truncation can empty the text. The loop must stop then, because pick(0)
        // returns 0 and text[0] would no longer be a unit of the document.
        for (int i = 0; i < edits && !text.empty(); ++i) {
            const size_t at = pick(static_cast<uint32_t>(text.size()));
            switch (pick(6)) {
            case 0:
                // The literal has exactly 16 characters, so the index never reaches its
                // terminating zero. Keep the number in step when changing the set.
                text[at] = static_cast<char16_t>("<>/&;=\"' x#!?[]-"[pick(16)]);
                break;
            case 1:
                // erase clamps the count, so a run of up to 8 units may reach past the end.
                text.erase(at, 1 + pick(8));
                break;
            case 2:
                // substr makes a copy first, so the insertion does not read from the string it is
                // changing.
                text.insert(at, text.substr(at, 1 + pick(16)));
                break;
            case 3:
                text[at] = 0;
                break;
            case 4:
                text.resize(at);
                break;
            default:
                text[at] = static_cast<char16_t>(pick(0x10000));
                break;
            }
        }
    }

    // Each call with a nonzero n takes one number from the shared sequence. An added, removed or
    // reordered call therefore changes all documents generated after it, even with the same seed.
    uint32_t pick(uint32_t n) { return n ? static_cast<uint32_t>(m_random() % n) : 0; }

private:
    std::u16string elementName() {
        // The argument of pick must equal the length of the table, here and in the helpers below;
        // a larger one would read past the end.
        static const char16_t* names[] = {u"a", u"b", u"item", u"p:c", u"q:", u":x", u"ns:deep", u"A"};
        return names[pick(8)];
    }
    std::u16string attributes() {
        std::u16string out;
        const int count = static_cast<int>(pick(4));
        static const char16_t* names[] = {u"id", u"x", u"xmlns", u"xmlns:p", u"xmlns:q", u"k"};
        // Names are drawn independently, so one element can carry the same attribute twice.
        for (int i = 0; i < count; ++i) {
            const char16_t quote = pick(2) ? u'"' : u'\'';
            // No entry of value() holds a quote character, so either quote can enclose it.
            out += u" " + std::u16string(names[pick(6)]) + u"=" + quote + value() + quote;
        }
        return out;
    }
    std::u16string value() {
        static const char16_t* values[] = {u"1", u"urn:p", u"", u"a&amp;b", u"&#65;&#x42;", u"&x&amp;", u"k"};
        return values[pick(7)];
    }
    std::u16string text() {
        static const char16_t* texts[] = {u"hello", u"a &amp; b", u"x&lt;y", u"\u00E9t\u00E9", u"&", u"1 2"};
        return texts[pick(6)];
    }
    std::u16string whiteSpace() {
        static const char16_t* runs[] = {u" ", u"\n", u"\t \r\n", u"  "};
        return runs[pick(4)];
    }
    std::u16string reference() {
        static const char16_t* references[] = {
            u"&#65;", u"&#x41;", u"&#X41;", u"&copy;", u"&nbsp;", u"&#4294967295;", u"&#99999999999;",
            u"&#x10FFFF;", u"&#0;", u"&#-5;", u"&#xFFFFFFFFFF;", u"&quot;", u"&apos;", u"&#233;",
        };
        return references[pick(14)];
    }

    std::mt19937 m_random;
};

// An empty string counts as not white space, which is why readEverything tests for empty
// separately.
bool onlyWhiteSpace(const std::u16string& s) {
    if (s.empty()) {
        return false;
    }
    for (char16_t c : s) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

}  // namespace

class XMLFuzzTest : public XMLTest {
protected:
    // Reads every name, value, attribute and namespace of the tree, without
    // recursion. False when a text node's value prints to nothing the
    // parser keeps (empty, or white space alone under ignoreWhite, as
    // references such as "&#0;" or "&#32;" make it): such a tree does not
    // print the same after a second parse.
    bool readEverything(XMLDoc* doc, bool ignoreWhite) {
        bool reprintable = true;
        // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack. The
        // last child is visited first, which does not matter to these checks.
        std::vector<XMLNode*> pending{doc};
        while (!pending.empty()) {
            XMLNode* node = pending.back();
            pending.pop_back();
            // Texts that come from references or CDATA may be white space
            // alone; the tokenizer drops only white-space runs of the source.
            const uint16_t* source = node->text.value() ? node->text->chars() : nullptr;
            // The unit before a CDATA text is the last "[" of "<![CDATA[", which marks it as not
            // literal. The test for textStart 0 comes first so that nothing before the buffer is
            // read.
            const bool literal = node->textKind == XMLNode::kTextIsValue && node->textLength > 0 && source &&
                                 (node->textStart == 0 || source[node->textStart - 1] != '[');
            StringRep16* out = nullptr;
            if (node->getName(&out) && out) {
                EXPECT_EQ(units(out).find(u'\0'), std::u16string::npos);
            }
            // Cleared so that the name read above cannot be mistaken for this node's value.
            out = nullptr;
            if (node->getValue(&out) && out) {
                const std::u16string value = units(out);
                EXPECT_EQ(value.find(u'\0'), std::u16string::npos) << "a decoded text holds a zero unit";
                if (ignoreWhite && literal && node->nodeType == XMLNode::kText) {
                    EXPECT_FALSE(onlyWhiteSpace(value)) << "a white-space text survived ignoreWhite";
                }
                if (value.empty() || (ignoreWhite && onlyWhiteSpace(value))) {
                    reprintable = false;
                }
            }
            // The results of these lookups are dropped; the calls only have to get through
            // whatever names and namespaces the document produced.
            node->getLocalName(&out);
            node->getPrefix(&out);
            node->getNamespaceURI(&out);
            node->lookupPrefix(player->emptyStringRep16());
            if (ScriptObject* attrs = node->attributes) {
                VariableIterator it(attrs, false);
                while (ScriptVariable* record = it.next()) {
                    node->getAttribute(record->getName(), &out);
                }
            }
            for (uint32_t i = 0; i < node->childCount; ++i) {
                pending.push_back(node->childAt(i));
            }
        }
        return reprintable;
    }
    // The white-space setting goes in before the parse it is meant to govern. Mutation can leave
    // no text at all, and the player's shared empty string stands in for it.
    XMLDoc* parseUnits(const std::u16string& text, bool ignoreWhite) {
        auto* doc = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) XMLDoc(nullptr, player.get(), nullptr);
        doc->setIgnoreWhite(ignoreWhite);
        doc->parseXML(text.empty() ? player->emptyStringRep16() : s16(text));
        return doc;
    }
    std::u16string printUnits(XMLDoc* doc) {
        StringBuffer16 buffer(128);
        doc->print(buffer);
        // The length comes from count() and not from a terminator, so a zero unit in the output
        // would stay visible to the comparison.
        return std::u16string(reinterpret_cast<const char16_t*>(buffer.items()), static_cast<size_t>(buffer.count()));
    }
};

TEST_F(XMLFuzzTest, GeneratedAndMutatedDocumentsAtEveryVersion) {
    DocumentGenerator generator(0x5EED95);
    const int runs = iterations();
    int parsed = 0;
    for (int run = 0; run < runs; ++run) {
        // Gives versions 5 to 10; the length drawn below is 40 to 439 units before the closing
        // tags.
        const int version = 5 + static_cast<int>(generator.pick(6));
        const bool ignoreWhite = generator.pick(2) != 0;
        setVersion(version);
        player->codePage = generator.pick(3) == 0;
        std::u16string text = generator.document(40 + generator.pick(400));
        const bool mutated = generator.pick(2) != 0;
        if (mutated) {
            generator.mutate(text);
        }
        SCOPED_TRACE(testing::Message() << "run " << run << " SWF " << version << " ignoreWhite " << ignoreWhite);
        XMLDoc* first = parseUnits(text, ignoreWhite);
        const int status = first->getStatus();
        // Accepts 0, -2 to -6 and -8 to -10; -1, -7 and anything else fail the run.
        EXPECT_TRUE(status == 0 || (status >= -10 && status <= -2 && status != -7)) << status;
        // A failed parse still leaves a document that must be readable and printable. False is
        // passed because the white-space check applies only to complete parses.
        if (status != 0) {
            readEverything(first, false);
            printUnits(first);
            continue;
        }
        ++parsed;
        const bool reprintable = readEverything(first, ignoreWhite);
        expectInvariants(first, version);
        const std::u16string printed = printUnits(first);
        XMLDoc* second = parseUnits(printed, ignoreWhite);
        readEverything(second, false);
        // The printed form must be stable under a second parse only from version 7 on. Below that,
        // or with a text that would vanish, the second tree is just read.
        if (version >= 7 && reprintable) {
            EXPECT_EQ(second->getStatus(), 0);
            EXPECT_EQ(printUnits(second), printed);
        }
    }
    // With the default 400 runs, more than 100 must parse, so the checks on complete trees cannot
    // be skipped unnoticed.
    EXPECT_GT(parsed, runs / 4) << "the generator makes mostly well-formed documents";
}

TEST_F(XMLFuzzTest, AFourMegabyteGeneratedDocumentParsesReadsAndPrintsInTime) {

    setVersion(10);
    DocumentGenerator generator(0xB16);
    const std::u16string text = generator.document(4u << 20);
    // The clock starts after generation, so only parsing, reading and printing count towards the
    // limit.
    const double start = testsupport::threadCpuSeconds();
    XMLDoc* doc = hold(parseUnits(text, true));
    EXPECT_EQ(doc->getStatus(), 0);
    readEverything(doc, true);
    const std::u16string printed = printUnits(doc);
    // The text is at least 4,194,304 units long, so the output must exceed 1,048,576; a print that
    // stops early fails here.
    EXPECT_GT(printed.size(), text.size() / 4);
    // About 1.5 s of processor time here (6 s of wall time on a loaded
    // machine, under the sanitizers too); the bound is generous.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 60.0 * testsupport::kSanitizerSlowdown);
}
