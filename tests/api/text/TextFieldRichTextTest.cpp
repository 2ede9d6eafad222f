// The rich-text exchange of TextField: getXMLText's document, insertXMLText's
// ranges, runs and errors, the pasting rules of maxChars and the caret, the
// package-internal copy and paste the engine calls for the clipboard, and
// hostile documents (deep, large, broken, mutated) under a time bound.
#include "tests/api/text/TextFieldFixture.h"

#include "host/ui/Clipboard.h"
#include "player/core/CorePlayer.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/arrays/ArrayObject.h"

#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace tolvane {

namespace {

// The format names a document carries, in the order its elements list them.
const std::vector<std::string> kRichNames = {"font",        "size",      "color",   "bold",        "italic",
                                             "underline",   "url",       "target",  "align",       "leftMargin",
                                             "rightMargin", "indent",    "leading", "blockIndent", "kerning",
                                             "letterSpacing", "display"};

// Joins the elements as they are inside a version 1 root, without escaping or checking them, so
// callers can also pass foreign or faulty markup.
std::string richDocument(std::initializer_list<std::string> elements)
{
    std::string doc = "<zinthrichtext version=\"1\">";
    for (const std::string& e : elements)
        doc += e;
    return doc + "</zinthrichtext>";
}

// Counts matches that do not overlap by searching on from the end of each one. The part must not
// be empty, or the search would find it at the same place for ever.
int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

}  // namespace

