// The classic TextField natives (table 104) on the fake text engine: the
// property accessors, the format methods, removal and depth, the rendering
// settings with their clamps, text fields made in a clip, the device font
// list, and a field that script removes while its arguments convert.
#include "player/classic/model/TextField.h"
#include "tests/player/classic/TextTest.h"

#include <climits>
#include <string>

// Drives the native table by index against a fake engine and checks both the script result and the
// fake field's stored state. The fixture places one three-line input field in a clip; call runs an
// entry with that field as this value unless another is given, and getProperty and setProperty
// turn a property number into its pair of indexes. Script values go in through the table, while
// flags, counters and removed nodes are read straight from the fakes. State carries over within a
// test, so many expectations rest on the writes before them.
class TextFieldNativesTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        clip = player->newClip(nullptr, "clip");
        // The text has 5 + 1 + 6 + 1 + 5 = 18 characters. "second" covers indexes 6 to 11 and the
        // first break is index 5, which the range tests count on. The depth is 5 above the base of
        // 16384 for fields made by script.
        field = engine.newFieldNode(clip->node, "label", 16384 + 5, "first\rsecond\rthird");
        // Stored from zero, so script reads maxscroll as 3. With two visible lines and the first
        // line on top, bottomScroll is 2.
        field->maxScroll = 2;
        field->visibleLines = 2;
    }
    // The object is looked up from the node at each call, so it follows whatever timeline the node
    // has at that moment.
    ScriptAtom self() { return atomOf(TestTimeline::of(player->nodeTimeline(opaque()))->scriptObject); }
    SObject* opaque() { return reinterpret_cast<SObject*>(field->node); }
    ScriptAtom call(uintptr_t index, std::vector<ScriptAtom> arguments = {}, ScriptAtom thisValue = ScriptAtom()) {
        Call c;
        // An undefined this value stands for the field itself, so this helper cannot be used to
        // test a call on undefined.
        c.thisValue = thisValue.isUndefined() ? self() : thisValue;
        c.arguments = std::move(arguments);
        return callTable(TextField::kNativeTable, index, c);
    }
    // Property k: getter 2k + 1, setter 2k + 2.
    std::string getProperty(int k) { return show(call(2 * k + 1)); }
    // Text colour is property 4, which gives getter 9 and setter 10; later tests use such indexes
    // directly.
    void setProperty(int k, ScriptAtom value) { call(2 * k + 2, {value}); }

    TestTimeline* clip = nullptr;
    FakeTextField* field = nullptr;
};

TEST_F(TextFieldNativesTest, ConstructorInstallsAccessorsAndListeners) {
    const ScriptAtom textFieldClass = asNative(TextField::kNativeTable, 0, true);
    ASSERT_TRUE(textFieldClass.isObject());
    set(global, "TextField", textFieldClass);
    ScriptObject* object = newObject();
    player->setObjectClassByCString(object, "TextField", false);
    player->callFunction(object, ScriptAtom::undefined(), textFieldClass.objectValue(), 0, true);
    player->popResult();
    EXPECT_EQ(object->kind(), 2);
    const ScriptAtom listeners = get(object, "_listeners");
    ASSERT_TRUE(listeners.isObject());
    // The constructor registers the new object as its own single listener.
    EXPECT_EQ(listeners.objectValue()->getLength(), 1);
    EXPECT_EQ(element(listeners.objectValue(), 0), atomOf(object));
    ScriptObject* prototype = object->protoLink();
    ASSERT_NE(prototype, nullptr);
    // The accessors are looked for on the prototype, so one set serves the objects linked to it.
    for (const char* property : {"scroll", "htmlText", "maxChars", "styleSheet", "mouseWheelEnabled"}) {
        EXPECT_NE(prototype->findVariable(name(property)), nullptr) << property;
    }
}

