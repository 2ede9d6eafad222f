// Static text in device fonts: a DefineText over a DefineFont of no glyphs
// with its DefineFontInfo goes to the device-text hook as runs of codes with
// device x steps, through the render traversal when the list draws static
// text with device fonts; the font check runs once and its verdicts stay.
#include "player/display/text/DeviceStaticText.h"
#include "player/display/text/StaticText.h"
#include "player/swf/CharacterDictionary.h"
#include "tests/player/display/RenderTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <ctime>
#include <string>
#include <vector>

namespace device_static_text_test {

constexpr uint16_t kFontId = 1;
constexpr uint16_t kTextId = 2;
constexpr uint8_t kDeviceFlags = 0x10;

// The hook of a platform that knows some font names: it records every
// lookup and every run.
class RecordingDeviceTextHook : public DeviceTextHook {
public:
    bool deviceFontExists(const std::string& name) override
    {
        lookups.push_back(name);
        for (const std::string& known : knownNames) {
            if (known == name)
                return true;
        }
        return false;
    }
    void drawDeviceTextRun(const DeviceTextRun& run, void* context) override
    {
        runs.push_back(run);
        contexts.push_back(context);
    }

    std::vector<std::string> knownNames{"Device Sans"};
    std::vector<std::string> lookups;
    std::vector<DeviceTextRun> runs;
    std::vector<void*> contexts;
};

struct DeviceTextMovie {
    int version = 10;
    std::string fontName = "Device Sans";
    uint8_t infoFlags = kDeviceFlags;
    int infoVersion = 1;
    std::vector<uint16_t> codes{'A', 'B', 'C', 'D'};
    int textVersion = 1;
    std::vector<swftest::TextRecord> records;
};

swftest::TextRecord recordOf(std::vector<uint32_t> indices, int16_t advance, std::optional<swftest::Rgba> colour = {})
{
    swftest::TextRecord r;
    r.fontId = kFontId;
    r.height = 400;
    r.color = colour;
    r.xOffset = 40;
    r.yOffset = 300;
    for (uint32_t i : indices)
        r.glyphs.push_back(swftest::GlyphEntry{i, advance});
    return r;
}

class DeviceStaticTextTest : public RenderTest {
protected:
    void TearDown() override
    {
        player->deviceTextHookForTest = nullptr;
        RenderTest::TearDown();
    }

    // Plays the movie with the text at depth 1 and answers its node.
    SObject* play(const DeviceTextMovie& wanted)
    {
        swftest::SwfMovieBuilder b;
        b.version(wanted.version);
        b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
        swftest::DefineFont font;
        font.id = kFontId;
        // No glyphs: one offset of 0 (an empty body would stop the movie).
        font.offsets = std::vector<uint16_t>{0};
        b.add(swftest::defineFont(font));
        swftest::DefineFontInfo info;
        info.version = wanted.infoVersion;
        info.fontId = kFontId;
        info.name = wanted.fontName;
        info.codes = wanted.codes;
        info.flags = wanted.infoFlags;
        b.add(swftest::defineFontInfo(info));
        swftest::DefineText t;
        t.version = wanted.textVersion;
        t.id = kTextId;
        t.bounds = {0, 40 * 20, 0, 20 * 20, {}};
        t.records = wanted.records;
        b.add(swftest::defineText(t));
        swftest::PlaceObject2 place;
        place.depth = 1;
        place.characterId = kTextId;
        b.add(swftest::placeObject2(place));
        b.add(swftest::showFrame());
        b.add(swftest::end());
        ScriptPlayer* m = installRootMovie(b);
        attach(40, 20);
        player->deviceTextHookForTest = &hook;
        EXPECT_EQ(m->seekFrame(0, false), 0);
        SObject* root = m->rootNode();
        return root ? static_cast<SObject*>(root->firstChild) : nullptr;
    }
    // The node's own draw through the device path under a drawing matrix
    // of a uniform 16.16 scale.
    bool drawAtScale(SObject* node, int32_t scale)
    {
        MATRIX m;
        matrixSetScale(scale, scale, &m);
        return DeviceStaticText::draw(node, m, &state, &hook, &hook);
    }
    static std::vector<uint16_t> codesOf(const DeviceTextRun& run)
    {
        return std::vector<uint16_t>(run.codes, run.codes + run.count);
    }
    static std::vector<int32_t> stepsOf(const DeviceTextRun& run)
    {
        return std::vector<int32_t>(run.steps, run.steps + run.count);
    }