// The helpers put script calls under run. Those that return nothing can use ASSERT, which leaves
// only the helper and not the test; those with a result use EXPECT and return a default when the
// call threw.
class TextFieldRichText : public TextFieldFixture {
protected:
    void setFieldText(TextFieldObject* field, const std::string& s)
    {
        const Thrown thrown = run([&] { field->set_text(str(s.c_str())); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
    }
    std::string fieldText(TextFieldObject* field) { return text(field->get_text()); }
    // Calls getXMLText by name through the virtual machine, as a script would, and not through a
    // C++ method. The end is exclusive: 0 to 2 covers two characters.
    std::string xmlText(TextFieldObject* field, int32_t begin, int32_t end)
    {
        std::string out;
        const Thrown thrown = run([&] {
            out = text(core->atomToString(toplevel->callMethodWithSignature(field, "getXMLText", "ii", begin, end)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return out;
    }
    // Hands back what was thrown and does not judge it, because some tests expect an error.
    Thrown insertXml(TextFieldObject* field, int32_t begin, int32_t end, const std::string& doc, bool pasting)
    {
        return run([&] {
            // The letters name the arguments in order: two integers, a string and a boolean, which
            // is widened to an integer for the call.
            toplevel->callMethodWithSignature(field, "insertXMLText", "iisb", begin, end, doc.c_str(),
                                              static_cast<int32_t>(pasting));
        });
    }
    // The engine's paste: the package-internal pasteRichText of the field.
    bool paste(TextFieldObject* field, const std::string& doc)
    {
        // Stays false if the call throws. The engine's paste is meant to turn document errors into
        // an answer, so an exception that gets out is a failure in itself.
        bool answer = false;
        const Thrown thrown = run([&] {
            // The document is passed as a C string, so a zero byte put in by a mutation ends it
            // there.
            answer = field->callPasteRichText(core->newStringFromUtf8CString(doc.c_str()));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return answer;
    }
    void boldRange(TextFieldObject* field, int32_t begin, int32_t end)
    {
        TextFormatObject* bold = newFormat();
        const Thrown thrown = run([&] {
            // Bold is the one property this helper sets on the new format before applying it to
            // the range.
            bold->set_bold(kTrueAtom);
            field->setTextFormat(bold, begin, end);
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
    }
    // Reads the range's format as a script would. Whatever does not read as "true" counts as not
    // bold, including the empty string left by a failed call.
    bool isBold(TextFieldObject* field, int32_t begin, int32_t end)
    {
        std::string value;
        run([&] {
            value = text(core->atomToString(toplevel->getPublicProperty(field->getTextFormat(begin, end), "bold")));
        });
        return value == "true";
    }
};

TEST_F(TextFieldRichText, TheDocumentOfOneRunListsItsSetFormatsInOrder)
{
    setFieldText(placed, "ab");
    // The largest int32 as the end means up to the end of the text, so callers need not know its
    // length.
    const std::string doc = xmlText(placed, 0, 2147483647);
    // Searching backwards from position 0 can match only there, so this tests the beginning of the
    // document.
    EXPECT_EQ(doc.rfind("<zinthrichtext version=\"1\">", 0), 0u) << doc;
    // Closing tags are not counted, because a slash follows their bracket.
    EXPECT_EQ(countOf(doc, "<textformat"), 1) << doc;
    EXPECT_NE(doc.find(">(ab)</textformat>"), std::string::npos) << doc;
    // The attributes follow the class's list; those set are all there.
    const std::string tag = doc.substr(doc.find("<textformat"), doc.find(">(ab)") - doc.find("<textformat"));
    const std::regex attribute(R"(([A-Za-z]+)=")");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(tag.begin(), tag.end(), attribute); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    ASSERT_FALSE(names.empty()) << tag;
    size_t last = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto at = std::find(kRichNames.begin(), kRichNames.end(), names[i]);
        ASSERT_NE(at, kRichNames.end()) << names[i];
        const auto index = static_cast<size_t>(at - kRichNames.begin());
        if (i > 0) {
            // Strictly greater refuses a repeated name as well as a wrong order, while gaps are
            // allowed: positions 1, 2, 5 pass and 1, 2, 2 fail. The first name has no predecessor
            // and may stand at 0.
            EXPECT_GT(index, last) << names[i];
        }
        last = index;
    }
    // These six must be present for the placed field; the other names may be missing.
    for (const char* set : {"size", "color", "bold", "italic", "underline", "align"})
        EXPECT_NE(std::find(names.begin(), names.end(), set), names.end()) << set;
    // Two runs give two elements; an empty range none.
    boldRange(placed, 0, 1);
    // Bold on the first character alone splits "ab" into two runs, one for each letter.
    EXPECT_EQ(countOf(xmlText(placed, 0, 2), "<textformat"), 2);
    EXPECT_EQ(countOf(xmlText(placed, 1, 1), "<textformat"), 0);
}

TEST_F(TextFieldRichText, TextAndFormatsGoThroughTheDocumentUnchanged)
{
    // Bold from 2 to 6 covers "lead", so the last run is " and trail  " with its outer spaces
    // kept. In the second row 1 to 4 covers "<b&", which must be escaped within its run. The third
    // row is bold throughout and stays one run.
    const struct {
        const char* text;
        int32_t boldBegin, boldEnd;
        const char* escaped;  // a piece the document must hold
    } cases[] = {
        {"  lead and trail  ", 2, 6, ">( and trail  )<"},
        {"a<b&c>d", 1, 4, "(&lt;b&amp;)"},
        {"plain", 0, 5, ">(plain)<"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setFieldText(placed, c.text);
        boldRange(placed, c.boldBegin, c.boldEnd);
        const std::string doc = xmlText(placed, 0, 2147483647);
        EXPECT_NE(doc.find(c.escaped), std::string::npos) << doc;
        // A new field for each row, so nothing from an earlier copy can make the comparison
        // succeed.
        TextFieldObject* copy = scriptField();
        ASSERT_NE(copy, nullptr);
        const Thrown thrown = insertXml(copy, 0, 0, doc, false);
        ASSERT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(fieldText(copy), c.text);
        // Writing the copy out again and comparing whole documents covers all the formats they
        // carry, not just the bold looked at below.
        EXPECT_EQ(xmlText(copy, 0, 2147483647), doc);
        EXPECT_TRUE(isBold(copy, c.boldBegin, c.boldEnd));
        // In the "plain" row the bold range ends with the text, so no character follows that could
        // be checked.
        if (c.boldEnd < static_cast<int32_t>(std::strlen(c.text))) {
            EXPECT_FALSE(isBold(copy, c.boldEnd, c.boldEnd + 1));
        }
    }
}

TEST_F(TextFieldRichText, InsertingReplacesTheOrderedRangeRunByRun)
{
    const std::string one = richDocument({"<textformat>(XY)</textformat>"});
    const std::string two =
        richDocument({"<textformat bold=\"true\">(A)</textformat>", "<textformat bold=\"false\">(B)</textformat>"});
    // The range 6 to 3 is put in order and acts as 3 to 6: "012", then "XY", then "6789". A
    // document without runs still deletes its range, so 2 to 5 loses "234". Unknown elements add
    // no text themselves, but runs nested in them are found.
    const struct {
        int32_t begin, end;
        std::string doc;
        const char* expected;
    } cases[] = {
        {6, 3, one, "012XY6789"},
        {3, 6, one, "012XY6789"},
        {2, 5, "<zinthrichtext version=\"1\"/>", "0156789"},
        {2, 5, richDocument({"<other>(no)</other>"}), "0156789"},
        {0, 0, two, "AB0123456789"},
        {10, 10, richDocument({"<g><h><textformat>(Q)</textformat></h></g>"}), "0123456789Q"},
        {4, 4, richDocument({"<textformat>()</textformat>"}), "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        setFieldText(placed, "0123456789");
        // Gives the selection a known place before the insertion, so the check after it can tell
        // that it was not moved.
        placed->setSelection(1, 1);
        const Thrown thrown = insertXml(placed, c.begin, c.end, c.doc, false);
        ASSERT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(fieldText(placed), c.expected);
        // Without pasting the selection keeps its numbers.
        EXPECT_EQ(placed->get_selectionBeginIndex(), 1);
    }
    // Each element keeps its own format.
    setFieldText(placed, "0123456789");
    // After this, "A" stands at 0 and "B" at 1, each with its own element's bold value.
    ASSERT_FALSE(insertXml(placed, 0, 0, two, false).raised);
    EXPECT_TRUE(isBold(placed, 0, 1));
    EXPECT_FALSE(isBold(placed, 1, 2));
}

TEST_F(TextFieldRichText, ErrorsOfTheDocumentComeAfterTheRunsBeforeThem)
{
    // The first three rows fail at the root: a wrong name, a wrong version, no element at all. The
    // fourth does not parse, so nothing goes in. The last two fail in their second run, when the
    // "A" of the first is already in the field and stays there.
    const struct {
        std::string doc;
        int32_t id;
        const char* className;
        const char* expected;  // the text after the failed call
    } cases[] = {
        {"<a/>", 2138, "Error", "0123456789"},
        {"<zinthrichtext version=\"2\"><textformat>(X)</textformat></zinthrichtext>", 2138, "Error", "0123456789"},
        {"plain words", 2138, "Error", "0123456789"},
        {"<zinthrichtext version=\"1\"><textformat>(x)</textformat", 1090, "TypeError", "0123456789"},
        {richDocument({"<textformat>(A)</textformat>", "<textformat>(<b>B</b>)</textformat>"}), 2138, "Error",
         "A0123456789"},
        {richDocument({"<textformat>(A)</textformat>", "<textformat nosuch=\"1\">(B)</textformat>"}), 1056,
         "ReferenceError", "A0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        setFieldText(placed, "0123456789");
        const Thrown thrown = insertXml(placed, 0, 0, c.doc, false);
        ASSERT_TRUE(thrown.raised);
        EXPECT_EQ(thrown.id, c.id) << thrown.message;
        // The class is checked beside the id, because scripts choose their catch clause by it.
        EXPECT_EQ(thrown.className, c.className);
        EXPECT_EQ(fieldText(placed), c.expected);
        // The engine's paste turns the same error into false.
        setFieldText(placed, "0123456789");
        // Pasting works at the selection, so the caret goes to 0 to match the range given to
        // insertXMLText above.
        placed->setSelection(0, 0);
        EXPECT_FALSE(paste(placed, c.doc));
        // False does not mean that nothing happened: the runs before the error are in the field
        // here as well.
        EXPECT_EQ(fieldText(placed), c.expected);
    }
    // A null document is not turned into false but raises 2007. The call is made directly because
    // the paste helper takes a string and expects no error.
    const Thrown nullDoc = run([&] { placed->callPasteRichText(nullptr); });
    EXPECT_EQ(nullDoc.id, 2007);
}

TEST_F(TextFieldRichText, PastingKeepsToMaxCharsAndMovesTheCaret)
{
    // The room is maxChars less the length plus the selected characters. In the second row 10 - 10
    // + 3 gives 3, so "ABC" replaces "234". In the fourth 10 - 12 is below zero and counts as
    // none. A maxChars of 0 sets no limit.
    const struct {
        const char* before;
        int32_t maxChars;
        int32_t selBegin, selEnd;
        std::string doc;
        const char* expected;
        // The selection's beginning plus the number of characters that went in: 2 + 3 gives 5 in
        // the second row.
        int32_t caret;
    } cases[] = {
        // 8 of 10: two characters of the first element.
        {"01234567", 10, 8, 8, richDocument({"<textformat>(ABCDE)</textformat>"}), "01234567AB", 10},
        // The selection's characters make room.
        {"0123456789", 10, 2, 5, richDocument({"<textformat>(ABCDE)</textformat>"}), "01ABC56789", 5},
        // The second element takes what the first left.
        {"01234567", 10, 0, 0, richDocument({"<textformat>(A)</textformat>", "<textformat>(BCD)</textformat>"}),
         "AB01234567", 2},
        // A script wrote more than maxChars: no room, nothing goes in.
        {"0123456789xy", 10, 12, 12, richDocument({"<textformat>(A)</textformat>"}), "0123456789xy", 12},
        // Without maxChars everything goes in.
        {"01", 0, 1, 1, richDocument({"<textformat>(ABCDE)</textformat>"}), "0ABCDE1", 6},
    };
    // The field has the focus: its selection is the live one.
    player->mainDisplayList()->focusNode = placedNode;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // The text is written while the previous row's maxChars is still in force. The
        // twelve-character row relies on set_text not being cut by it.
        setFieldText(placed, c.before);
        placed->set_maxChars(c.maxChars);
        placed->setSelection(c.selBegin, c.selEnd);
        // A full field is not an error: the row in which nothing goes in answers true as well.
        EXPECT_TRUE(paste(placed, c.doc));
        EXPECT_EQ(fieldText(placed), c.expected);
        EXPECT_EQ(placed->get_selectionBeginIndex(), c.caret);
        EXPECT_EQ(placed->get_selectionEndIndex(), c.caret);
    }
    // insertXMLText without pasting applies no maxChars.
    setFieldText(placed, "01234567");
    placed->set_maxChars(10);
    // Five characters join the eight, so the length reaches 13 although maxChars is 10.
    ASSERT_FALSE(insertXml(placed, 8, 8, richDocument({"<textformat>(ABCDE)</textformat>"}), false).raised);
    EXPECT_EQ(fieldText(placed), "01234567ABCDE");
    player->mainDisplayList()->focusNode = nullptr;
}

TEST_F(TextFieldRichText, TheClipboardCarriesTheDocumentFromFieldToField)
{
    // The player is given a pointer to this local object, so it has to be taken away again at the
    // end, before the object goes out of scope.
    host::MemoryClipboard clipboard;
    player->setClipboard(&clipboard);
    setFieldText(placed, "abcd");
    boldRange(placed, 0, 2);
    placed->set_useRichTextClipboard(true);
    RichEdit* from = engineOf(placed);
    from->setSelection(0, 4, true, false, false, false);
    from->copyToClipboard();
    ASSERT_TRUE(clipboard.richText().has_value());
    // The clipboard's document must equal what a script gets from getXMLText for the same range;
    // the plain text is stored beside it for other readers.
    EXPECT_EQ(*clipboard.richText(), xmlText(placed, 0, 4));
    EXPECT_EQ(clipboard.text(), "abcd");
    // A field that takes rich text pastes the runs with their formats.
    setFieldText(embedded, "");
    embedded->set_useRichTextClipboard(true);
    // Listening begins after the field was emptied, so what is counted comes from the paste.
    countEvents(embedded, {"textInput"});
    RichEdit* to = engineOf(embedded);
    to->setSelection(0, 0, true, false, false, false);
    EXPECT_TRUE(to->pasteFromClipboard());
    EXPECT_EQ(fieldText(embedded), "abcd");
    EXPECT_TRUE(isBold(embedded, 0, 2));
    EXPECT_FALSE(isBold(embedded, 2, 4));
    // Two runs were inserted, yet the paste counts as one input.
    EXPECT_EQ(events["textInput"], 1);
    // Without the rich flag the plain text is copied.
    placed->set_useRichTextClipboard(false);
    // The second copy must replace the first completely. A document left over from the first copy
    // would be offered beside newer plain text.
    from->copyToClipboard();
    EXPECT_FALSE(clipboard.richText().has_value());
    player->setClipboard(nullptr);
}

// Generated and mutated documents: every paste answers (true or false),
// leaves no more than maxChars and finishes within ten times a valid
// megabyte's paste.
TEST_F(TextFieldRichText, HostileDocumentsAnswerClearlyWithinTheTimeOfAValidMegabyte)
{
    // The environment can ask for more or fewer mutations. Text that is not a number reads as 0
    // and is raised to 1, so at least one is made.
    int iterations = 24;
    if (const char* given = std::getenv("ZINTH_TEXT_RICH_XML_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(given));
    constexpr int32_t kRoom = 1000;
    constexpr size_t kMegabyte = 1 << 20;
    // Each paste starts from an empty field with the same room and caret, so the times can be
    // compared. The clock is the thread's processor time and covers the paste alone, not the
    // preparation before it.
    const auto timedPaste = [&](const std::string& doc, bool* answer) {
        setFieldText(placed, "");
        placed->set_maxChars(kRoom);
        placed->setSelection(0, 0);
        const double start = testsupport::threadCpuSeconds();
        *answer = paste(placed, doc);
        const double spent = testsupport::threadCpuSeconds() - start;
        // Checked for all documents, whatever the answer was.
        EXPECT_LE(placed->get_length(), kRoom);
        return spent;
    };
    // The valid megabyte: formatted runs until the document is 1 MB.
    std::string valid = "<zinthrichtext version=\"1\">";
    // Each run brings eight characters, so 125 runs fill the room of 1000. The document goes on
    // far beyond that, which makes the baseline include the cost of runs that no longer fit.
    while (valid.size() < kMegabyte)
        valid += "<textformat bold=\"true\" size=\"12\">(abcdefgh)</textformat>";
    valid += "</zinthrichtext>";
    bool answer = false;
    const double baseline = timedPaste(valid, &answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(placed->get_length(), kRoom);
    // The floor of a quarter second keeps a very quick baseline from giving a bound that mere
    // noise could break: 0.01 would give 0.1 and is raised to 0.25, while 0.1 gives 1.
    const double bound = std::max(10 * baseline, 0.25);

    std::vector<std::string> hostile;
    const std::string open = "<zinthrichtext version=\"1\">";
    const std::string close = "</zinthrichtext>";
    // The two deep documents differ in where the nesting lies: around a whole run in the first,
    // inside a run's text in the second. Only the first is valid.
    std::string deepAround = open;
    std::string deepInside = open + "<textformat>(";
    for (int i = 0; i < 10000; ++i) {
        deepAround += "<g>";
        deepInside += "<g>";
    }
    deepAround += "<textformat>(x)</textformat>";
    deepInside += "x";
    for (int i = 0; i < 10000; ++i) {
        deepAround += "</g>";
        deepInside += "</g>";
    }
    // The first three entries are used again by index after the loop, so their order must not
    // change and new documents belong behind them.
    hostile.push_back(deepAround + close);
    hostile.push_back(deepInside + ")</textformat>" + close);
    hostile.push_back(open + "<textformat>(" + std::string(kMegabyte, 'a') + ")</textformat>" + close);
    // Aims at the attributes: 131072 spaces before a name, then a value of a megabyte.
    hostile.push_back(open + "<textformat " + std::string(kMegabyte / 8, ' ') + "font=\"" + std::string(kMegabyte, 'f') +
                      "\">(x)</textformat>" + close);
    // An entity without its semicolon, one with digits that are not hexadecimal, an unknown name,
    // a code far beyond Unicode's last, and a bare ampersand. Either answer is accepted for them.
    for (const char* entity : {"&amp", "&#xZZ;", "&unknown;", "&#99999999999;", "&"})
        hostile.push_back(open + "<textformat>(" + entity + ")</textformat>" + close);
    // Known attributes with values that do not fit: a word for the colour, a size too large for a
    // double and an alignment that does not exist.
    hostile.push_back(open + "<textformat color=\"red\" size=\"-1e400\" align=\"nowhere\">(y)</textformat>" + close);
    hostile.push_back(open + "<textformat unknown=\"1\">(z)</textformat>" + close);
    // Mutations of a small valid document: flipped bytes, cuts, repeats.
    const std::string seed = richDocument({"<textformat bold=\"true\" font=\"_sans\">(one &lt; two)</textformat>",
                                           "<textformat italic=\"false\">( three )</textformat>"});
    // The seed is fixed, so the same documents come back on each run and a failing index can be
    // repeated. Asking for more iterations only adds documents after the first ones.
    std::mt19937 random(133);
    for (int i = 0; i < iterations; ++i) {
        std::string doc = seed;
        switch (i % 3) {
        case 0:
            // The new bytes are below 128, so the document remains valid UTF-8 while its markup is
            // damaged. A zero byte among them ends it early.
            for (int k = 0; k < 4; ++k)
                doc[random() % doc.size()] = static_cast<char>(random() % 128);
            break;
        case 1:
            // The new length is below the old one, so at least one character is cut, and the
            // result may be empty.
            doc.resize(random() % doc.size());
            break;
        default: {
            const size_t at = random() % doc.size();
            // Copies up to 40 characters and inserts them where they began, so that piece stands
            // twice in a row. Near the end the copy is shorter.
            doc.insert(at, std::string(doc, at, std::min<size_t>(40, doc.size() - at)));
            break;
        }
        }
        hostile.push_back(doc);
    }
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        // The answer is not looked at here. What counts is that nothing is thrown, the length
        // stays within the room and the time within the bound.
        const double spent = timedPaste(hostile[i], &answer);
        EXPECT_LE(spent, bound) << "baseline " << baseline;
    }
    // The deep documents: the run around the nesting is found; a run whose
    // text nests elements is refused.
    timedPaste(hostile[0], &answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(fieldText(placed), "x");
    timedPaste(hostile[1], &answer);
    EXPECT_FALSE(answer);
    // The refused run leaves no part of its text behind, as it is turned down before anything is
    // inserted.
    EXPECT_EQ(fieldText(placed), "");
    // A megabyte of one run is cut to the room.
    timedPaste(hostile[2], &answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(placed->get_length(), kRoom);
}

}  // namespace tolvane
