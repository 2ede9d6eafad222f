// Random element trees laid out at random widths: 10,000 elements under
// groups nested hundreds deep, texts with surrogate pairs (some cut in
// half), tabs, right-to-left runs and zero font sizes, event mirrors here
// and there, and an occasional element without a format. Every block is laid out (or refused through the
// player's error report) within a time bound; lines cover the content in
// order, and the block's XML dump parses (libxml2) with one line element a
// line. A megabyte paragraph is laid out within a bound too. A fixed seed;
// ZINTH_TEXT_BLOCK_FUZZ_ITERATIONS runs more blocks.
#include "tests/api/text/DumpXml.h"
#include "tests/api/text/TextBlockFixture.h"

#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <cstdlib>
#include <random>

namespace tolvane {

namespace {

constexpr int32_t kEventDispatcherId = 259;

int fuzzIterations()
{
    if (const char* text = std::getenv("ZINTH_TEXT_BLOCK_FUZZ_ITERATIONS"))
        return std::max(1, std::atoi(text));
    return 3;
}

std::u16string randomText(std::mt19937& random, bool cutPairs)
{
    static const char16_t* const pieces[] = {u"word", u" ", u"\t", u"\u05E9\u05DC", u"\u0645\u0631", u"\U0001F600",
                                             u"\u00AD", u"fi", u"\u4E2D\u6587", u"e\u0301", u".", u"\n"};
    std::u16string out;
    const int count = static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i)
        out += pieces[random() % std::size(pieces)];
    // A surrogate pair cut in half now and then.
    if (cutPairs && random() % 500 == 0)
        out += u'\xD83D';
    return out;
}

}  // namespace

class TextBlockFuzz : public TextBlockFixture {
protected:
    // Everything the tree is made of, held for the collector.
    ArrayObject* held = nullptr;

    void hold(Atom value)
    {
        held->setUintProperty(held->getLength(), value);
    }
    Atom madeNow(int32_t id, std::vector<Atom> args)
    {
        ClassClosure* cls = toplevel->resolveClassById(id);
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        const Atom made = cls->construct(static_cast<int32_t>(args.size()), argv.data());
        hold(made);
        return made;
    }
    // A tree of about count elements: leaves in groups, each group holding
    // the next one down, depth groups deep.
    // Some trees cut surrogate pairs, some have an element without a format:
    // their blocks make no line and report the error.
    enum class Flaw { kNone, kCutPair, kNoFormat };
    Atom randomTree(std::mt19937& random, int count, int depth, Flaw flaw, int32_t* rawLength)
    {
        std::vector<Atom> formats;
        for (const double size : {0.0, 12.0, 7.5, 30.0}) {
            const Atom description = madeNow(kFontDescriptionId, {str("DejaVu Sans")});
            formats.push_back(madeNow(kElementFormatId, {description, num(size)}));
        }
        const int perGroup = std::max(1, count / depth);
        // Event mirrors on some groups and leaves (drawn from a generator of
        // their own, so the trees are the same with or without them): lines
        // then collect mirror regions through the whole depth.
        std::mt19937 mirrors(static_cast<uint32_t>(depth));
        auto* mirror = dynamic_cast<EventDispatcherObject*>(atomToObject(madeNow(kEventDispatcherId, {})));
        const auto maybeMirror = [&](Atom element, uint32_t oneIn) {
            if (mirrors() % oneIn == 0)
                dynamic_cast<ContentElementObject*>(atomToObject(element))->set_eventMirror(mirror);
        };
        Atom inner = kNullObjectAtom;
        *rawLength = 0;
        for (int level = 0; level < depth; ++level) {
            ObjectVectorObject* list =
                VectorClass::of(toplevel)->newVector(toplevel->resolveClassById(kContentElementId), 0);
            hold(list->toAtom());
            uint32_t at = 0;
            if (isNonNullObject(inner))
                list->setElement(at++, inner);
            for (int i = 0; i < perGroup; ++i) {
                const bool noFormat = flaw == Flaw::kNoFormat && level == depth / 2 && i == 0;
                const Atom elementFormat = noFormat ? kNullObjectAtom : formats[random() % formats.size()];
                Atom leaf;
                if (noFormat) {
                    leaf = madeNow(kTextElementId, {str("no format"), elementFormat});
                    *rawLength += 9;
                } else if (random() % 20 == 0) {
                    leaf = madeNow(kGraphicElementId,
                                   {kNullObjectAtom, num(random() % 40), num(random() % 40), elementFormat});
                    *rawLength += 1;
                } else {
                    const std::u16string text = randomText(random, flaw == Flaw::kCutPair);
                    leaf = madeNow(kTextElementId, {str16(text), elementFormat});
                    *rawLength += static_cast<int32_t>(text.size());
                }
                maybeMirror(leaf, 30);
                list->setElement(at++, leaf);
            }
            inner = madeNow(kGroupElementId, {list->toAtom(), formats[1]});
            maybeMirror(inner, 50);
        }
        return inner;
    }
};