TEST_F(TextFieldNativesTest, PropertiesReadAndWrite) {
    // The order is the order of the native table, because each value is turned into table indexes.
    // kRestrict is 26 and gives 53 and 54; moving or inserting a name would shift the ones after
    // it onto wrong entries.
    enum { kScroll, kMaxscroll, kBorderColor, kBackgroundColor, kTextColor, kTabIndex, kAutoSize, kText, kType,
           kHtmlText, kVariable, kHscroll, kMaxhscroll, kMaxChars, kEmbedFonts, kHtml, kBorder, kBackground,
           kWordWrap, kPassword, kMultiline, kSelectable, kLength, kBottomScroll, kTextWidth, kTextHeight,
           kRestrict, kCondenseWhite, kMouseWheelEnabled };
    EXPECT_EQ(getProperty(kScroll), "1") << "a fresh field shows its first line";
    EXPECT_EQ(getProperty(kMaxscroll), "3");
    EXPECT_EQ(getProperty(kBottomScroll), "2");
    EXPECT_EQ(getProperty(kLength), "18");
    EXPECT_EQ(getProperty(kMaxChars), "null") << "no limit";
    EXPECT_EQ(getProperty(kVariable), "null");
    EXPECT_EQ(getProperty(kTabIndex), "undefined");
    EXPECT_EQ(getProperty(kType), "'input'");

    // The rows run in order on one field and some need the row before them. "middle" reads 'none'
    // and "other" reads 'dynamic' because an unknown name leaves the earlier value. Scroll 99 is
    // clamped to the last position, 3, and colour -1 keeps its low 24 bits, 16777215.
    const struct {
        int property;
        ScriptAtom value;
        const char* read;
    } writes[] = {
        {kScroll, ScriptAtom::integer(3), "3"},       {kScroll, ScriptAtom::integer(1), "1"},
        {kScroll, ScriptAtom::integer(99), "3"},      {kAutoSize, ScriptAtom::boolean(true), "'left'"},
        {kAutoSize, ScriptAtom::boolean(false), "'none'"}, {kAutoSize, str("middle"), "'none'"},
        {kAutoSize, str("CENTER"), "'center'"},       {kMaxChars, ScriptAtom::integer(5), "5"},
        {kMaxChars, ScriptAtom::null(), "null"},      {kType, str("DYNAMIC"), "'dynamic'"},
        {kType, str("other"), "'dynamic'"},           {kType, str("input"), "'input'"},
        {kBorderColor, ScriptAtom::integer(0x123456), "1193046"},
        {kTextColor, num(-1), "16777215"},            {kTabIndex, ScriptAtom::integer(4), "4"},
        {kTabIndex, ScriptAtom::null(), "undefined"}, {kBorder, ScriptAtom::integer(1), "true"},
        {kSelectable, ScriptAtom::boolean(false), "false"}, {kMultiline, str("yes"), "true"},
        {kCondenseWhite, ScriptAtom::boolean(true), "true"}, {kVariable, str("v"), "'v'"},
        {kVariable, ScriptAtom::undefined(), "null"}, {kMouseWheelEnabled, ScriptAtom::boolean(true), "undefined"},
        {kText, str("a\rb"), "'a\rb'"},
    };
    for (const auto& w : writes) {
        setProperty(w.property, w.value);
        EXPECT_EQ(getProperty(w.property), w.read) << "property " << w.property << " = " << text(w.value);
    }
    EXPECT_EQ(field->colors[0], 0xFF123456u) << "colours are stored opaque";
    // The bit is stored inverted: writing false to selectable sets it.
    EXPECT_EQ(field->flags & 0x1000u, 0x1000u) << "not selectable";
    // The last row wrote "a\rb", and the line break counts as a character.
    EXPECT_EQ(getProperty(kLength), "3");

    // Counted from here, since the writes above may have laid the lines out as well.
    const int relayouts = field->relayouts;
    setProperty(kWordWrap, ScriptAtom::boolean(true));
    setProperty(kWordWrap, ScriptAtom::boolean(true));
    EXPECT_EQ(field->relayouts, relayouts + 1) << "only a change of word wrap lays the lines out";

    // Without the html flag HTML text is taken as it is; with it each
    // closing paragraph of a multiline field ends a paragraph, the last one
    // included.
    setProperty(kHtmlText, str("<p>one</p><p>two</p>"));
    EXPECT_EQ(getProperty(kText), "'<p>one</p><p>two</p>'");
    setProperty(kHtml, ScriptAtom::boolean(true));
    // The text is assigned a second time because the html flag acts on the assignment and leaves
    // the stored text as it was. The two breaks in the result also need the multiline flag, which
    // the "yes" row above turned on.
    setProperty(kHtmlText, str("<p>one</p><p>two</p>"));
    EXPECT_EQ(getProperty(kText), "'one\rtwo\r'");
}

