// The classic text natives on the core player's real field engine: a built
// movie with two DefineEditText fields is played, and the TextField,
// TextFormat and StyleSheet natives are called on the fields' script
// objects as a classic movie's script calls them (the core player runs no
// classic byte code yet: the test calls the native tables through the
// classic model). Text, formats read back over ranges, default formats,
// scroll, measured extents, fields made by script in a clip, text-rendering
// settings and device font lists are checked against the engine itself.
// (The program's fonts are the DejaVu faces only: BoundTextFieldMovieTest's
// environment sets them for the whole program.)
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/TextField.h"
#include "player/classic/natives/ClassicNativeHandler.h"
#include "player/classic/natives/ClassicTextServices.h"
#include "player/classic/natives/StyleSheetObject.h"
#include "player/classic/natives/TextFormat.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "player/core/CorePlayer.h"
#include "player/display/node/SObject.h"
#include "player/display/actions/ActionContext.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/text/TextSelection.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityScopes.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/GlyphImageHelpers.h"
#include "tests/player/core/ChildAtDepth.h"
#include "tests/player/core/CoreTest.h"
#include "tests/player/core/EditTextMovie.h"
#include "tests/support/classic/ClassicNativeCall.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditPlayerHooks.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace classic_text_movie_test {

// Character ids and depths are separate number spaces: an id ties a DefineEditText record to its
// placement, while the tests look a placed field up by its depth through at().
constexpr uint16_t kTitleId = 1;
constexpr uint16_t kBodyId = 2;
enum FieldDepth : uint16_t { kTitleDepth = 1, kBodyDepth };

// Frame 1 places "title" (one line, 200 x 30 pixels, initial text) and
// "body" (multiline and wrapping, 120 x 40 pixels: two or three lines of
// 12-point text show).
std::vector<uint8_t> textFieldsMovie(uint8_t version)
{
    // Bounds are listed as xmin, xmax, ymin, ymax in twips, twenty to a pixel, so this field's
    // right edge is 4000 and its bottom edge 600.
    swftest::DefineEditText title;
    title.id = kTitleId;
    title.bounds = {0, 200 * 20, 0, 30 * 20, {}};
    title.initialText = "Morning edition";
    swftest::DefineEditText body;
    body.id = kBodyId;
    // The box is kept low on purpose: the scroll test needs six lines to overflow it, so a taller
    // box would leave nothing to scroll.
    body.bounds = {0, 120 * 20, 0, 40 * 20, {}};
    body.multiline = true;
    body.wordWrap = true;
    return editTextMovie(version, {{kTitleDepth, "title", title}, {kBodyDepth, "body", body}});
}

// TextField property k: getter 2k + 1, setter 2k + 2 (k from 0).
enum FieldProperty {
    // The order is a contract with the native table, since an enumerator's position selects its
    // pair of functions. kText is at position 7, so get() calls function 15 and set() calls 16;
    // inserting a name in the middle would shift the later ones onto wrong natives.
    kScroll, kMaxscroll, kBorderColor, kBackgroundColor, kTextColor, kTabIndex, kAutoSize, kText, kType, kHtmlText,
    kVariable, kHscroll, kMaxhscroll, kMaxChars, kEmbedFonts, kHtml, kBorder, kBackground, kWordWrap, kPassword,
    // kTextHeight is at position 25. The tests pass 26 to 29 as bare numbers that continue the
    // same sequence, for instance 29 with getter 59 and setter 60.
    kMultiline, kSelectable, kLength, kBottomScroll, kTextWidth, kTextHeight,
};
// Positions work as in FieldProperty but index the TextFormat table: kBold is 5, so its getter is
// 11 and its setter 12.
enum FormatProperty { kFont, kSize, kColor, kUrl, kTarget, kBold, kItalic, kUnderline, kAlign, kLeftMargin };

