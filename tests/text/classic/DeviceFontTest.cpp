// The device-font text device over the system's fonts: face lists resolved
// name by name with the last-resort faces, the generic face names, pixel
// sizes, measuring with real DejaVu faces, the font cache and the family
// list. The fonts come from a fontconfig file of the tests' own that lists
// only the DejaVu faces and maps a few platform face names onto them.

#include "tests/support/text/PrivateFontConfig.h"
#include "tests/text/classic/ClassicTextTest.h"
#include "text/classic/CTEDevice.h"
#include "text/classic/CTETextServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// (platform face name, DejaVu family or PostScript name it stands for).
const tyk::test::FontAliases kFaceStandIns = {
    {"Helvetica", "DejaVu Sans"},
    {"Helvetica-Bold", "DejaVuSans-Bold"},
    {"TimesNewRomanPSMT", "DejaVu Serif"},
    {"AppleGothic", "DejaVu Serif"},
    {"STHeitiSC-Light", "DejaVu Sans Mono"},
    {"STHeitiTC-Light", "DejaVu Sans Mono"},
    {"HiraKakuProN-W3", "DejaVu Sans Mono"},
    {"\xE3\x83\x92\xE3\x83\xA9\xE3\x82\xAE\xE3\x83\x8E\xE6\x98\x8E\xE6\x9C\x9D Pro W3", "DejaVu Serif"},
};

const auto* const kDejaVuEnvironment =
    ::testing::AddGlobalTestEnvironment(tyk::test::PrivateFontConfig::dejaVu("zinth-cte-fonts-", kFaceStandIns));

class DeviceFontTest : public ClassicTextTest {
protected:
    void TearDown() override {
        for (RichEdit* field : m_deviceFields) {
            delete field;
        }
        m_deviceFields.clear();
        // The registry's fonts live on the fixed heap the collector fixture
        // tears down.
        releaseTextServices();
        ClassicTextTest::TearDown();
    }

    RichEdit* makeDeviceField(int version, const char* face, int32_t size, uint32_t flags, uint32_t fieldFlags = 0) {
        services.version = version;
        auto* device = new CTEDevice(&cache);
        ECharFormat format;
        format.set(face, size, flags, 0xFF000000u, version);
        auto* field = new (gc) RichEdit(&services, device, &format, fieldFlags);
        m_deviceFields.push_back(field);
        return field;
    }

    static CTEDevice* cteOf(RichEdit* field) { return static_cast<CTEDevice*>(field->device); }

    // Applies a format to the field's device inside a drawing section and
    // answers the face that resolved.
    std::string resolve(RichEdit* field, const char* face, int32_t size, uint32_t flags, int version) {
        ECharFormat format;
        format.set(face, size, flags, 0xFF000000u, version);
        EDrawingSection section(field->device);
        format.applyToDevice(field->device, version);
        return cteOf(field)->uiFont.faceName;
    }

    // Width in pixels of ASCII text in a format.
    double widthOf(RichEdit* field, const char* face, int32_t size, uint32_t flags, const std::string& text,
                   int32_t* height = nullptr) {
        int version = services.version;
        ECharFormat format;
        format.set(face, size, flags, 0xFF000000u, version);
        std::vector<EChar> cells(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            cells[i].code = static_cast<uint8_t>(text[i]);
        }
        EDrawingSection section(field->device);
        format.applyToDevice(field->device, version);
        return field->device->measureText(cells.data(), static_cast<int>(cells.size()), version, height);
    }

    DeviceFontCache cache;

private:
    std::vector<RichEdit*> m_deviceFields;
};

