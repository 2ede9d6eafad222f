// A script's text as hostile input: htmlText of generated and mutated HTML
// (unclosed and stray tags, attributes without quotes, entities cut at the
// end, images with huge sizes, text beyond ASCII) given to fields of SWF 6,
// 8 and 10 movies, with and without a style sheet, then hovered; megabyte
// and deeply nested texts inside a time bound; and CSS text through the
// compiled parseCSS (generated, mutated, a megabyte). The importer and the
// CSS reader keep no machine stack per level of nesting, so depth costs
// only time and memory.
//
// A fixed seed; ZINTH_TEXT_HTML_FUZZ_ITERATIONS runs longer.
#include "tests/api/text/StyleSheetFixture.h"

#include "tests/support/timing/ThreadCpuTime.h"
#include "text/classic/RichEditPlayerHooks.h"
#include "text/classic/StyleSheetImpl.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tolvane {

namespace {

constexpr size_t kMegabyte = size_t{1} << 20;
constexpr int kDeepNesting = 100000;

// The pieces generated HTML is made of: every tag of the importer with and
// without attributes (quoted, unquoted, out of range), unknown tags,
// entities whole and cut, markup cut short and text of one to four bytes a
// character.
const char* const kHtmlPieces[] = {
    "<p>", "</p>", "<p align=center>", "<P class='x'>", "<b>", "</b>", "<i>", "</i>", "<u>", "</u>",
    "<font face=\"Arial\" size=\"+2\" color=\"#FF00FF\">", "<font size=-1 letterspacing=2.5 kerning=true>",
    "<font size=\"-1e30\" color=#12>", "</font>", "<a href=\"http://x/\" target=\"_blank\">", "<a href=u>", "</a>",
    "<li>", "</li>", "<br>", "<sbr>", "<tab>", "<br/>", "<textformat leftmargin=\"99999999999\" indent=-2 tabstops=\"1,,3\">",
    "</textformat>", "<span class=\"x\">", "</span>", "<img src=\"a.png\" width=\"4294967296\" height=\"-5\" align=right>",
    "<img src=sym id=i1 hspace=99999999999>", "<h1>", "</h1>", "<q>", "</q>", "&amp;", "&lt;", "&#65;", "&#x42;",
    "&nbsp;", "&bogus;", "&am", "&#", "words ", "  ", "\n", "\r", "\xC3\xA9t\xC3\xA9 ", "\xF0\x9F\x98\x80", "<", ">",
    "\"", "'", "=", "<!-- c -->", "<![CDATA[x]]>", "<?pi?>", "</", "<p", "<font size=\"", "\xE2\x80",
};

// Pieces the tokenizer reads through to the end of a text (every attribute
// quoted, no markup cut short), so that a megabyte of them is imported
// whole rather than ending at the first malformed tag.
const char* const kWellFormedPieces[] = {
    "<p>", "</p>", "<p align=\"center\">", "<b>", "</b>", "<i>", "</i>", "<u>", "</u>",
    "<font face=\"Arial\" size=\"+2\" color=\"#FF00FF\">", "<font size=\"-1e30\" letterspacing=\"2.5\">", "</font>",
    "<a href=\"http://x/\" target=\"_blank\">", "</a>", "<li>", "</li>", "<br>", "<sbr>", "<tab>",
    "<textformat leftmargin=\"99999999999\" tabstops=\"1,,3\">", "</textformat>", "<span class=\"x\">", "</span>",
    "<img src=\"a.png\" width=\"4294967296\" height=\"-5\">", "<h1>", "</h1>", "<q>", "</q>", "&amp;", "&#65;",
    "&bogus;", "words ", "  ", "\n", "\xC3\xA9t\xC3\xA9 ", "\xF0\x9F\x98\x80",
};

const char* const kCssPieces[] = {"/*", "*/", "\"", "'", "{", "}", ",", ":", ";", " ", "\n", "\t", "-", "a", "P",
                                  "font-size", "color", "#abc", "x-y-", "p", ".C", "/* note */", "text-align",
                                  "center", "12px", "kerning", "display:none", "\xC3\xA9"};

std::string repeated(const std::string& chunk, size_t bytes)
{
    std::string out;
    out.reserve(bytes + chunk.size());
    while (out.size() < bytes)
        out += chunk;
    return out;
}

std::string nested(const std::string& open, int depth, const std::string& inner, const std::string& close)
{
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += open;
    out += inner;
    for (int i = 0; i < depth && !close.empty(); ++i)
        out += close;
    return out;
}

int fuzzIterations()
{
    const char* text = std::getenv("ZINTH_TEXT_HTML_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 120;
}

}  // namespace

class HtmlTextFuzz : public StyleSheetFixture {
protected:
    struct VersionedField {
        int version;
        TextFieldObject* field;
    };