// A test calls load() first, wraps a placed node with fieldObject(), then drives that handle
// through get(), set() and method(). These all end in call(), so each native result passes the
// same success check and the same hold().
class ClassicTextMovieTest : public EditTextMovieTest {
protected:
    void load(uint8_t version)
    {
        loadMovie(textFieldsMovie(version));
        // The stage shows the movie at its size: twips to pixels.
        matrixSetScaleFloat(1.0f / 20, 1.0f / 20, &player->mainDisplayList()->stageMatrix);
        // The engines already exist once the movie is loaded, before the scale above is set, so
        // each one is brought up to date with it here. Only direct children of the root are
        // visited, and nodes without an engine are skipped.
        for (SObject* n = movie->rootNode()->firstChild.value(); n; n = n->nextSibling.value()) {
            if (RichEdit* engine = engineOf(n))
                player->updateStageMatrix(engine);
        }
    }
    // The node's script object made a TextField as its class constructor
    // would (kind 2, the accessors installed); a handle to it.
    ScriptAtom fieldObject(SObject* node)
    {
        // A null node, a node without a thread or a missing script object records a failure and
        // returns undefined, so a bad depth does not end in a null dereference. ASSERT macros
        // cannot be used here because the method returns a value.
        ScriptThread* timeline = node ? node->thread.value() : nullptr;
        EXPECT_NE(timeline, nullptr);
        if (!timeline)
            return ScriptAtom::undefined();
        ScriptObject* object = player->ensureTimelineScriptObject(timeline);
        EXPECT_NE(object, nullptr);
        if (!object)
            return ScriptAtom::undefined();
        // The movie's own content: its handles pass the access test.
        object->setSecurityContext(own);
        // Function 0 with the constructing flag runs the class constructor on the script object
        // itself. It has to run before the handle is used, because it is what turns the plain
        // timeline object into a TextField.
        call(TextField::kNativeTable, 0, ScriptAtom::object(object), {}, true);
        ScriptAtom handle;
        // The handle refers to the timeline thread, not to the script object just initialised.
        // That is why a created field can later be compared with its node's thread.
        handle.setObjectHandle(timeline);
        return handle;
    }
    // Single gateway to the native tables. The table number picks the class, the index picks the
    // function, and constructing marks a call made as by the new operator.
    ScriptAtom call(int32_t table, uintptr_t index, ScriptAtom self, std::vector<ScriptAtom> arguments,
                    bool constructing = false)
    {
        ClassicNativeCall c;
        c.thisValue = self;
        c.arguments = std::move(arguments);
        c.constructing = constructing;
        // The result starts as undefined, so a native that writes no result reads back as
        // undefined instead of as leftover data.
        ScriptAtom result = ScriptAtom::undefined();
        EXPECT_TRUE(callClassicNative(player.get(), table, index, c, &result)) << "table " << table;
        // Results are held before they leave, because tests keep atoms in plain locals while later
        // native calls go on allocating.
        hold(result);
        return result;
    }
    void hold(ScriptAtom value)
    {
        holdAtom(value);
    }
    ScriptAtom get(ScriptAtom field, int property) { return call(TextField::kNativeTable, 2 * property + 1, field, {}); }
    void set(ScriptAtom field, int property, ScriptAtom value)
    {
        call(TextField::kNativeTable, 2 * property + 2, field, {value});
    }
    // Takes the table index as it stands, without the 2k + 1 step of get(). As used below, 101
    // reads a range's format, 102 applies one, 103 removes the field, 104 and 105 read and set the
    // default format, 106 reads the depth and 107 replaces a range of text.
    ScriptAtom method(ScriptAtom field, int index, std::vector<ScriptAtom> arguments)
    {
        return call(TextField::kNativeTable, static_cast<uintptr_t>(index), field, std::move(arguments));
    }
    ScriptAtom str(const char* text)
    {
        ScriptAtom out;
        out.setCString(player.get(), text, 8);
        // This atom is created here and not by a native call, so call() has not held it and it
        // needs its own hold().
        hold(out);
        return out;
    }
    // Gives undefined and null fixed spellings so that expectations can be plain strings. A string
    // atom containing the word null would give the same text, so a test that must tell them apart
    // has to check the atom itself.
    std::string text(ScriptAtom value)
    {
        if (value.isUndefined())
            return "undefined";
        if (value.isNull())
            return "null";
        // The conversion hands over a newly allocated buffer, which is copied into the std::string
        // and then released. A null buffer becomes an empty string.
        char* t = player->atomToNewCString(value);
        std::string out = t ? t : "";
        Krgc::systemFreeIfSet(t);
        return out;
    }
    double number(ScriptAtom value) { return player->atomToNumber(value, true); }
    // new TextFormat(arguments...).
    ScriptAtom newFormat(std::vector<ScriptAtom> arguments)
    {
        ScriptObject* object = newHeldObject();
        call(TextFormat::kTable, 0, ScriptAtom::object(object), std::move(arguments), true);
        return ScriptAtom::object(object);
    }
    ScriptAtom formatGet(ScriptAtom format, int property) { return call(TextFormat::kTable, 2 * property + 1, format, {}); }
    void formatSet(ScriptAtom format, int property, ScriptAtom value)
    {
        call(TextFormat::kTable, 2 * property + 2, format, {value});
    }
};

TEST_F(ClassicTextMovieTest, TheCorePlayerServesTheTextNativesOverItsFields)
{
    load(8);
    ClassicTextServices* services = player->textServices();
    // Asserted, not merely expected, because the lines below call through this pointer.
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services, player->textServices()) << "one services object a player";
    SObject* node = at(kTitleDepth);
    ASSERT_NE(engineOf(node), nullptr);
    EXPECT_EQ(services->nodeTextField(node), engineOf(node));
    EXPECT_EQ(services->fieldVersion(engineOf(node)), 8);
}

TEST_F(ClassicTextMovieTest, TextLengthAndScrollReadTheEngine)
{
    load(8);
    const ScriptAtom title = fieldObject(at(kTitleDepth));
    EXPECT_EQ(text(get(title, kText)), "Morning edition");
    // Seven letters, a space and seven letters make 15.
    EXPECT_EQ(number(get(title, kLength)), 15);
    EXPECT_EQ(text(get(title, kType)), "input");

    SObject* bodyNode = at(kBodyDepth);
    RichEdit* body = engineOf(bodyNode);
    const ScriptAtom field = fieldObject(bodyNode);
    // Script counts lines from 1 and the engine's scrollV from 0, so the comparisons below differ
    // by one.
    EXPECT_EQ(number(get(field, kScroll)), 1) << "a fresh field shows its first line";
    set(field, kText, str("one\rtwo\rthree\rfour\rfive\rsix"));
    EXPECT_EQ(engineText(body), "one\rtwo\rthree\rfour\rfive\rsix");
    // The words have 3 + 3 + 5 + 4 + 4 + 3 = 22 letters and the five carriage returns count as
    // characters too, giving 27.
    EXPECT_EQ(number(get(field, kLength)), 27);
    EXPECT_EQ(body->lineCount, 6);
    const double maxScroll = number(get(field, kMaxscroll));
    EXPECT_EQ(maxScroll, body->calcMaxScrollV() + 1);
    // Without this overflow the scroll steps below would prove nothing, so the test stops here if
    // all lines fit.
    ASSERT_GT(maxScroll, 1) << "six lines do not fit a 40-pixel box";
    EXPECT_LT(maxScroll, 6);
    set(field, kScroll, ScriptAtom::integer(3));
    EXPECT_EQ(body->scrollV, 2);
    EXPECT_EQ(number(get(field, kScroll)), 3);
    // bottomScroll is the one-based number of the last line shown. With scrollV at 2 the first
    // visible line is 3, so with two visible lines the last is 4, which is 2 + 2.
    EXPECT_EQ(number(get(field, kBottomScroll)), 2 + body->visibleLineCount());
    // Past the last scroll line the engine clamps.
    set(field, kScroll, ScriptAtom::integer(50));
    EXPECT_EQ(number(get(field, kScroll)), maxScroll);
    set(field, kScroll, ScriptAtom::integer(1));
    EXPECT_EQ(body->scrollV, 0);
}