TEST(DeviceGenericFaces, NamesMapWholeIgnoringAsciiCase) {
    struct Case {
        const char* name;
        const char* field;
        const char* engine;
    };
    const Case cases[] = {
        {"_sans", "Helvetica", "Arial"},
        {"_SANS", "Helvetica", "Arial"},
        {"_Serif", "Times New Roman", "Times New Roman"},
        {"_typewriter", "Courier New", "Courier New"},
        {"_\x83\x53\x83\x56\x83\x62\x83\x4E", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "Hiragino Kaku Gothic ProN",
         "Hiragino Kaku Gothic ProN"},
        {"_\x93\x99\x95\x9D", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"_\xE7\xAD\x89\xE5\xB9\x85", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"_\x96\xBE\x92\xA9", "Heiti J", "Heiti J"},
        {"\xE6\x98\x8E\xE6\x9C\x9D", "Heiti J", "Heiti J"},
        // The UTF-8 Mincho name is listed without its underscore only.
        {"_\xE6\x98\x8E\xE6\x9C\x9D", "_\xE6\x98\x8E\xE6\x9C\x9D", "_\xE6\x98\x8E\xE6\x9C\x9D"},
        {"_sans,Arial", "_sans,Arial", "_sans,Arial"},
        {"_sans ", "_sans ", "_sans "},
        {"Verdana", "Verdana", "Verdana"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTEDevice::mapGenericFace(c.name), c.field) << c.name;
        EXPECT_EQ(CTEDevice::mapGenericFaceForEngine(c.name), c.engine) << c.name;
    }
}

TEST_F(DeviceFontTest, FaceListsResolveToTheFirstInstalledNameElseTheLastResort) {
    struct Case {
        int version;
        int language;
        uint32_t flags;
        std::string faces;
        std::string expected;
    };
    const Case cases[] = {
        {10, 1, 0, "NoSuchFace,Helvetica,DejaVu Serif", "Helvetica"},
        {10, 1, 0, "_sans", "Helvetica"},
        {10, 1, 0, "_SANS", "Helvetica"},
        // A list is not mapped: "_sans" is tried as a name and is not installed.
        {10, 1, 0, "_sans,DejaVu Serif", "DejaVu Serif"},
        {10, 1, 0, ",,DejaVu Sans Mono", "DejaVu Sans Mono"},
        {10, 1, 0, "NoSuchFace", "Times New Roman"},
        {10, 3, 0, "NoSuchFace", "AppleGothic"},
        {10, 4, 0, "NoSuchFace", "Heiti SC"},
        {10, 5, 0, "NoSuchFace", "Heiti TC"},
        // Japanese: a Mincho name falls to Hiragino Mincho, which is installed.
        {10, 2, 0, "MS Mincho", "\xE3\x83\x92\xE3\x83\xA9\xE3\x82\xAE\xE3\x83\x8E\xE6\x98\x8E\xE6\x9C\x9D Pro W3"},
        // Any other name falls to Osaka, which is not: the Japanese Gothic.
        {10, 2, 0, "NoSuch Gothic", "Hiragino Kaku Gothic ProN"},
        {6, 4, 0, "NoSuchFace", "Heiti SC"},
        // Up to SWF 5 the language does not count, the Japanese-face bit does.
        {5, 4, 0, "NoSuchFace", "Times New Roman"},
        {5, 1, kCharFormatJapaneseFace, "NoSuchFace", "Hiragino Kaku Gothic ProN"},
        {5, 1, kCharFormatJapaneseFace, "DejaVu Sans", "DejaVu Sans"},
        // Shift-JIS bytes are not UTF-8 unless mapped first.
        {10, 1, 0, "\x83\x53\x83\x56\x83\x62\x83\x4E", "Times New Roman"},
        {10, 1, 0, "_\x83\x53\x83\x56\x83\x62\x83\x4E", "Hiragino Kaku Gothic ProN"},
    };
    for (const Case& c : cases) {
        services.languageCode = c.language;
        RichEdit* field = makeDeviceField(c.version, "DejaVu Sans", -240, 0);
        EXPECT_EQ(resolve(field, c.faces.c_str(), -240, c.flags, c.version), c.expected)
            << c.faces.substr(0, 40) << " at version " << c.version << ", language " << c.language;
        EXPECT_NE(cteOf(field)->tykFont, nullptr) << c.faces.substr(0, 40);
    }
}