TEST_F(TextFieldNativesTest, FormatsOfRangesAndDefaults) {
    ScriptObject* format = newTextFormat({str("_sans"), ScriptAtom::integer(20), ScriptAtom::integer(0xFF0000)});
    // The end is exclusive, so 6 to 12 formats exactly the word "second".
    call(102, {ScriptAtom::integer(6), ScriptAtom::integer(12), atomOf(format)});
    // The number of arguments chooses the range: none for the whole text, one for a single
    // character, two for begin and end.
    const auto sizeAt = [&](std::vector<ScriptAtom> range) {
        const ScriptAtom r = call(101, std::move(range));
        EXPECT_TRUE(TextFormat::recordOf(r) != nullptr);
        return text(getFormat(r.objectValue(), kSize));
    };
    EXPECT_EQ(sizeAt({ScriptAtom::integer(6)}), "20") << "one index reports that character";
    // Index 5 is the line break just before the range, so it keeps the default size.
    EXPECT_EQ(sizeAt({ScriptAtom::integer(5)}), "12");
    EXPECT_EQ(sizeAt({ScriptAtom::integer(6), ScriptAtom::integer(12)}), "20");
    EXPECT_EQ(sizeAt({}), "null") << "over the whole text the sizes differ";
    const ScriptAtom range = call(101, {ScriptAtom::integer(7), ScriptAtom::integer(9)});
    EXPECT_EQ(text(getFormat(range.objectValue(), kFont)), "_sans");
    EXPECT_EQ(text(getFormat(range.objectValue(), kColor)), std::to_string(0xFF0000));

    // One character, then the whole text with the defaults.
    ScriptObject* bold = newTextFormat({ScriptAtom::undefined(), ScriptAtom::undefined(), ScriptAtom::undefined(),
                                        ScriptAtom::boolean(true)});
    call(102, {ScriptAtom::integer(0), atomOf(bold)});
    EXPECT_EQ(text(getFormat(call(101, {ScriptAtom::integer(0)}).objectValue(), kBold)), "true");
    EXPECT_EQ(text(getFormat(call(101, {ScriptAtom::integer(1)}).objectValue(), kBold)), "false");
    // Formatting a single character leaves the pending marker; the call without an index below
    // clears it and also changes the defaults that entry 104 reads.
    EXPECT_TRUE(field->pendingDefault);
    call(102, {atomOf(bold)});
    EXPECT_FALSE(field->pendingDefault);
    EXPECT_EQ(text(getFormat(call(104).objectValue(), kBold)), "true");
    call(105, {atomOf(format)});
    EXPECT_EQ(text(getFormat(call(104).objectValue(), kSize)), "20");
    // The last argument must be a TextFormat.
    const size_t formats = field->charFormats.size();
    call(102, {ScriptAtom::integer(0), atomOf(newObject())});
    EXPECT_EQ(field->charFormats.size(), formats);
}