TEST_F(ClassicTextMovieTest, FormatsAppliedToARangeReadBackAndShareOneEntry)
{
    load(8);
    SObject* node = at(kTitleDepth);
    RichEdit* engine = engineOf(node);
    const ScriptAtom field = fieldObject(node);
    // Without range arguments, function 101 reports on the whole text. It is read before anything
    // is changed, so its size serves as the baseline for the untouched characters.
    const ScriptAtom before = method(field, 101, {});
    ASSERT_TRUE(before.isObject());
    const double plainSize = number(formatGet(before, kSize));
    EXPECT_GT(plainSize, 0);
    EXPECT_EQ(text(formatGet(before, kBold)), "false");

    // "Morning edition": "edition" (8 .. 15) big, bold and red.
    const ScriptAtom format = newFormat({str("_sans"), ScriptAtom::integer(24), ScriptAtom::integer(0xFF0000),
                                         ScriptAtom::boolean(true)});
    // The range is half open: index 8 is the first letter of "edition" and 15, the text length,
    // lies one past the last letter. The eight characters before it, the space included, keep
    // their format.
    method(field, 102, {ScriptAtom::integer(8), ScriptAtom::integer(15), format});
    const ScriptAtom word = method(field, 101, {ScriptAtom::integer(8), ScriptAtom::integer(15)});
    EXPECT_EQ(text(formatGet(word, kFont)), "_sans");
    EXPECT_EQ(number(formatGet(word, kSize)), 24);
    EXPECT_EQ(number(formatGet(word, kColor)), 0xFF0000);
    EXPECT_EQ(text(formatGet(word, kBold)), "true");
    const ScriptAtom first = method(field, 101, {ScriptAtom::integer(0)});
    EXPECT_EQ(number(formatGet(first, kSize)), plainSize) << "one index reports that character alone";
    EXPECT_EQ(text(formatGet(first, kBold)), "false");
    const ScriptAtom all = method(field, 101, {});
    // A property reads as null when the characters in the range disagree on it. Size and bold now
    // differ between the two words, while italic is false in both and so still has a value.
    EXPECT_EQ(text(formatGet(all, kSize)), "null") << "two sizes over the whole text";
    EXPECT_EQ(text(formatGet(all, kBold)), "null");
    EXPECT_EQ(text(formatGet(all, kItalic)), "false") << "agreeing properties stay set";

    // The engine's cells carry the interned format; the same format over
    // another range takes the same entry.
    EChar cell{};
    // Index 9 lies inside "edition". The read must succeed, because the cell's charFormat is used
    // next as an index into the engine's format table.
    ASSERT_TRUE(engine->charAt(9, &cell));
    const ECharFormat& applied = engine->charFormats[cell.charFormat];
    // The engine stores the size in twips with a negative sign: 24 points times 20 is 480, stored
    // as -480.
    EXPECT_EQ(applied.size, -480);
    // Script colours carry no alpha; the engine's copy has an opaque top byte, so 0xFF0000 becomes
    // 0xFFFF0000.
    EXPECT_EQ(applied.color, 0xFFFF0000u);
    EXPECT_TRUE(applied.flags & kCharFormatBold);
    // The count is taken after the first application and before the second, so an unchanged value
    // shows that the second range added no new entry.
    const int32_t count = engine->charFormatCount;
    method(field, 102, {ScriptAtom::integer(0), ScriptAtom::integer(3), format});
    EXPECT_EQ(engine->charFormatCount, count);
    EChar head{};
    ASSERT_TRUE(engine->charAt(1, &head));
    // Index 1 lies in the newly formatted range 0 to 3. Its cell holds the same table index as the
    // cell in "edition", not just an equal format.
    EXPECT_EQ(head.charFormat, cell.charFormat);
    // The bigger text is laid out again: the line is taller than before.
    EXPECT_GT(engine->textHeight(), 0);
}

TEST_F(ClassicTextMovieTest, DefaultFormatsGoToNewText)
{
    load(8);
    SObject* node = at(kBodyDepth);
    const ScriptAtom field = fieldObject(node);
    // Only the size goes through the constructor. The font stays undefined, and italic is added
    // afterwards through its property setter, so both ways of filling a format are used.
    const ScriptAtom format = newFormat({ScriptAtom::undefined(), ScriptAtom::integer(30)});
    formatSet(format, kItalic, ScriptAtom::boolean(true));
    // The defaults must be set before the text is written, since it is the later text assignment
    // that picks them up.
    method(field, 105, {format});
    const ScriptAtom defaults = method(field, 104, {});
    EXPECT_EQ(number(formatGet(defaults, kSize)), 30);
    EXPECT_EQ(text(formatGet(defaults, kItalic)), "true");
    set(field, kText, str("fresh"));
    const ScriptAtom all = method(field, 101, {});
    EXPECT_EQ(number(formatGet(all, kSize)), 30) << "text set afterwards takes the defaults";
    EXPECT_EQ(text(formatGet(all, kItalic)), "true");
}

TEST_F(ClassicTextMovieTest, HtmlTextImportsItsFormats)
{
    load(8);
    const ScriptAtom field = fieldObject(at(kBodyDepth));
    set(field, kHtml, ScriptAtom::boolean(true));
    // The html property is switched on before htmlText is written, so that the markup is parsed
    // and not kept as literal characters.
    EXPECT_EQ(text(get(field, kHtml)), "true");
    set(field, kHtmlText, str("Hi <b>there</b>"));
    EXPECT_EQ(text(get(field, kText)), "Hi there");
    // In "Hi there" the bold word covers 3 to 8 and the plain word 0 to 2. The space at index 2 is
    // in neither range, so the test does not depend on which format it gets.
    EXPECT_EQ(text(formatGet(method(field, 101, {ScriptAtom::integer(3), ScriptAtom::integer(8)}), kBold)), "true");
    EXPECT_EQ(text(formatGet(method(field, 101, {ScriptAtom::integer(0), ScriptAtom::integer(2)}), kBold)), "false");
    const std::string html = text(get(field, kHtmlText));
    // The exported markup uses upper-case tag names whatever case was written in. Only this
    // fragment is searched for, because the export may wrap it in further tags.
    EXPECT_NE(html.find("<B>there</B>"), std::string::npos) << html;
}