    RecordingDeviceTextHook hook;
};

TEST_F(DeviceStaticTextTest, TheRenderTraversalHandsTheRunsToTheHook)
{
    DeviceTextMovie wanted;
    wanted.records = {recordOf({0, 1, 2, 3}, 30, swftest::Rgba{0x12, 0x34, 0x56, 0xFF})};
    SObject* node = play(wanted);
    ASSERT_NE(node, nullptr);
    list->deviceStaticText = 1;
    list->invalidateAll();
    list->updateScreen();
    ASSERT_EQ(hook.runs.size(), 1u);
    const DeviceTextRun& run = hook.runs[0];
    EXPECT_EQ(codesOf(run), (std::vector<uint16_t>{'A', 'B', 'C', 'D'}));
    // 30 twips at 1/20 pixel: the accumulated 1.5, 3, 4.5 and 6 pixels
    // rounded, each step what the sum before it lacks.
    EXPECT_EQ(stepsOf(run), (std::vector<int32_t>{2, 1, 2, 1}));
    EXPECT_EQ(run.fontName, "Device Sans");
    EXPECT_EQ(run.height, 400);
    EXPECT_EQ((std::vector<uint8_t>(run.colour, run.colour + 4)), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xFF}));
    // Twips (40, 300) on the stage: pixels (2, 15); the glyph scale is
    // height / 1024 under the stage's 1/20.
    EXPECT_EQ(run.matrix.tx, 2);
    EXPECT_EQ(run.matrix.ty, 15);
    EXPECT_TRUE(run.floatMatrix);
    EXPECT_NEAR(matrixGetA(&run.matrix), 400.0 / 1024.0 / 20.0, 1e-6);
    EXPECT_NEAR(matrixGetD(&run.matrix), 400.0 / 1024.0 / 20.0, 1e-6);
    // The context is the list's drawing target; the node counts as drawn.
    EXPECT_EQ(hook.contexts[0], static_cast<void*>(list->displayContext));
    EXPECT_TRUE(node->flags & SObject::Drawn);
    EXPECT_EQ(hook.lookups, (std::vector<std::string>{"Device Sans"}));

    // A list that does not draw static text with device fonts never asks.
    hook.runs.clear();
    list->deviceStaticText = 0;
    list->invalidateAll();
    list->updateScreen();
    EXPECT_TRUE(hook.runs.empty());
}

// The font check: name lookup and the info flags' top four bits.
struct FontCheckCase {
    const char* what;
    std::string name;
    uint8_t flags;
    bool handled;
    uint8_t fontState;
};

class DeviceFontCheckTest : public DeviceStaticTextTest, public ::testing::WithParamInterface<FontCheckCase> {};

TEST_P(DeviceFontCheckTest, FontsAreCheckedOnceAndUnusableOnesStaySkipped)
{
    const FontCheckCase& c = GetParam();
    DeviceTextMovie wanted;
    wanted.fontName = c.name;
    wanted.infoFlags = c.flags;
    wanted.codes = {'A', 'B'};
    wanted.records = {recordOf({0, 1}, 20)};
    SObject* node = play(wanted);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(drawAtScale(node, 0x10000), c.handled);
    EXPECT_EQ(drawAtScale(node, 0x10000), c.handled);
    // One lookup however often the text is drawn.
    EXPECT_EQ(hook.lookups, (std::vector<std::string>{c.name}));
    EXPECT_EQ(hook.runs.size(), c.handled ? 2u : 0u);
    SCharacter* font = CharacterDictionary::find(node->character->m_player, kFontId);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->u.font.deviceFontState, c.fontState);
    EXPECT_EQ(node->character->u.text.deviceTextState,
              c.handled ? DeviceStaticText::kTextChecked : DeviceStaticText::kTextUnusable);
    EXPECT_FALSE(player->quitRequested());
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, DeviceFontCheckTest,
    ::testing::Values(FontCheckCase{"known name, device flags", "Device Sans", 0x10, true, DeviceStaticText::kFontUsable},
                      FontCheckCase{"device flags with bold", "Device Sans", 0x12, true, DeviceStaticText::kFontUsable},
                      FontCheckCase{"unknown name", "No Such Face", 0x10, false, DeviceStaticText::kFontUnusable},
                      FontCheckCase{"no device flags", "Device Sans", 0x00, false, DeviceStaticText::kFontUnusable},
                      FontCheckCase{"small-text bit too", "Device Sans", 0x30, false, DeviceStaticText::kFontUnusable},
                      FontCheckCase{"ANSI flag only", "Device Sans", 0x08, false, DeviceStaticText::kFontUnusable}));