TEST_F(DeviceFontTest, AFaceNoFontMatchesFallsToTheDefaultFace) {
    // Heiti J is not installed: the last-resort name is kept out of the
    // mapping table, so a Mincho list ending there still measures.
    services.languageCode = 1;
    RichEdit* field = makeDeviceField(10, "DejaVu Sans", -240, 0);
    DeviceFont font;
    EXPECT_FALSE(CTEDevice::resolveUIFont(nullptr, "Heiti J", &font, 12, 0));
    DeviceFont stand = CTEDevice::createUIFont("Heiti J", 0, 12);
    ASSERT_TRUE(stand);
    EXPECT_NE(stand.faceName, "Heiti J");
    EXPECT_FALSE(CTEDevice::createUIFont("\xFF\xFE", 0, 12)) << "a name that is not UTF-8 gives no font";
    EXPECT_GT(widthOf(field, "NoSuchFace", -240, 0, "Hello"), 0);
}

TEST_F(DeviceFontTest, PixelSizesFollowTheFieldMatrixAndVersion) {
    struct Case {
        int version;
        int32_t size;
        bool floatMatrix;
        float scale;
        int32_t fixedScale;
        float expected;
    };
    const Case cases[] = {
        {10, -240, true, 0.05f, 0, 12.0f},
        {10, 2400, true, 0.05f, 0, 12.0f},  // a non-negative size is tenths
        {10, -270, true, 0.05f, 0, 14.0f},  // 13.5 rounds to even
        {10, -250, true, 0.05f, 0, 12.0f},
        {10, -240, true, 0.0f, 0, 1.0f},    // never 0 above SWF 7
        {10, -240, true, 0.1f, 0, 24.0f},
        {7, -240, false, 0, 3277, 12.0f},
        {7, -240, false, 0, 3276, 11.0f},   // 11.997 truncates
        {7, -240, false, 0, 0, 0.0f},
        {6, -480, false, 0, 3277, 24.0f},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeDeviceField(c.version, "DejaVu Sans", c.size, 0);
        if (c.floatMatrix) {
            matrixSetScaleFloat(c.scale, c.scale, &field->matrix);
        } else {
            matrixSetScale(c.fixedScale, c.fixedScale, &field->matrix);
        }
        ECharFormat format;
        format.set("DejaVu Sans", c.size, 0, 0, c.version);
        EXPECT_EQ(CTEDevice::getPixelSize(format, field), c.expected)
            << "size " << c.size << " at version " << c.version;
    }
}

TEST_F(DeviceFontTest, MeasuringIsConsistentAcrossSizesAndStyles) {
    struct Case {
        const char* face;
        const char* text;
    };
    const Case cases[] = {
        {"DejaVu Sans", "Hamburgefonstiv"},
        {"DejaVu Serif", "The quick brown fox"},
        {"Helvetica", "Hamburgefonstiv"},
        {"DejaVu Sans Mono", "0123456789"},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeDeviceField(10, c.face, -240, 0);
        int32_t height12 = 0;
        int32_t height24 = 0;
        double regular = widthOf(field, c.face, -240, 0, c.text, &height12);
        double bold = widthOf(field, c.face, -240, kCharFormatBold, c.text);
        double doubled = widthOf(field, c.face, -480, 0, c.text, &height24);
        EXPECT_GT(regular, 0) << c.face;
        EXPECT_GT(bold, regular) << c.face << ": bold is wider";
        // Each width is truncated once: doubling the size doubles it within a pixel.
        EXPECT_NEAR(doubled, 2 * regular, 2.0) << c.face;
        EXPECT_NEAR(height24, 2 * height12, 2.0) << c.face;
        // The line height is about the size: between three quarters and one
        // and a half of it for these faces.
        EXPECT_GE(height12, 9) << c.face;
        EXPECT_LE(height12, 18) << c.face;
        // Widths add up over a split within the truncation of both halves.
        std::string text(c.text);
        std::string left = text.substr(0, text.size() / 2);
        std::string right = text.substr(text.size() / 2);
        double sum = widthOf(field, c.face, -480, 0, left) + widthOf(field, c.face, -480, 0, right);
        EXPECT_NEAR(doubled, sum, 2.0) << c.face;
    }
    RichEdit* mono = makeDeviceField(10, "DejaVu Sans Mono", -240, 0);
    EXPECT_EQ(widthOf(mono, "DejaVu Sans Mono", -480, 0, "iiiiiiiiii"),
              widthOf(mono, "DejaVu Sans Mono", -480, 0, "WWWWWWWWWW"))
        << "a monospaced face gives every letter the same advance";
}