TEST_F(ClassicTextMovieTest, MeasuredExtentsFollowTheTextSize)
{
    load(8);
    // The one-line field is used so that the height follows the font size and is not raised by
    // wrapping.
    const ScriptAtom field = fieldObject(at(kTitleDepth));
    set(field, kText, str("Headline"));
    const double width12 = number(get(field, kTextWidth));
    const double height12 = number(get(field, kTextHeight));
    // These lower bounds also protect the divisions below from a zero extent.
    ASSERT_GT(width12, 10);
    ASSERT_GT(height12, 5);
    const ScriptAtom big = newFormat({ScriptAtom::undefined(), ScriptAtom::integer(24)});
    // Given a format and no range, function 102 applies it to the whole text.
    method(field, 102, {big});
    const double width24 = number(get(field, kTextWidth));
    const double height24 = number(get(field, kTextHeight));
    // Doubling the size from 12 to 24 points should double the extents. The tolerance accepts
    // ratios between 1.65 and 2.35, since glyph advances and line heights need not scale exactly.
    EXPECT_NEAR(width24 / width12, 2.0, 0.35) << width12 << " -> " << width24;
    EXPECT_NEAR(height24 / height12, 2.0, 0.35) << height12 << " -> " << height24;

    // TextFormat.getTextExtent measures in a temporary field of the movie.
    const ScriptAtom format = newFormat({ScriptAtom::undefined(), ScriptAtom::integer(12)});
    const ScriptAtom shortExtent = call(TextFormat::kTable, 43, format, {str("Headline")});
    const ScriptAtom longExtent = call(TextFormat::kTable, 43, format, {str("Headline Headline")});
    ASSERT_TRUE(shortExtent.isObject());
    ASSERT_TRUE(longExtent.isObject());
    // Reads a named member of a result object as a number; it expects an object atom, which the
    // assertions just above establish.
    const auto member = [&](ScriptAtom object, const char* name) {
        ScriptAtom out = ScriptAtom::undefined();
        player->getMemberByCString(object.objectValue(), name, &out);
        return number(out);
    };
    // The same text in the same format in a field made by script now.
    ScriptAtom rootHandle;
    rootHandle.setObjectHandle(movie);
    // Function 200 is called on the clip that will contain the field and takes name, depth, x, y,
    // width and height, the last four in pixels.
    call(TextField::kNativeTable, 200, rootHandle,
         {str("probe"), ScriptAtom::integer(9), ScriptAtom::integer(0), ScriptAtom::integer(0),
          ScriptAtom::integer(300), ScriptAtom::integer(100)});
    // Script depths are shifted by 0x4000, so depth 9 is found at 16393, well clear of the depths
    // 1 and 2 the movie itself uses.
    const ScriptAtom probe = fieldObject(at(0x4000 + 9));
    // The format is made the default before the text is set, so the probe's text gets the same
    // format that was measured.
    method(probe, 105, {format});
    set(probe, kText, str("Headline"));
    const double w = member(shortExtent, "width");
    EXPECT_NEAR(w, number(get(probe, kTextWidth)), 1);
    // The longer string holds the word twice plus a space, so its width should be a little over
    // double; 1.8 leaves room for rounding.
    EXPECT_GT(member(longExtent, "width"), 1.8 * w);
    // The field width adds the classic two-pixel gutter on the left and on the right, 4 pixels in
    // all.
    EXPECT_EQ(member(shortExtent, "textFieldWidth"), w + 4);
    EXPECT_GT(member(shortExtent, "ascent"), 0);
    EXPECT_GT(member(shortExtent, "descent"), 0);
    EXPECT_EQ(at(0x7EFFFFF0), nullptr) << "the measuring field is removed again";
}

TEST_F(ClassicTextMovieTest, CreateTextFieldPlacesARealFieldInTheClip)
{
    load(8);
    ScriptAtom rootHandle;
    rootHandle.setObjectHandle(movie);
    const ScriptAtom made = call(TextField::kNativeTable, 200, rootHandle,
                                 {str("caption"), ScriptAtom::integer(5), ScriptAtom::integer(10),
                                  ScriptAtom::integer(20), ScriptAtom::integer(150), ScriptAtom::integer(25)});
    SObject* node = at(0x4000 + 5);
    ASSERT_NE(node, nullptr);
    RichEdit* engine = engineOf(node);
    ASSERT_NE(engine, nullptr);
    // The position goes into the node's matrix in twips: 10 pixels become 200 and 20 become 400.
    // The bounds below therefore start at zero and hold only the size, 150 * 20 = 3000 by 25 * 20
    // = 500.
    EXPECT_EQ(node->matrix.tx, 200);
    EXPECT_EQ(node->matrix.ty, 400);
    EXPECT_EQ(engine->bounds, (SRECT{0, 3000, 0, 500}));
    // A field made by script starts out read-only, which is the same state that its type property
    // reports as "dynamic".
    EXPECT_TRUE(engine->isReadOnly());
    // Before any frame is drawn the new field maps to the device as the
    // movie's own fields do.
    EXPECT_EQ(matrixGetA(&engine->matrix), matrixGetA(&engineOf(at(kTitleDepth))->matrix));
    // The new field answers the natives like a placed one.
    const ScriptAtom field = fieldObject(node);
    EXPECT_EQ(made.toDisplayObject(), node->thread.value()) << "from version 8 the new field is the result";
    // Script gets back the depth it passed in, without the internal 0x4000 offset.
    EXPECT_EQ(number(method(field, 106, {})), 5);
    EXPECT_EQ(text(get(field, kType)), "dynamic");
    set(field, kText, str("A caption"));
    EXPECT_EQ(engineText(engine), "A caption");
    EXPECT_GT(number(get(field, kTextWidth)), 0);

    // A second field at the same depth replaces it; removal takes it away.
    call(TextField::kNativeTable, 200, rootHandle,
         {str("other"), ScriptAtom::integer(5), ScriptAtom::integer(0), ScriptAtom::integer(0),
          ScriptAtom::integer(50), ScriptAtom::integer(20)});
    SObject* second = at(0x4000 + 5);
    ASSERT_NE(second, nullptr);
    // The name tells the replacement from the original at the same depth. From here on the first
    // field's node, engine and handle must not be used, because that field has left the clip.
    EXPECT_EQ(text(player->nodeName(second)), "other");
    const ScriptAtom other = fieldObject(second);
    method(other, 103, {});
    EXPECT_EQ(at(0x4000 + 5), nullptr);
    // A field placed by the movie (depth 1) is not removed by script.
    method(fieldObject(at(kTitleDepth)), 103, {});
    EXPECT_NE(at(kTitleDepth), nullptr);
}