TEST_F(TextFieldNativesTest, RemovalDepthAndRenderSettings) {
    EXPECT_EQ(show(call(106)), "5");
    FakeTextField* low = engine.newFieldNode(clip->node, "low", 10);
    // The default this value is the fixture's field, so the second field needs its own object
    // passed along.
    const ScriptAtom lowSelf = atomOf(TestTimeline::of(player->nodeTimeline(reinterpret_cast<SObject*>(low->node)))
                                          ->scriptObject);
    call(103, {}, lowSelf);
    EXPECT_TRUE(engine.removed.empty()) << "a field below depth 16384 stays";
    // The fixture's field lies at 16384 + 5 and goes. The checks after this use the low field,
    // since the removed one no longer answers.
    call(103);
    ASSERT_EQ(engine.removed.size(), 1u);
    EXPECT_EQ(engine.removed[0], opaque());
    EXPECT_TRUE(call(106).isUndefined()) << "a removed field answers nothing";

    // Entry 305 sets thickness and 307 sharpness. From version 9 they are held within 200 and 400
    // either way, so -401 becomes -400; at version 8 a thickness of 500 is stored as given.
    const struct {
        int version;
        uintptr_t setter;
        double value;
        float stored;
    } clamps[] = {{9, 305, 500, 200}, {9, 305, -500, -200}, {8, 305, 500, 500},
                  {9, 307, 500, 400}, {9, 307, -401, -400}, {10, 307, 12.5, 12.5}};
    for (const auto& c : clamps) {
        // The version that decides the clamp is the field's own.
        low->version = c.version;
        call(c.setter, {num(c.value)}, lowSelf);
        EXPECT_EQ(c.setter == 305 ? low->render.thickness : low->render.sharpness, c.stored)
            << c.version << " " << c.setter << " " << c.value;
        // The getter sits one index below its setter and must report the clamped value.
        EXPECT_EQ(show(call(c.setter - 1, {}, lowSelf)), text(num(c.stored)));
    }
    const int relayouts = low->relayouts;
    call(301, {str("subpixel")}, lowSelf);
    call(301, {str("SUBPIXEL")}, lowSelf);
    EXPECT_EQ(show(call(300, {}, lowSelf)), "'subpixel'") << "names match exactly";
    call(303, {str("advanced")}, lowSelf);
    EXPECT_EQ(show(call(302, {}, lowSelf)), "'advanced'");
    // "subpixel" and "advanced" each lay the lines out once; the refused "SUBPIXEL" adds nothing.
    EXPECT_EQ(low->relayouts, relayouts + 2);
}

TEST_F(TextFieldNativesTest, CreateTextFieldClampsTwips) {
    const ScriptAtom clipSelf = atomOf(clip->scriptObject);
    for (const int version : {7, 8}) {
        setVersion(version);
        // The arguments are name, depth, x, y, width and height in pixels, stored as twips. A
        // width of 1 << 27 would be 2684354560 twips, above INT32_MAX, so it is clamped; the
        // negative height is clamped at the other end. Positions 1 and 2 become 20 and 40.
        const ScriptAtom made =
            call(200, {str("made"), ScriptAtom::integer(3), num(1), num(2), num(1 << 27), num(-(1 << 27))}, clipSelf);
        TestNode* last = clip->node->firstChild;
        // The new field is taken from the end of the child list, where it stands even though the
        // fixture's field has a greater depth.
        while (last->nextSibling) {
            last = last->nextSibling;
        }
        FakeTextField* placed = engine.fieldOfNode(last);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->depth, 16384 + 3);
        EXPECT_EQ(placed->bounds[1], INT32_MAX);
        EXPECT_EQ(placed->bounds[3], INT32_MIN);
        EXPECT_EQ(placed->x, 20);
        EXPECT_EQ(placed->y, 40);
        EXPECT_EQ(placed->flags & 0x8u, 0x8u) << "read-only";
        // From version 8 the result is the new field (a display object's
        // handle).
        EXPECT_EQ(made.toScriptObject() == last->timeline->scriptObject.value(), version >= 8);
        EXPECT_EQ(made.isUndefined(), version < 8);
    }
    EXPECT_EQ(engine.removed.size(), 1u) << "the second field replaced the first at its depth";
    // Two of the six arguments are too few, and nothing is returned even at version 8.
    EXPECT_TRUE(call(200, {str("few"), ScriptAtom::integer(1)}, clipSelf).isUndefined());
}