TEST_F(DeviceStaticTextTest, OnlyDefineTextWithDeviceFontsIsHandled)
{
    // DefineText2 takes the glyph path.
    DeviceTextMovie wanted;
    wanted.textVersion = 2;
    wanted.records = {recordOf({0, 1}, 20)};
    SObject* node = play(wanted);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(drawAtScale(node, 0x10000));
    EXPECT_TRUE(hook.lookups.empty());
    EXPECT_EQ(node->character->u.text.deviceTextState, DeviceStaticText::kTextUnchecked);
}

// The loader refuses an info block cut inside its name; a block that the
// font record holds shorter than its name (here cut after the loader's
// check) stops the player instead of reading past it.
TEST_F(DeviceStaticTextTest, ATruncatedFontNameAsksThePlayerToQuit)
{
    DeviceTextMovie wanted;
    wanted.records = {recordOf({0}, 20)};
    SObject* node = play(wanted);
    ASSERT_NE(node, nullptr);
    SCharacter* font = CharacterDictionary::find(node->character->m_player, kFontId);
    ASSERT_NE(font, nullptr);
    ASSERT_FALSE(player->quitRequested());
    font->u.font.fontInfoLength = 4;
    EXPECT_FALSE(drawAtScale(node, 0x10000));
    EXPECT_TRUE(player->quitRequested());
    EXPECT_TRUE(hook.lookups.empty());
    EXPECT_TRUE(hook.runs.empty());
    EXPECT_EQ(node->character->u.text.deviceTextState, DeviceStaticText::kTextUnusable);
}

// Device x steps by version: the fixed form before SWF 8 (16.16 products
// rounded at bit 15), the float form after; both keep the steps' sum on the
// rounded accumulated advance.
struct StepCase {
    int version;
    bool floatMatrix;
    int32_t yScale64;
};

class DeviceTextStepsTest : public DeviceStaticTextTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(DeviceTextStepsTest, StepsFollowTheAccumulatedAdvanceInEitherMatrixForm)
{
    const StepCase& c = GetParam();
    DeviceTextMovie wanted;
    wanted.version = c.version;
    wanted.records = {recordOf({0, 1, 2, 3}, 3)};
    SObject* node = play(wanted);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(player->rootVersion, c.version);
    ASSERT_TRUE(drawAtScale(node, 0x8000));
    ASSERT_EQ(hook.runs.size(), 1u);
    const DeviceTextRun& run = hook.runs[0];
    EXPECT_EQ(stepsOf(run), (std::vector<int32_t>{2, 1, 2, 1}));
    EXPECT_EQ(run.floatMatrix, c.floatMatrix);
    EXPECT_EQ(matrixIsFloat(&run.matrix), c.floatMatrix);
    EXPECT_NEAR(matrixGetD(&run.matrix), 0.1953125, 1e-6);
    EXPECT_EQ(run.yScale64, c.yScale64);
    EXPECT_EQ(run.xToYRatio, c.floatMatrix ? 0 : 0x10000);
}

// Height 400 under a drawing scale of 0.5: the glyph's y scale is
// 400 / 1024 / 2 = 0.1953125, 12.5 in 1/64 units.
INSTANTIATE_TEST_SUITE_P(Versions, DeviceTextStepsTest,
                         ::testing::Values(StepCase{7, false, 13}, StepCase{8, true, 0}, StepCase{10, true, 0}));