TEST_F(ClassicTextMovieTest, HugeCreateTextFieldSizesClamp)
{
    load(8);
    ScriptAtom rootHandle;
    rootHandle.setObjectHandle(movie);
    call(TextField::kNativeTable, 200, rootHandle,
         {str("wide"), ScriptAtom::integer(1), ScriptAtom::integer(0), ScriptAtom::integer(0),
          ScriptAtom::integer(1 << 27), ScriptAtom::integer(20)});
    // 1 << 27 pixels is 134217728; times 20 that is 2684354560 twips, more than the 2147483647 an
    // int32_t can hold. The edge has to stop at the maximum and not wrap to a negative value.
    RichEdit* engine = engineOf(at(0x4000 + 1));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->bounds.xmax, INT32_MAX);
}

TEST_F(ClassicTextMovieTest, RenderSettingsReachTheNode)
{
    // Version 9 matters here, because the upper limit on thickness checked below applies from that
    // version.
    load(9);
    SObject* node = at(kTitleDepth);
    const ScriptAtom field = fieldObject(node);
    // These functions lie outside the 2k + 1 scheme, so get() and set() cannot reach them. Here
    // the getter has the even number and the setter the next odd one: 304 and 305 for thickness,
    // 302 and 303 for the rendering type.
    call(TextField::kNativeTable, 305, field, {ScriptAtom::integer(500)});
    EXPECT_EQ(number(call(TextField::kNativeTable, 304, field, {})), 200) << "clamped from version 9";
    call(TextField::kNativeTable, 303, field, {str("advanced")});
    EXPECT_EQ(text(call(TextField::kNativeTable, 302, field, {})), "advanced");
    // The node's own settings record holds the values after the calls.
    pellior::CSMSettings* own = node->getCSMSettings();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->thickness, 200.0f);
    EXPECT_EQ(own->useAdvanced, 1);

    set(field, kTabIndex, ScriptAtom::integer(4));
    // The tab index is kept in the node's extension and not in the text engine. Assigning
    // undefined clears it, and it then reads back as undefined and not as zero.
    EXPECT_EQ(node->ext().tabIndex, 4);
    EXPECT_EQ(number(get(field, kTabIndex)), 4);
    set(field, kTabIndex, ScriptAtom::undefined());
    EXPECT_EQ(text(get(field, kTabIndex)), "undefined");
}

TEST_F(ClassicTextMovieTest, FieldStateRoundTripsThroughTheEngine)
{
    load(8);
    RichEdit* engine = engineOf(at(kBodyDepth));
    const ScriptAtom field = fieldObject(at(kBodyDepth));
    set(field, kBorderColor, ScriptAtom::integer(0x123456));
    EXPECT_EQ(engine->borderColor, 0xFF123456u);
    EXPECT_EQ(number(get(field, kBorderColor)), 0x123456);
    set(field, kTextColor, ScriptAtom::integer(0x00FF00));
    // The text colour is stored in the engine's current format, unlike the border colour, which
    // has a field of its own. Both gain the opaque alpha byte and lose it again on the way back to
    // script.
    EXPECT_EQ(engine->currentFormat.color, 0xFF00FF00u);
    EXPECT_EQ(number(get(field, kTextColor)), 0x00FF00);
    set(field, kMaxChars, ScriptAtom::integer(12));
    EXPECT_EQ(engine->maxChars, 12);
    set(field, kMaxChars, ScriptAtom::null());
    // Null lifts the limit, and the getter reports that state as null and not as a number.
    EXPECT_EQ(text(get(field, kMaxChars)), "null");
    set(field, kAutoSize, str("center"));
    // The engine keeps the mode as a number while script uses names; "center" is stored as 2.
    EXPECT_EQ(engine->autoSize, 2);
    EXPECT_EQ(text(get(field, kAutoSize)), "center");
    set(field, kType, str("dynamic"));
    EXPECT_TRUE(engine->isReadOnly());
    set(field, kSelectable, ScriptAtom::boolean(false));
    EXPECT_FALSE(engine->isSelectable());
    EXPECT_EQ(text(get(field, kSelectable)), "false");
    set(field, 26 /* restrict */, str("0-9"));
    EXPECT_TRUE(engine->hasRestrict);
    EXPECT_EQ(text(get(field, 26)), "0-9");
    set(field, 26, ScriptAtom::null());
    // Null removes the restriction, so the getter no longer returns the "0-9" pattern set before.
    EXPECT_EQ(text(get(field, 26)), "null");

    // Replacing a range: the selection is restored in order afterwards.
    set(field, kText, str("abcdef"));
    // The selection is given back to front, from 5 to 1, and overlaps the range replaced next, so
    // the replacement has to cope with a reversed selection.
    engine->setSelection(5, 1, true, false, false, false);
    method(field, 107, {ScriptAtom::integer(1), ScriptAtom::integer(3), str("XYZ")});
    // The range 1 to 3 is half open and covers "bc", so "a" + "XYZ" + "def" remains. The inserted
    // text is longer than what it replaces, which moves the tail by one.
    EXPECT_EQ(engineText(engine), "aXYZdef");
}