TEST_F(DeviceFontTest, SpacesLandThePenOnAWholePixel) {
    RichEdit* field = makeDeviceField(10, "DejaVu Sans", -260, 0);
    // At 13 pixels "i" advances a fraction of a pixel; the space after it
    // ends on a whole pixel, so widths of "i" + spaces step in whole pixels
    // from the ceiling of the first space's end.
    double one = widthOf(field, "DejaVu Sans", -260, 0, "i ");
    double two = widthOf(field, "DejaVu Sans", -260, 0, "i  ");
    double three = widthOf(field, "DejaVu Sans", -260, 0, "i   ");
    EXPECT_EQ(two - one, three - two);
    EXPECT_GT(two - one, 0);
    double letter = widthOf(field, "DejaVu Sans", -260, 0, "i");
    EXPECT_GT(one, letter);
}

TEST_F(DeviceFontTest, CharactersMissingFromTheFaceMeasureInAFallbackFace) {
    RichEdit* field = makeDeviceField(10, "DejaVu Sans Mono", -240, 0);
    EXPECT_EQ(widthOf(field, "DejaVu Sans Mono", -240, 0, ""), 0);
    // U+2603 is in none of the fonts: the current font's missing glyph measures.
    std::vector<EChar> cells(2);
    cells[0].code = 0x2603;
    cells[1].code = 'a';
    ECharFormat format;
    format.set("DejaVu Sans Mono", -240, 0, 0, 10);
    EDrawingSection section(field->device);
    format.applyToDevice(field->device, 10);
    for (const char* language : {"en-US", "zh-Hant", "zh-Hans", "ja"}) {
        cteOf(field)->preferredLanguage = language;
        EXPECT_GT(field->device->measureText(cells.data(), 2, 10, nullptr), 0) << language;
    }
}

TEST_F(DeviceFontTest, AFallbackFaceStaysCurrentForTheRestOfTheRun) {
    // U+01C4 is in DejaVu Serif but not in DejaVu Sans Mono; the Latin
    // fallback list names Times New Roman, which stands for DejaVu Serif
    // here. From there on the run measures as if set in the serif face.
    RichEdit* field = makeDeviceField(10, "DejaVu Sans Mono", -480, 0);
    auto measure = [&](const char* face, std::initializer_list<uint16_t> codes) {
        std::vector<EChar> cells(codes.size());
        size_t i = 0;
        for (uint16_t code : codes) {
            cells[i++].code = code;
        }
        ECharFormat format;
        format.set(face, -480, 0, 0, 10);
        EDrawingSection section(field->device);
        format.applyToDevice(field->device, 10);
        return field->device->measureText(cells.data(), static_cast<int>(cells.size()), 10, nullptr);
    };
    struct Case {
        std::initializer_list<uint16_t> codes;
    };
    const Case cases[] = {{{0x01C4}}, {{0x01C4, 'i', 'i', 'i'}}, {{0x01C4, 'W', ' ', 'm'}}};
    for (const Case& c : cases) {
        EXPECT_EQ(measure("DejaVu Sans Mono", c.codes), measure("DejaVu Serif", c.codes)) << c.codes.size();
    }
    // Before the missing character the monospaced face measures.
    double mono = measure("DejaVu Sans Mono", {'i', 'i', 'i', 'i', 'i', 'i'});
    EXPECT_EQ(mono, measure("DejaVu Sans Mono", {'W', 'W', 'W', 'W', 'W', 'W'}));
    EXPECT_NE(mono, measure("DejaVu Serif", {'i', 'i', 'i', 'i', 'i', 'i'}));
}