    void SetUp() override
    {
        StyleSheetFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const int version : {6, 8}) {
            swftest::SwfMovieBuilder b;
            b.version(static_cast<uint8_t>(version)).frameRate(24 << 8);
            b.add(swftest::fileAttributes());
            swftest::DefineEditText text;
            text.id = 1;
            text.bounds = {0, kFieldWidthPixels * 20, 0, kFieldHeightPixels * 20, {}};
            text.multiline = true;
            text.wordWrap = true;
            b.add(swftest::defineEditText(text));
            swftest::PlaceObject2 place;
            place.depth = 1;
            place.characterId = 1;
            b.add(swftest::placeObject2(place));
            b.add(swftest::showFrame());
            b.add(swftest::end());
            SObject* node = playFirstFrame(b, true);
            ASSERT_NE(node, nullptr);
            auto* field = dynamic_cast<TextFieldObject*>(constructParked(kTextFieldClassId, node));
            ASSERT_NE(field, nullptr);
            ASSERT_EQ(engineOf(field)->swfVersion(), version);
            fields.push_back({version, field});
        }
        ASSERT_EQ(engineOf(placed)->swfVersion(), 10);
        fields.push_back({10, placed});
        sheet = newSheet();
        ASSERT_NE(sheet, nullptr);
        parseCSS(sheet,
                 "p { font-size: 14; } .x { color: #FF0000; } h1 { display: none; } q { display: block; }\n"
                 "span { font-weight: bold; } li { margin-left: 10; } a:hover { text-decoration: underline; }\n"
                 "a:active { color: #0000FF; } body { font-family: \"Times New Roman\", serif; }");
    }

    // Imports the text into the field (with the sheet or none) and checks
    // what must hold after any import: nothing raised, the selection and the
    // scroll inside the text, a link hover at a few points that restores
    // the cells it saved.
    // The thread time of the import alone goes to seconds when given: the
    // field is emptied before the sheet is attached, so neither the removal
    // of the earlier text nor the sheet's import of it is counted.
    void importChecked(const VersionedField& target, const std::string& html, bool styled,
                       double* seconds = nullptr)
    {
        TextFieldObject* field = target.field;
        RichEdit* engine = engineOf(field);
        if (seconds) {
            const Thrown emptied = run([&] {
                field->set_styleSheet(nullptr);
                field->set_htmlText(str(""));
            });
            ASSERT_FALSE(emptied.raised) << emptied.message;
        }
        const Thrown attached = run([&] { field->set_styleSheet(styled ? sheet : nullptr); });
        ASSERT_FALSE(attached.raised) << attached.message;
        String* text = str(html.c_str());
        const double start = testsupport::threadCpuSeconds();
        const Thrown thrown = run([&] { field->set_htmlText(text); });
        if (seconds)
            *seconds = testsupport::threadCpuSeconds() - start;
        ASSERT_FALSE(thrown.raised) << thrown.message << " at SWF " << target.version << ": " << html;
        ASSERT_GE(engine->selStart, 0);
        ASSERT_LE(engine->selEnd, engine->textLength);
        ASSERT_LE(engine->selStart, engine->selEnd);
        ASSERT_GE(engine->scrollV, 0);
        // Each character comes from the text (an image is one space for
        // its whole tag; a paragraph break from a closing tag).
        ASSERT_LE(static_cast<size_t>(engine->textLength), html.size() + 1);
        if (!styled)
            return;
        const SRECT box = engine->layoutBox;
        for (const int step : {1, 2, 3}) {
            engine->updateLinkHighlight(box.xmin + (box.xmax - box.xmin) * step / 4, box.ymin + 2);
            ASSERT_LE(engine->anchorStyle.end, engine->textLength);
        }
        engine->updateLinkHighlight(box.xmax + 100, box.ymax + 100);
        ASSERT_EQ(engine->anchorStyle.state, kAnchorNone);
    }

    std::vector<VersionedField> fields;
    StyleSheetObject* sheet = nullptr;
};