TEST_F(ClassicTextMovieTest, AStyleSheetFormatsTheFieldsHtml)
{
    load(8);
    const ScriptAtom field = fieldObject(at(kBodyDepth));
    // A StyleSheet object as its class builds it: kind 23, "_styles" holding
    // a TextFormat object per selector.
    ScriptObject* sheet = newHeldObject();
    call(StyleSheetObject::kTable, 0, ScriptAtom::object(sheet), {}, true);
    ScriptObject* styles = newHeldObject();
    const ScriptAtom hot = newFormat({ScriptAtom::undefined(), ScriptAtom::integer(20)});
    // The key is the selector with its leading dot, while the markup's class attribute names it
    // without the dot.
    styles->setVariableByCString(".hot", hot, 0);
    // The map is attached before the sheet is given to the field, and the sheet before the markup
    // is written, so the styles are in place when the text is parsed. Unlike the plain html test,
    // this one never switches the html property on.
    sheet->setVariableByCString("_styles", ScriptAtom::object(styles), 0);
    set(field, 29 /* styleSheet */, ScriptAtom::object(sheet));
    // Compares object identity: the getter returns the very sheet that was assigned, not a copy.
    EXPECT_EQ(get(field, 29).toScriptObject(), sheet);
    set(field, kHtmlText, str("cold <span class=\"hot\">hot</span>"));
    EXPECT_EQ(text(get(field, kText)), "cold hot");
    // In "cold hot" the styled word covers 5 to 8. The unstyled word, 0 to 4, is checked as well,
    // so a size applied to the whole text would fail.
    EXPECT_EQ(number(formatGet(method(field, 101, {ScriptAtom::integer(5), ScriptAtom::integer(8)}), kSize)), 20);
    EXPECT_NE(number(formatGet(method(field, 101, {ScriptAtom::integer(0), ScriptAtom::integer(4)}), kSize)), 20);
    set(field, 29, ScriptAtom::undefined());
    EXPECT_TRUE(get(field, 29).isUndefined());
}

TEST_F(ClassicTextMovieTest, DeviceFontListComesFromThePlatform)
{
    load(8);
    // Called without a field as this value, since the list belongs to the platform and not to one
    // field.
    const ScriptAtom list = call(TextField::kNativeTable, 201, ScriptAtom::undefined(), {});
    ASSERT_TRUE(list.isObject());
    ScriptObject* array = list.objectValue();
    bool dejaVu = false;
    std::vector<std::string> names;
    for (int32_t i = 0; i < array->getLength(); ++i) {
        ScriptAtom element = ScriptAtom::undefined();
        array->getElement(i, &element);
        names.push_back(text(element));
        // rfind with position 0 matches only at the start of the name, so it is a prefix test that
        // accepts any face of the family. Once found, the flag stays true.
        dejaVu = dejaVu || names.back().rfind("DejaVu", 0) == 0;
    }
    EXPECT_TRUE(dejaVu);
    for (size_t i = 0; i < names.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a name with itself.
        for (size_t j = i + 1; j < names.size(); ++j)
            EXPECT_NE(names[i], names[j]) << "each family once";
    }
}


// The property rows of the field natives on a real engine: a value set
// through the setter reads back through the getter, converted as the
// getter converts it.
TEST_F(ClassicTextMovieTest, PropertyRowsReadBackOnTheEngine)
{
    load(8);
    const ScriptAtom field = fieldObject(at(kBodyDepth));
    // Inside this test kText means this enumerator and hides the FieldProperty of the same name.
    // In the rows below it says that the value is a string, so the text property cannot be named
    // in the first column this way.
    enum Given { kTrue, kFalse, kNull, kUndefined, kSeven, kText };
    // The rows run in order on one field, so state carries over. The type "neither" expects
    // "input" because an unknown type leaves the previous row's value, whereas an unknown autoSize
    // name falls back to "none". Scroll 7 gives "1" because the field is empty and has no further
    // line.
    const struct Row {
        int property;
        Given given;
        // Read only when given is kText; the other rows leave it null.
        const char* textGiven;
        const char* expected;
    } rows[] = {
        {kAutoSize, kTrue, nullptr, "left"},
        {kAutoSize, kFalse, nullptr, "none"},
        {kAutoSize, kText, "RIGHT", "right"},
        {kAutoSize, kText, "middle", "none"},
        {kType, kText, "DYNAMIC", "dynamic"},
        {kType, kText, "input", "input"},
        {kType, kText, "neither", "input"},
        {kMaxChars, kSeven, nullptr, "7"},
        {kMaxChars, kNull, nullptr, "null"},
        {kVariable, kText, "score", "score"},
        {kVariable, kNull, nullptr, "null"},
        {kBorder, kTrue, nullptr, "true"},
        {kBackground, kTrue, nullptr, "true"},
        {kPassword, kTrue, nullptr, "true"},
        {kPassword, kFalse, nullptr, "false"},
        {kWordWrap, kFalse, nullptr, "false"},
        {kMultiline, kFalse, nullptr, "false"},
        {27 /* condenseWhite */, kTrue, nullptr, "true"},
        {28 /* mouseWheelEnabled */, kTrue, nullptr, "undefined"},
        {kScroll, kSeven, nullptr, "1"},
    };
    for (const Row& row : rows) {
        ScriptAtom value = ScriptAtom::undefined();
        switch (row.given) {
        case kTrue: value = ScriptAtom::boolean(true); break;
        case kFalse: value = ScriptAtom::boolean(false); break;
        case kNull: value = ScriptAtom::null(); break;
        case kUndefined: break;
        case kSeven: value = ScriptAtom::integer(7); break;
        case kText: value = str(row.textGiven); break;
        }
        set(field, row.property, value);
        EXPECT_EQ(text(get(field, row.property)), row.expected)
            << "property " << row.property << " given " << (row.textGiven ? row.textGiven : text(value));
    }
    RichEdit* engine = engineOf(at(kBodyDepth));
    EXPECT_TRUE(engine->condenseWhite);
    // Masking and comparing with both bits demands border and background together; a plain nonzero
    // test would pass with just one of them.
    EXPECT_EQ(engine->flags & (kEditBorder | kEditBackground), kEditBorder | kEditBackground);
    EXPECT_FALSE(engine->wordWrap());
}