TEST_F(DeviceFontTest, AnEqualFormatIsNotResolvedAgain) {
    RichEdit* field = makeDeviceField(10, "DejaVu Sans", -240, 0);
    CTEDevice* device = cteOf(field);
    ECharFormat first;
    first.set("DejaVu Sans", -240, 0, 0, 10);
    ECharFormat same = first;
    ECharFormat other;
    other.set("DejaVu Serif", -240, 0, 0, 10);
    EDrawingSection section(device);
    int before = device->resolutions;
    first.applyToDevice(device, 10);
    same.applyToDevice(device, 10);
    EXPECT_EQ(device->resolutions, before + 1);
    other.applyToDevice(device, 10);
    EXPECT_EQ(device->resolutions, before + 2);
    EXPECT_EQ(device->uiFont.faceName, "DejaVu Serif");
}

TEST_F(DeviceFontTest, AScaleChangeResolvesTheFontAtTheNewSize) {
    // The field's stage matrix doubles while a drawing section is open (a
    // stage scale change met during drawing): the same format must give the
    // font at the new pixel size, not the one resolved before.
    RichEdit* field = makeDeviceField(10, "DejaVu Sans", -240, 0);
    CTEDevice* device = cteOf(field);
    matrixSetScaleFloat(0.05f, 0.05f, &field->matrix);
    ECharFormat format;
    format.set("DejaVu Sans", -240, 0, 0, 10);
    EDrawingSection section(device);
    format.applyToDevice(device, 10);
    EXPECT_EQ(device->uiFont.pointSize, 12);
    const double narrow = widthOf(field, "DejaVu Sans", -240, 0, "scaled");
    matrixSetScaleFloat(0.1f, 0.1f, &field->matrix);
    field->invalidateMetrics();
    format.applyToDevice(device, 10);
    EXPECT_EQ(device->uiFont.pointSize, 24);
    EXPECT_GT(widthOf(field, "DejaVu Sans", -240, 0, "scaled"), 1.8 * narrow);

    // A format's own resolved font is not reused at another size either.
    CTECharFormat own;
    own.set("DejaVu Sans", -240, 0, 0, 10);
    EXPECT_EQ(own.resolveFont(&cache, field, 10, 12.0f).pointSize, 12);
    EXPECT_EQ(own.resolveFont(&cache, field, 10, 30.0f).pointSize, 30);
    EXPECT_EQ(own.resolveFont(&cache, field, 10, 30.0f).faceName, "DejaVu Sans");
}

TEST_F(DeviceFontTest, DeviceMetricsComeFromTheResolvedFont) {
    RichEdit* field = makeDeviceField(10, "DejaVu Sans", -480, 0);
    CTEDevice* device = cteOf(field);
    int32_t ascent = -1;
    int32_t descent = -1;
    int32_t middle = -1;
    device->getDeviceMetrics(&ascent, &descent, &middle);
    EXPECT_EQ(ascent, -1) << "nothing is written without a font";
    ECharFormat format;
    format.set("DejaVu Sans", -480, 0, 0, 10);
    EDrawingSection section(device);
    format.applyToDevice(device, 10);
    device->getDeviceMetrics(&ascent, &descent, &middle);
    EXPECT_EQ(middle, 24);
    EXPECT_GT(ascent, descent);
    EXPECT_GT(descent, 0);
    EXPECT_GE(ascent + descent, 18);
    EXPECT_LE(ascent + descent, 36);
    int32_t height = 0;
    device->measureText(nullptr, 0, 10, &height);
    EXPECT_EQ(height, ascent + descent);
}