TEST_F(TextFieldNativesTest, DeviceFontList) {
    const std::string longName(300, 'n');
    engine.families = {".Hidden", "Arial", longName, "Zapf"};
    const ScriptAtom fonts = call(201);
    // The name that starts with a dot is dropped and the 300-character name is cut to 256; the
    // order stays.
    EXPECT_EQ(show(fonts), "['Arial','" + longName.substr(0, 256) + "','Zapf']");
    engine.enumerationDisabled = true;
    // A disabled enumeration gives an empty array, unlike a missing text engine, which gives
    // undefined.
    EXPECT_EQ(show(call(201)), "[]");
}

TEST_F(TextFieldNativesTest, FieldRemovedWhileItsArgumentConvertsDoesNothing) {
    // A first argument whose valueOf removes the field.
    ScriptObject* hostile = newObject();
    set(hostile, "valueOf", atomOf(function([&](NativeCallInfo&) {
            engine.removeNode(opaque());
            // A valid colour is returned on purpose of the check below: if the setter still wrote
            // after the removal, the field's colour would change.
            return ScriptAtom::integer(0x00FF00);
        })));
    const uint32_t before = field->color;
    call(10, {atomOf(hostile)});
    EXPECT_EQ(engine.removed.size(), 1u) << "the conversion ran";
    EXPECT_EQ(field->color, before);
    EXPECT_TRUE(call(9).isUndefined());

    // Without text services every index does nothing.
    player->textEngine = nullptr;
    // At this index undefined is telling, because with an engine it returns an array.
    EXPECT_TRUE(call(201).isUndefined());
}

TEST_F(TextFieldNativesTest, StyleSheetsBlockEditsAndReapplyThroughTheTree) {
    EXPECT_TRUE(call(59).isUndefined());
    ScriptObject* sheet = newObject();
    call(60, {atomOf(sheet)});
    EXPECT_EQ(call(59), atomOf(sheet));
    // Assigning a sheet applies it at once, so the later re-apply brings this count to 2.
    EXPECT_EQ(field->styleSheetApplied, 1);
    // With a style sheet, formats and replacements do nothing.
    ScriptObject* format = newTextFormat({ScriptAtom::undefined(), ScriptAtom::integer(30)});
    call(102, {atomOf(format)});
    call(100, {str("replaced")});
    call(107, {ScriptAtom::integer(0), ScriptAtom::integer(2), str("x")});
    EXPECT_EQ(field->text, "first\rsecond\rthird");
    // A whole-text format would have cleared the marker, so it shows that call 102 was refused
    // too.
    EXPECT_TRUE(field->pendingDefault);

    // Re-applying the sheet reaches every field that uses it, however deep.
    TestNode* parent = clip->node;
    // A walk that used a stack frame for each level would go 5000 calls deep to reach the field at
    // the bottom.
    for (int depth = 0; depth < 5000; ++depth) {
        TestNode* child = player->newNode(6, nullptr);
        parent->addChild(child);
        parent = child;
    }
    FakeTextField* deep = engine.newFieldNode(parent, "deep", 16384);
    FakeTextField* other = engine.newFieldNode(clip->node, "other", 16390);
    // The sheet is put straight into the fake, without the setter, so this field's count starts at
    // 0 and a single re-apply makes it 1.
    deep->styleSheet = sheet;
    other->styleSheet = newObject();
    // The walk over the tree starts from these nodes; without them it has no way to the fields.
    engine.roots = {reinterpret_cast<SObject*>(clip->node)};
    Call c;
    // The sheet is the this value, and fields are matched by that very object, so the field with a
    // different sheet is left alone.
    c.thisValue = atomOf(sheet);
    callTable(StyleSheetObject::kTable, StyleSheetObject::kApply, c);
    EXPECT_EQ(field->styleSheetApplied, 2);
    EXPECT_EQ(deep->styleSheetApplied, 1);
    EXPECT_EQ(deep->dirtyMarks, 1);
    EXPECT_EQ(other->styleSheetApplied, 0);

    // Any other value removes the sheet; edits work again.
    call(60, {str("none")});
    EXPECT_TRUE(call(59).isUndefined());
    // The selection is stored backwards, from 4 to 1, to see it put in order. The replaced range 0
    // to 5 covers "first" and leaves the break at index 5.
    field->selectionBegin = 4;
    field->selectionEnd = 1;
    call(107, {ScriptAtom::integer(0), ScriptAtom::integer(5), str("1st")});
    EXPECT_EQ(field->text, "1st\rsecond\rthird");
    EXPECT_EQ(std::make_pair(field->selectionBegin, field->selectionEnd), std::make_pair(1, 4))
        << "the previous selection comes back in order";
    call(107, {ScriptAtom::integer(3), ScriptAtom::integer(2), str("no")});
    EXPECT_EQ(field->text, "1st\rsecond\rthird") << "an end before the beginning replaces nothing";
    // Entry 100 replaces what is selected, here the three characters of "1st".
    field->selectionBegin = 0;
    field->selectionEnd = 3;
    call(100, {str("one")});
    EXPECT_EQ(field->text, "one\rsecond\rthird");
}