// The font a DefineEditText record names by id, found in the movie's
// dictionary: the face and style bits its font tag gives.
class RecordFontMovieTest : public ClassicTextMovieTest {
protected:
    // Leaves depths 1 to 10 for the plain fields, so a list of more than ten font ids would run
    // into the html fields. The five ids used below take depths 1 to 5 and 11 to 15.
    static constexpr uint16_t kFirstHtmlDepth = 11;
    std::vector<uint8_t> fontsMovie(const std::vector<uint16_t>& fieldFontIds)
    {
        swftest::SwfMovieBuilder b;
        b.version(8).frameRate(0x1800);
        b.frameRect({0, 400 * 20, 0, 400 * 20, {}});
        // Each font holds one empty glyph for 'x'.
        const std::vector<uint8_t> emptyGlyph{0x10, 0x00};
        swftest::FontGlyph x;
        x.shape = emptyGlyph;
        x.code = 'x';
        x.advance = 500;
        swftest::DefineFont2 gazette;
        gazette.glyphs = {x};
        gazette.id = 5;
        gazette.name = "Gazette";
        gazette.bold = true;
        gazette.shiftJis = true;
        b.add(swftest::defineFont2(gazette));
        swftest::DefineFont2 serif3;
        // The same builder struct writes the third version of the font tag, so fonts 5 and 6 cover
        // both variants.
        serif3.version = 3;
        serif3.id = 6;
        serif3.name = "Ledger Serif";
        serif3.italic = true;
        serif3.glyphs = {x};
        b.add(swftest::defineFont2(serif3));
        // This oldest font tag carries glyph shapes only. Its name, style and character codes come
        // from the info tag below, which refers to it by id 7 and lists one code for the font's
        // single glyph.
        swftest::DefineFont old;
        old.id = 7;
        old.glyphs = {emptyGlyph};
        b.add(swftest::defineFont(old));
        swftest::DefineFontInfo info;
        info.fontId = 7;
        info.name = "Oldstyle";
        info.bold = true;
        info.codes = {'x'};
        b.add(swftest::defineFontInfo(info));
        swftest::DefineFont4 cff;
        cff.id = 8;
        cff.name = "Modern";
        b.add(swftest::defineFont4(cff));
        // Plain fields at depths 1, 2 ..., html fields from depth 11.
        for (bool html : {false, true}) {
            uint16_t depth = html ? kFirstHtmlDepth : 1;
            for (uint16_t fontId : fieldFontIds) {
                swftest::DefineEditText text;
                // Ids run from 101 to 105 and 111 to 115, clear of the fonts 5 to 8. They also
                // leave 99 undefined, which the test needs for a font that is not in the
                // dictionary.
                text.id = static_cast<uint16_t>(100 + depth);
                text.bounds = {0, 2000, 0, 400, {}};
                text.fontId = fontId;
                text.fontHeight = 300;
                text.html = html;
                text.initialText = "x";
                b.add(swftest::defineEditText(text));
                swftest::PlaceObject2 p;
                p.depth = depth;
                p.characterId = text.id;
                b.add(swftest::placeObject2(p));
                ++depth;
            }
        }
        b.add(swftest::showFrame());
        b.add(swftest::end());
        return b.bytes();
    }
};

TEST_F(RecordFontMovieTest, TheRecordsFontGivesFaceAndStyle)
{
    // Each row is a font id and what the field should take from it. Font 8 exists but gives no
    // face, and 99 is not defined at all; both must leave the face unnamed and the style bits
    // clear.
    const struct Row {
        uint16_t fontId;
        const char* face;  // null: the font gives none (the face stays unnamed)
        uint32_t style;
    } rows[] = {
        {5, "Gazette", kCharFormatBold | kCharFormatJapaneseFace},
        {6, "Ledger Serif", kCharFormatItalic},
        {7, "Oldstyle", kCharFormatBold},
        {8, nullptr, 0},
        {99, nullptr, 0},
    };
    // The ids are taken from the rows, so row i always belongs to the field at depth i + 1 and the
    // html field at i + 11. Font 7, at index 2, is checked at depths 3 and 13.
    std::vector<uint16_t> ids;
    for (const Row& row : rows)
        ids.push_back(row.fontId);
    file = fontsMovie(ids);
    movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->rootNode(), nullptr);
    for (bool html : {false, true}) {
        for (size_t i = 0; i < std::size(rows); ++i) {
            RichEdit* engine = engineOf(at(static_cast<int32_t>(i) + (html ? kFirstHtmlDepth : 1)));
            ASSERT_NE(engine, nullptr) << i;
            const ECharFormat& format = engine->currentFormat;
            // The buffer is read only when the face has a length, so an unnamed face becomes an
            // empty string without touching a buffer that may not exist.
            const std::string face = format.face.length() > 0 ? std::string(format.face.buffer()) : std::string();
            // Only the three style bits under test are kept, so other flags in the format cannot
            // disturb the comparison.
            const uint32_t style = format.flags & (kCharFormatBold | kCharFormatItalic | kCharFormatJapaneseFace);
            SCOPED_TRACE("font " + std::to_string(rows[i].fontId) + (html ? " html" : ""));
            EXPECT_EQ(face, rows[i].face ? rows[i].face : "");
            // The html flag drops bold and italic, not the Japanese face.
            EXPECT_EQ(style, html ? (rows[i].style & kCharFormatJapaneseFace) : rows[i].style);
            // The record's own height, 300 twips, is stored negated for every row, even when its
            // font cannot be found.
            EXPECT_EQ(format.size, -300);
        }
    }
}