TEST_F(HtmlTextFuzz, GeneratedAndMutatedHtmlAtEachVersion)
{
    std::mt19937 random(152);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const int iterations = fuzzIterations();
    for (int i = 0; i < iterations; ++i) {
        std::string html;
        for (size_t n = 1 + pick(40); n > 0; --n)
            html += kHtmlPieces[pick(std::size(kHtmlPieces))];
        // Mutations: a byte changed, a span dropped, then a cut anywhere.
        for (size_t m = pick(4); m > 0 && !html.empty(); --m) {
            const size_t at = pick(html.size());
            if (pick(2))
                html[at] = static_cast<char>(random());
            else
                html.erase(at, pick(8));
        }
        html.resize(pick(html.size() + 1));
        for (const VersionedField& target : fields) {
            for (const bool styled : {false, true}) {
                ASSERT_NO_FATAL_FAILURE(importChecked(target, html, styled)) << i;
            }
        }
    }
}

// Attribute numbers past the 32-bit range saturate before they are turned
// into twips, and a size past the integer form stops at its first
// non-digit.
TEST_F(HtmlTextFuzz, OutOfRangeAttributeNumbersSaturate)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    for (const VersionedField& target : fields) {
        SCOPED_TRACE(target.version);
        RichEdit* engine = engineOf(target.field);
        importChecked(target, "<textformat leftmargin=\"99999999999\">a</textformat>", false);
        EChar cell{};
        ASSERT_TRUE(engine->charAt(0, &cell));
        EXPECT_EQ(engine->paraFormats[cell.paraFormat].leftMargin, kMax);
        importChecked(target, "<font size=\"12\">a<font size=\"-1e30\">b</font></font>", false);
        ASSERT_TRUE(engine->charAt(1, &cell));
        // -1 read from "-1e30": one point less than the enclosing 12.
        EXPECT_EQ(engine->charFormats[cell.charFormat].size, -(12 - 1) * 20);
        // The saturated margin, an indent and the bullet's indent together
        // put the line's first character at the field's right edge, not
        // (their sum wrapping round) at its left.
        importChecked(target,
                      "<textformat leftmargin=\"99999999999\" indent=\"99999999999\"><li>a</li></textformat>", false);
        EXPECT_GE(engine->charPosition(0, 0, nullptr, true, nullptr), engine->layoutBox.xmax);
        importChecked(target, "<img src=\"a.png\" width=\"4294967296\" height=\"99999999999\">", false);
        if (target.version >= 7) {
            ASSERT_NE(engine->imageTags, nullptr);
            EXPECT_EQ(engine->imageTags->width, kMax);
            EXPECT_EQ(engine->imageTags->height, kMax);
        } else {
            EXPECT_EQ(engine->imageTags, nullptr) << "no images before SWF 7";
        }
    }
}