TEST(DeviceFontCacheTest, KeepsFourMostRecentlyUsed) {
    tyk::tykFont* fonts[5];
    for (int i = 0; i < 5; ++i) {
        fonts[i] = reinterpret_cast<tyk::tykFont*>(static_cast<uintptr_t>(0x1000 * (i + 1)));
    }
    DeviceFontCache cache;
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 4; ++i) {
        cache.insert(names[i], 12, 0, DeviceFont{fonts[i], 12, names[i]});
    }
    DeviceFont out;
    ASSERT_TRUE(cache.find("A", 12, 0, &out));  // A moves to the front; B is now last
    EXPECT_EQ(out.font, fonts[0]);
    cache.insert("E", 12, 0, DeviceFont{fonts[4], 12, "E"});
    EXPECT_EQ(cache.count(), 4);
    struct Case {
        const char* name;
        int32_t size;
        uint32_t style;
        bool present;
    };
    const Case cases[] = {
        {"A", 12, 0, true}, {"B", 12, 0, false}, {"C", 12, 0, true}, {"D", 12, 0, true},
        {"E", 12, 0, true}, {"A", 13, 0, false}, {"A", 12, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache.find(c.name, c.size, c.style, &out), c.present) << c.name << c.size << c.style;
    }
}

TEST_F(DeviceFontTest, FamilyListNamesTheInstalledFamiliesOnce) {
    std::vector<std::string> names = CTEDevice::familyNames();
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), family), 1) << family;
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const std::string& name : names) {
        EXPECT_FALSE(name.empty() || name[0] == '.') << name;
        EXPECT_LE(name.size(), 256u);
    }
    std::vector<std::string> listed{"first"};
    CTEDevice::listFonts(&listed);
    EXPECT_EQ(listed.size(), names.size() + 1);
    EXPECT_EQ(listed.front(), "first");
    EXPECT_TRUE(CTEDevice::fontExists("DejaVu Sans"));
    EXPECT_TRUE(CTEDevice::fontExists("Helvetica"));
    EXPECT_FALSE(CTEDevice::fontExists("NoSuchFace"));
}

TEST_F(DeviceFontTest, AFieldLaysOutWithARealFont) {
    const std::u16string text = u16("The quick brown fox jumps over the lazy dog");
    RichEdit* regular = makeDeviceField(10, "DejaVu Sans", -240, 0);
    RichEdit* bold = makeDeviceField(10, "DejaVu Sans", -240, kCharFormatBold);
    RichEdit* large = makeDeviceField(10, "DejaVu Sans", -480, 0);
    for (RichEdit* field : {regular, bold, large}) {
        field->setBounds(boundsForBox(4000, 400));
        append(field, text);
        expectInvariants(field);
        EXPECT_EQ(field->lineCount, 1);
    }
    int width = regular->textWidth();
    EXPECT_GT(width, 0);
    EXPECT_GT(bold->textWidth(), width);
    // The layout truncates per run: doubling the size doubles the width
    // within a pixel for every few characters.
    EXPECT_NEAR(large->textWidth(), 2 * width, 2.0 + static_cast<double>(text.size()) / 4);
    EXPECT_GT(large->textHeight(), regular->textHeight());
    // In a box a little over half as wide the text wraps to two lines.
    RichEdit* wrapped = makeDeviceField(10, "DejaVu Sans", -240, 0, kEditWordWrap);
    wrapped->setBounds(boundsForBox(width * 6 / 10, 400));
    append(wrapped, text);
    expectInvariants(wrapped);
    EXPECT_EQ(wrapped->lineCount, 2);
    EXPECT_LE(wrapped->textWidth(), width * 6 / 10);
}

}  // namespace
}  // namespace classic_text_test