TEST_F(TextBlockFuzz, RandomTreesLayOutWithinABound)
{
    std::mt19937 random(157);
    const int iterations = fuzzIterations();
    for (int iteration = 0; iteration < iterations; ++iteration) {
        SCOPED_TRACE(iteration);
        const Thrown thrown = run(
            [&] {
                held = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
                keep(held);
                int32_t rawLength = 0;
                const Flaw flaw = static_cast<Flaw>(iteration % 3);
                const Atom content =
                    randomTree(random, 10000, 50 + static_cast<int>(random() % 400), flaw, &rawLength);
                const Atom b = madeNow(kTextBlockId, {content});
                const double start = testsupport::threadCpuSeconds();
                Atom previous = kNullObjectAtom;
                int32_t covered = 0;
                size_t lineCount = 0;
                for (int lines = 0; lines < 200000; ++lines) {
                    const double width = static_cast<double>(random() % 400);
                    const bool narrow = random() % 4 == 0;
                    if (width == 0 && !narrow)
                        continue;  // answered null before the block is asked
                    const Atom line =
                        toplevel->callMethodWithSignature(atomToObject(b), "createTextLine", "annb", previous, width, 0.0,
                                                                          static_cast<int32_t>(narrow));
                    if (!isNonNullObject(line))
                        break;
                    hold(line);
                    TextLineObject* made = lineOf(line);
                    ASSERT_NE(made, nullptr);
                    EXPECT_EQ(made->get_textBlockBeginIndex(), covered);
                    covered += made->get_rawTextLength();
                    for (int32_t atom = 0; atom < made->get_atomCount(); atom += 7)
                        made->getAtomBounds(atom);
                    previous = line;
                    ++lineCount;
                }
                const dump_xml::Parsed dumped =
                    dump_xml::parse(textOf(toplevel->callMethodWithSignature(atomToObject(b), "dump", "")), "line");
                EXPECT_TRUE(dumped.ok);
                EXPECT_EQ(dumped.elements.size(), lineCount);
                const std::string result = textOf(toplevel->getPublicProperty(atomToObject(b), "textLineCreationResult"));
                if (flaw == Flaw::kNone) {
                    // Laid out to the end, or stopped by a width too narrow.
                    EXPECT_TRUE(result == "complete" || result == "insufficientWidth") << result;
                    if (result == "complete") {
                        EXPECT_EQ(covered, rawLength);
                    }
                    EXPECT_GT(covered, 0);
                } else {
                    EXPECT_EQ(covered, 0) << "an error in the content makes no line";
                }
                EXPECT_LE(covered, rawLength);
                EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
            },
            movieContext);
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
    }
}

TEST_F(TextBlockFuzz, AMegabyteParagraphLaysOutWithinABound)
{
    std::u16string text;
    const std::u16string sentence = u"The quick brown fox jumps over the lazy dog. ";
    while (text.size() < (1u << 20))
        text += sentence;
    const Atom b = block(textElement(text, format()));
    const double start = testsupport::threadCpuSeconds();
    const Atom first = createLine(b, kNullObjectAtom, 300);
    ASSERT_TRUE(isNonNullObject(first));
    Atom previous = first;
    int32_t covered = lineOf(first)->get_rawTextLength();
    for (int i = 0; i < 200; ++i) {
        const Atom line = createLine(b, previous, 300);
        ASSERT_TRUE(isNonNullObject(line));
        covered += lineOf(line)->get_rawTextLength();
        previous = line;
    }
    EXPECT_EQ(lineOf(previous)->get_textBlockBeginIndex() + lineOf(previous)->get_rawTextLength(), covered);
    // The dump of the 201 lines: work on their own glyphs only.
    const dump_xml::Parsed dumped = dump_xml::parse(textOf(call(b, "dump")), "line");
    EXPECT_TRUE(dumped.ok);
    EXPECT_EQ(dumped.elements.size(), 201u);
    // Building and composing the paragraph is linear in its length; each line
    // is work on its own characters only.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace tolvane