// A script's strings reach the engine as UTF-8, whatever width the VM
// keeps them in: accented letters, other scripts and characters beyond
// the 16-bit range survive text and htmlText.
TEST_F(HtmlTextFuzz, TextBeyondAsciiReachesTheField)
{
    const char* const texts[] = {"\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "a\xF0\x9F\x98\x80z", "\xC2\xA0"};
    for (const VersionedField& target : fields) {
        for (const char* text : texts) {
            ASSERT_FALSE(run([&] { target.field->set_text(str(text)); }).raised);
            EXPECT_EQ(utf8(target.field->get_text()), text) << target.version;
            ASSERT_FALSE(run([&] { target.field->set_htmlText(str((std::string("<b>") + text + "</b>").c_str())); })
                             .raised);
            EXPECT_EQ(utf8(target.field->get_text()), text) << target.version;
        }
    }
}

// Each text is also imported at a sixteenth of its size, just before, in
// the same field: an import inside its bound on this machine passes, and so
// does one that takes no more than a linear share of its sixteenth's time
// (sixteen times, four times over). A machine that runs every test several
// times slower (CI's sanitizer pass beside other programs, its processes
// short of memory) slows both imports alike; a path that grows with the
// square of the size takes 256 times its sixteenth and fails both.
TEST_F(HtmlTextFuzz, MegabyteAndDeepTextsImportInsideTheirTimeBound)
{
    const auto generatedHtml = [](size_t bytes, size_t* wordPieces) {
        std::string generated;
        std::mt19937 random(52);
        while (generated.size() < bytes) {
            const char* piece = kWellFormedPieces[random() % std::size(kWellFormedPieces)];
            *wordPieces += std::string(piece) == "words ";
            generated += piece;
        }
        return generated;
    };
    const std::string unclosedChunk = "<b><i><u><li><span class=\"x\"><a href=\"u\">text ";
    const std::string entityChunk = "&amp;&lt;&#65;";
    // A case's text at 1/divisor of its full size, and the characters it
    // must at least give: its words, entities and letters (paragraph
    // breaks and condensed blanks come on top or off).
    struct Sized {
        std::string html;
        size_t atLeast;
    };
    const struct {
        const char* name;
        std::function<Sized(size_t divisor)> make;
    } cases[] = {
        {"a megabyte of generated html",
         [&](size_t divisor) {
             size_t wordPieces = 0;
             std::string html = generatedHtml(kMegabyte / divisor, &wordPieces);
             return Sized{std::move(html), wordPieces * 5};
         }},
        {"100,000 nested fonts, unclosed",
         [](size_t divisor) {
             return Sized{nested("<font size=\"+1\" color=\"#FF0000\">", kDeepNesting / int(divisor), "y", ""), 1};
         }},
        {"100,000 nested fonts, closed",
         [](size_t divisor) {
             return Sized{nested("<font face=\"Arial\">", kDeepNesting / int(divisor), "y", "</font>"), 1};
         }},
        {"100,000 nested styled paragraphs and spans",
         [](size_t divisor) {
             return Sized{nested("<p class=\"x\"><span class=\"x\">", kDeepNesting / 2 / int(divisor), "z",
                                 "</span></p>"),
                          1};
         }},
        {"a megabyte of unclosed tags",
         [&](size_t divisor) {
             std::string html = repeated(unclosedChunk, kMegabyte / divisor);
             const size_t atLeast = html.size() / unclosedChunk.size() * 4;
             return Sized{std::move(html), atLeast};
         }},
        // The tokenizer stops at the first value without quotes: what came
        // before stays.
        {"a megabyte of unquoted attributes",
         [](size_t divisor) {
             return Sized{"<b>kept</b>" +
                              repeated("<font size=2 color=#FF0000 face=Arial>x</font>", kMegabyte / divisor),
                          4};
         }},
        {"a megabyte of entities cut at the end",
         [&](size_t divisor) {
             std::string html = repeated(entityChunk, kMegabyte / divisor) + "&am";
             const size_t atLeast = html.size() / entityChunk.size() * 3;
             return Sized{std::move(html), atLeast};
         }},
        {"images with huge sizes",
         [](size_t divisor) {
             return Sized{repeated("<img src=\"a.png\" width=\"4294967296\" height=\"99999999999\">", 6000 / divisor),
                          0};
         }},
        // Each image is laid out beside its own line: the images above a
        // line are not walked again for every line.
        {"a megabyte of images, a line each",
         [](size_t divisor) {
             return Sized{repeated("<img src=\"a.png\" width=\"20\" height=\"30\">x<br>", kMegabyte / divisor), 0};
         }},
    };
    // Each import measured at most 0.6 s under the default preset on this
    // machine, loaded (the megabytes of generated html and of unclosed
    // tags); the bound is ten times that, times the sanitizers' slowdown.
    const double kBoundSeconds = 6.0 * testsupport::kSanitizerSlowdown;
    constexpr size_t kSixteenth = 16;
    constexpr double kLinearShare = double(kSixteenth) * 4.0;
    for (const auto& c : cases) {
        const Sized full = c.make(1);
        const Sized sixteenth = c.make(kSixteenth);
        for (const VersionedField& target : fields) {
            for (const bool styled : {false, true}) {
                double smallUsed = 0;
                double used = 0;
                ASSERT_NO_FATAL_FAILURE(importChecked(target, sixteenth.html, styled, &smallUsed)) << c.name;
                ASSERT_NO_FATAL_FAILURE(importChecked(target, full.html, styled, &used)) << c.name;
                EXPECT_TRUE(used < kBoundSeconds || used < kLinearShare * smallUsed)
                    << c.name << " at SWF " << target.version << (styled ? ", styled" : "") << ": " << used
                    << " s, its sixteenth " << smallUsed << " s, the bound " << kBoundSeconds << " s";
                EXPECT_GE(static_cast<size_t>(engineOf(target.field)->textLength), full.atLeast)
                    << c.name << " at SWF " << target.version << (styled ? ", styled" : "");
                std::printf("%s, SWF %d%s: %d characters, %.2f s (its sixteenth %.2f s)\n", c.name, target.version,
                            styled ? ", styled" : "", engineOf(target.field)->textLength, used, smallUsed);
            }
        }
    }
}

// parseCSS as a script calls it: whatever the text, the sheet keeps only
// names the text holds (lower-cased), each with a TextFormat, and a
// broken text changes nothing. An alignment the TextFormat does not know
// is its setter's ArgumentError, as the script would see it.
TEST_F(HtmlTextFuzz, GeneratedAndMutatedStyleSheets)
{
    std::mt19937 random(104);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const int iterations = fuzzIterations() * 3;
    StyleSheetObject* target = newSheet();
    ASSERT_FALSE(run([&] { placed->set_styleSheet(target); }).raised);
    ASSERT_FALSE(run([&] { placed->set_htmlText(str("<p class=\"c\">a <a href=\"u\">b</a></p>")); }).raised);
    for (int i = 0; i < iterations; ++i) {
        std::string css;
        for (size_t rules = 1 + pick(4); rules > 0; --rules) {
            for (size_t s = 1 + pick(20); s > 0; --s)
                css += (s > 1 ? ", " : "") + std::string(pick(2) ? "s" : "P") + std::to_string(pick(30));
            if (pick(8))
                css += " {";
            for (size_t d = pick(5); d > 0; --d)
                css += pick(2) ? " font-size: 12px;" : "\n\tcolor:#00ff00 ;";
            if (pick(8))
                css += "}\n";
        }
        for (size_t m = pick(4); m > 0; --m)
            css.insert(pick(css.size() + 1), kCssPieces[pick(std::size(kCssPieces))]);
        css.resize(pick(css.size() + 1));
        call(target, "clear", {});
        Thrown thrown;
        call(target, "parseCSS", {strAtom(css.c_str())}, &thrown);
        if (thrown.raised) {
            EXPECT_EQ(thrown.id, 2008) << css;
            continue;
        }
        std::string lower = css;
        for (char& c : lower)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        const Atom styleNames = property(target->toAtom(), "styleNames");
        const int32_t count = core->atomToInt32(property(styleNames, "length"));
        for (int32_t n = 0; n < count; ++n) {
            const std::string name = utf8(core->atomToString(property(styleNames, std::to_string(n).c_str())));
            ASSERT_NE(lower.find(name), std::string::npos) << name << " in " << css;
            const Atom format = formatOf(target, name.c_str());
            ASSERT_TRUE(isNonNullObject(format) && dynamic_cast<TextFormatObject*>(atomToObject(format))) << name;
        }
    }
}

TEST_F(HtmlTextFuzz, MegabyteStyleSheetsParseInsideTheirTimeBound)
{
    std::string oneRule = "big {";
    for (int i = 0; oneRule.size() < kMegabyte; ++i)
        oneRule += " p-" + std::to_string(i) + ": v" + std::to_string(i) + ";";
    oneRule += "}";
    std::string manyRules;
    size_t ruleCount = 0;
    for (; manyRules.size() < kMegabyte; ++ruleCount)
        manyRules += "R" + std::to_string(ruleCount) + ", .q" + std::to_string(ruleCount) +
                     " { color: #0000ff; font-size: 12 } /* c */\n";
    std::string commentsOnly = "/*" + repeated("x", kMegabyte);
    // Far more than 16 selectors before any "{": the rule is refused whole.
    std::string selectorsOnly = repeated("h1,", kMegabyte);
    // Each parse (the compiled parseCSS with a TextFormat made per style)
    // measured at most 0.5 s under the default preset; the bound is ten
    // times that, times the sanitizers' slowdown.
    const double kBoundSeconds = 5.0 * testsupport::kSanitizerSlowdown;
    const struct {
        const char* name;
        const std::string* css;
        size_t styles;
    } cases[] = {
        {"one rule of many declarations", &oneRule, 1},
        {"many rules", &manyRules, 2 * ruleCount},
        {"an unterminated comment", &commentsOnly, 0},
        {"selectors without a rule", &selectorsOnly, 0},
    };
    for (const auto& c : cases) {
        StyleSheetObject* target = newSheet();
        const double start = testsupport::threadCpuSeconds();
        parseCSS(target, c.css->c_str());
        const double used = testsupport::threadCpuSeconds() - start;
        EXPECT_LT(used, kBoundSeconds) << c.name;
        const size_t stored = names(target->get__styles()).size();
        EXPECT_EQ(stored, c.styles) << c.name;
        std::printf("%s: %zu styles, %.2f s\n", c.name, stored, used);
    }
    StyleSheetObject* target = newSheet();
    parseCSS(target, manyRules.c_str());
    EXPECT_EQ(format(formatOf(target, "r500")), "size=12 color=255 kerning=false");
    EXPECT_EQ(format(formatOf(target, ".q500")), "size=12 color=255 kerning=false");
}

}  // namespace tolvane