TEST_F(TextFieldNativesTest, RestrictAndMeasuresThroughTheMatrix) {
    EXPECT_EQ(show(call(53)), "null");
    call(54, {str("a-z")});
    EXPECT_EQ(show(call(53)), "'a-z'");
    call(54, {ScriptAtom::null()});
    EXPECT_EQ(show(call(53)), "null");

    field->textWidth = 400;
    field->textHeight = 200;
    EXPECT_EQ(show(call(49)), "20") << "no matrix: twips / 20";
    field->hasMatrix = true;
    field->matrix.form = kMatrixFormFixed;
    // The scale of 2 doubles both measures: 400 twips are 20 pixels and read 40, and 200 twips are
    // 10 and read 20.
    matrixSet(&field->matrix, 2, 0, 0, 2, 0, 0);
    EXPECT_EQ(show(call(49)), "40");
    EXPECT_EQ(show(call(51)), "20");
    field->flags |= 0x100;  // embedded fonts are measured without the matrix
    EXPECT_EQ(show(call(49)), "20");
    field->flags &= ~0x100u;

    // At version 8 the number is stored as it comes. From 9 it is taken as pixels: 10 / 2 * 20 =
    // 100 twips, and the getter turns that back into 10.
    setVersion(8);
    call(24, {ScriptAtom::integer(7)});
    EXPECT_EQ(field->hscroll, 7);
    EXPECT_EQ(field->flags & 0x80000u, 0x80000u);
    setVersion(9);
    call(24, {ScriptAtom::integer(10)});
    EXPECT_EQ(field->hscroll, 100) << "10 pixels at scale 2 are 100 twips";
    EXPECT_EQ(show(call(23)), "10");
}

TEST_F(TextFieldNativesTest, FiltersAndEmbeddedFontsOff) {
    ScriptObject* filters = player->keep(player->newArrayObject(0));
    call(309, {atomOf(filters)});
    EXPECT_EQ(call(308), atomOf(filters));
    // Entry 30 is the setter of embedFonts, property 14. Only the step from on to off invalidates
    // the surface, so three writes give one invalidation.
    call(29 + 1, {ScriptAtom::boolean(false)});
    EXPECT_EQ(field->surfaceInvalidations, 0) << "embedFonts was already off";
    call(29 + 1, {ScriptAtom::boolean(true)});
    call(29 + 1, {ScriptAtom::boolean(false)});
    EXPECT_EQ(field->surfaceInvalidations, 1);
}