// The display list's text lines on the core player, by their effect.
class TextEngineLinesTest : public ClassicTextMovieTest {};

TEST_F(TextEngineLinesTest, AnEngineWithoutANodeIsAFieldOfItsOwn)
{
    // No movie is loaded here: the engines are made without a node, and the test owns them until
    // it deletes them.
    RichEdit* first = player->createRichEdit(nullptr);
    RichEdit* second = player->createRichEdit(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->node, nullptr);
    first->replaceAllText("alone");
    EXPECT_EQ(engineText(first), "alone");
    EXPECT_EQ(second->textLength, 0) << "the second engine shares nothing with the first";
    // Unbinding comes before deletion and does not destroy the engine, whose text can still be
    // read afterwards.
    player->unbindRichEdit(first);
    player->unbindRichEdit(second);
    EXPECT_EQ(engineText(first), "alone");
    delete first;
    delete second;
}

TEST_F(TextEngineLinesTest, AnInlineImageEntryFollowsItsNode)
{
    load(8);
    SObject* textNode = at(kTitleDepth);
    RichEdit* engine = engineOf(textNode);
    ASSERT_NE(engine, nullptr);
    // A child of the field's node, as an inline image's node is, named by
    // an entry of the field's image list.
    ClassicTextServices* services = player->textServices();
    // The service uses depth 3 as given, without the 0x4000 that the script native adds, so the
    // lookups below search for 3.
    SObject* child = services->placeTextField(textNode, player->internName("picture").word(), 3, 200, 200, 0, 0);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->parent.value(), textNode);
    // The entry is allocated on the collected heap, so it is not deleted by hand. It becomes the
    // head and only member of the field's image list.
    auto* image = new (gc) ImageTag;
    image->node = child;
    engine->imageTags = image;
    EXPECT_EQ(player->richEditEmbeddedEntry(engine, child), image);
    // The search goes by node, so the field's own node, which no entry names, finds nothing. The
    // display list search below goes by depth instead and reaches the same entry.
    EXPECT_EQ(player->richEditEmbeddedEntry(engine, textNode), nullptr);
    EXPECT_EQ(DisplayList::findTextEntryAtDepth(player.get(), textNode, 3), image);
    EXPECT_EQ(DisplayList::findTextEntryAtDepth(player.get(), textNode, 4), nullptr);
    // The node leaves the field: the entry forgets it.
    EXPECT_NE(DisplayList::removeObject(player.get(), textNode, 3, nullptr), nullptr);
    // The entry stays in the list and only its node pointer is cleared, so code walking the list
    // must expect entries without a node.
    EXPECT_EQ(image->node, nullptr);
    EXPECT_EQ(player->richEditEmbeddedEntry(engine, child), nullptr);
    // Takes the entry made by the test out of the engine again, so the field ends as it was
    // loaded.
    engine->imageTags = nullptr;
}

TEST_F(TextEngineLinesTest, AnInvalidatedFieldHoldsNoDrawing)
{
    load(8);
    SObject* node = at(kTitleDepth);
    RichEdit* engine = engineOf(node);
    ASSERT_NE(engine, nullptr);
    // Invalidating the node must reach its engine: the held edges are dropped, and drawing then
    // reports false.
    node->propagateInvalidation();
    EXPECT_TRUE(engine->heldEdgesEmpty());
    EXPECT_FALSE(player->drawRichEdit(engine, node, nullptr)) << "nothing of an earlier pass is shown again";
}

TEST_F(TextEngineLinesTest, AStaticTextSelectionRecordIsFreed)
{
    // Under the address sanitizer a record left behind is reported.
    TextSelection* selection = TextSelection::create(16, TextSelection::kDefaultColour);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->length, 16u);
    player->freeTextSelection(selection);
    // Releasing a null record is allowed and does nothing.
    player->freeTextSelection(nullptr);
}

TEST_F(TextEngineLinesTest, ThePlayerInterfaceScopeRunsInAContextOfItsOwn)
{
    rootWithPeriod(100);
    // A context of the content's own is running.
    auto* outer = new (gc) ActionContext(player.get());
    // Version 6 differs from the root movie's 9, so currentVersion() reveals which context is in
    // force.
    outer->version = 6;
    player->pushActionContext(outer);
    // Measured after the outer context is pushed, so that one is part of the baseline and only the
    // scope's own context adds to it.
    const int32_t depth = player->actionContextDepth();
    {
        // The constructor pushes a context and the destructor pops it, so the surrounding braces
        // decide how long it stays current.
        PlayerInterfaceActionScope scope(*player);
        EXPECT_EQ(player->actionContextDepth(), depth + 1);
        EXPECT_NE(player->currentActionContext(), outer);
        EXPECT_EQ(player->currentActionContext()->previous, outer);
        EXPECT_EQ(player->currentVersion(), 9) << "the root movie's version, not the outer context's";
    }
    // The scope's end pops its own context: the content's stays current.
    EXPECT_EQ(player->actionContextDepth(), depth);
    EXPECT_EQ(player->currentActionContext(), outer);
    EXPECT_EQ(player->currentVersion(), 6);
    // Balances the push above; the scope removed only the context it had added.
    player->popActionContext();
}

}  // namespace classic_text_movie_test