// A record of more glyphs than one run holds is split; the second run
// starts where the first one's advance ended.
TEST_F(DeviceStaticTextTest, LongRecordsSplitIntoRunsOf126Codes)
{
    std::vector<uint32_t> indices(130);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint32_t>(i % 4);
    DeviceTextMovie wanted;
    wanted.records = {recordOf(indices, 20)};
    SObject* node = play(wanted);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(drawAtScale(node, 0x10000));
    ASSERT_EQ(hook.runs.size(), 2u);
    EXPECT_EQ(hook.runs[0].count, DeviceTextRun::kMaxCodes);
    EXPECT_EQ(hook.runs[1].count, 4);
    EXPECT_EQ(hook.runs[0].matrix.tx, 40);
    EXPECT_EQ(hook.runs[1].matrix.tx, 40 + 126 * 20);
    EXPECT_EQ(hook.runs[1].codes[0], 'C');  // index 126 % 4
    for (const DeviceTextRun& run : hook.runs) {
        for (int32_t i = 0; i < run.count; ++i)
            EXPECT_EQ(run.steps[i], 20);
    }
}

// A megabyte of text records: every glyph reaches the hook once, in runs,
// within a processor-time bound.
TEST_F(DeviceStaticTextTest, AMegabyteOfRecordsIsWalkedInTime)
{
    constexpr int kRecords = 4200;
    constexpr int kGlyphsPerRecord = 255;
    DeviceTextMovie wanted;
    std::vector<uint32_t> indices(kGlyphsPerRecord);
    for (int i = 0; i < kGlyphsPerRecord; ++i)
        indices[i] = static_cast<uint32_t>(i % 4);
    const swftest::TextRecord record = recordOf(indices, 20);
    wanted.records.assign(kRecords, record);
    SObject* node = play(wanted);
    ASSERT_NE(node, nullptr);
    ASSERT_GT(node->character->m_dataLength, 1 << 20);
    hook.runs.reserve(kRecords * 3);
    const std::clock_t start = std::clock();
    ASSERT_TRUE(drawAtScale(node, 0x10000));
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_LT(seconds, 30.0 * testsupport::kSanitizerSlowdown);
    int64_t codes = 0;
    for (const DeviceTextRun& run : hook.runs)
        codes += run.count;
    EXPECT_EQ(codes, int64_t{kRecords} * kGlyphsPerRecord);
    // 255 glyphs: runs of 126, 126 and 3.
    EXPECT_EQ(hook.runs.size(), static_cast<size_t>(kRecords) * 3);
}

// Wide codes, and DefineFontInfo2's language byte from SWF 6 on.
struct CodeCase {
    const char* what;
    int infoVersion;
    uint8_t flags;
    std::vector<uint16_t> codes;
};

class DeviceTextCodesTest : public DeviceStaticTextTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(DeviceTextCodesTest, CodesComeFromTheInfoBlocksCodeTable)
{
    const CodeCase& c = GetParam();
    DeviceTextMovie wanted;
    wanted.infoVersion = c.infoVersion;
    wanted.infoFlags = c.flags;
    wanted.codes = c.codes;
    wanted.records = {recordOf({2, 0, 1}, 20)};
    SObject* node = play(wanted);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(drawAtScale(node, 0x10000));
    ASSERT_EQ(hook.runs.size(), 1u);
    EXPECT_EQ(codesOf(hook.runs[0]), (std::vector<uint16_t>{c.codes[2], c.codes[0], c.codes[1]}));
}

INSTANTIATE_TEST_SUITE_P(Codes, DeviceTextCodesTest,
                         ::testing::Values(CodeCase{"narrow", 1, 0x10, {'x', 'y', 'z'}},
                                           CodeCase{"wide", 1, 0x11, {0x4E2D, 0x6587, 0x5B57}},
                                           CodeCase{"info2", 2, 0x11, {0x0416, 0x0436, 0x00E9}}));

}  // namespace device_static_text_test
