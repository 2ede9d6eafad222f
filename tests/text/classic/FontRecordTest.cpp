// The text engine's font records: the movies behind the embedded fonts of a
// text, the character record attached to a text-services font, and the
// device-font lookup by name of the services context.

#include "player/swf/EmbeddedFontTextServices.h"
#include "player/swf/SCharacter.h"
#include "tests/support/vmcore/ToplevelTest.h"
#include "text/classic/CTEFontSets.h"
#include "text/classic/CTETextServices.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykRegistry.h"
#include "text/services/layout/tykFallback.h"
#include "text/services/tykLocale.h"
#include "text/services/tykFontSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fonts that carry only what the movie collection reads: the format word of
// their source and their client data.
struct MovieFontFixture {
    // The vector gets its full size here and is not resized later, so the addresses movie(i) hands
    // out stay the same for the life of the fixture.
    explicit MovieFontFixture(int movieCount) : movieTokens(static_cast<size_t>(movieCount)) {
        embeddedSource.clientWord = 0;
        deviceSource.clientWord = 1;
    }
    // The pointer is an identity, not a player: it is the address of an int, so code under test
    // may store and compare it but must not dereference it. i has to lie within the movieCount
    // given to the constructor.
    ScriptPlayer* movie(int i) { return reinterpret_cast<ScriptPlayer*>(&movieTokens[static_cast<size_t>(i)]); }
    // An embedded font whose record belongs to movie i (-1: a font without a
    // record; -2: a device font).
    tyk::tykFont* font(int i) {
        // Each call makes a new font, even for a repeated i, which is how {0, 0} comes to mean two
        // fonts of one movie. The unique_ptr keeps a font's address fixed while the vector grows.
        auto& font = fonts.emplace_back(std::make_unique<tyk::tykFont>());
        *font = tyk::tykFont{};
        // -1 takes the embedded source too and differs from a movie's font just in its empty
        // userData, so it tests the missing record and not the format word.
        font->source = i == -2 ? &deviceSource : &embeddedSource;
        if (i >= 0) {
            // records.size() is read before the new entry is added, so the ids run 1, 2, 3. The
            // font holds a raw pointer to the record; the fixture keeps ownership.
            auto& record = records.emplace_back(
                std::make_unique<SCharacter>(movie(i), static_cast<uint16_t>(records.size() + 1), SCharacter::kFont, 91));
            font->userData = record.get();
        }
        return font.get();
    }

    std::vector<int> movieTokens;
    tyk::tykFontSource embeddedSource{};
    tyk::tykFontSource deviceSource{};
    std::vector<std::unique_ptr<tyk::tykFont>> fonts;
    std::vector<std::unique_ptr<SCharacter>> records;
};

TEST(FontMovieCollection, EachMovieOnceInTheOrderMet) {
    struct Case {
        const char* name;
        std::vector<int> fonts;   // movie of each font, -1 no record, -2 device
        std::vector<int> movies;  // the list afterwards
    };
    const Case cases[] = {
        {"two fonts of one movie", {0, 0}, {0}},
        {"two movies", {1, 0, 1, 0}, {1, 0}},
        {"device fonts are skipped", {-2, 0, -2}, {0}},
        {"fonts without a record are skipped", {-1, -1}, {}},
        {"mixed", {2, -2, 0, -1, 2, 1}, {2, 0, 1}},
    };
    // In the mixed case {2, -2, 0, -1, 2, 1}, movie 2 is appended, the device font skipped, 0
    // appended, the font without a record skipped, the second 2 found in the list and 1 appended,
    // leaving {2, 0, 1}.
    for (const Case& c : cases) {
        MovieFontFixture fixture(3);
        FontMovieList list;
        for (int f : c.fonts) {
            // True is expected for skipped fonts and for repeated movies as well, so the result
            // does not tell whether the list grew.
            EXPECT_TRUE(collectFontMovie(&list, fixture.font(f))) << c.name;
        }
        std::vector<ScriptPlayer*> expected;
        for (int m : c.movies) {
            expected.push_back(fixture.movie(m));
        }
        EXPECT_EQ(std::vector<ScriptPlayer*>(list.movies, list.movies + list.count), expected) << c.name;
        // The test frees the list by hand at the end of each pass, because the next pass starts
        // with a new one.
        list.free();
    }
}

TEST(FontMovieCollection, TheListGrowsTo128ThenByHalf) {
    MovieFontFixture fixture(300);
    FontMovieList list;
    const struct {
        int movies;
        // Past the first block of 128 the capacity grows by half of itself: 128 + 64 = 192, 192 +
        // 96 = 288, 288 + 144 = 432. The rows sit on the edges, with 128 still fitting and 129
        // forcing the first growth.
        int capacity;
    } steps[] = {{1, 128}, {128, 128}, {129, 192}, {193, 288}, {300, 432}};
    // The counter runs on across the steps, so a step's movies is the total reached and not the
    // number to add.
    int added = 0;
    for (const auto& step : steps) {
        for (; added < step.movies; ++added) {
            ASSERT_TRUE(collectFontMovie(&list, fixture.font(added)));
            // A second font of the same movie adds nothing.
            ASSERT_TRUE(collectFontMovie(&list, fixture.font(added)));
        }
        // At 128 movies the list is exactly full and the repeated call must find the movie before
        // any growth, or the capacity would already read 192 here.
        EXPECT_EQ(list.count, step.movies);
        EXPECT_EQ(list.capacity, step.capacity) << step.movies;
    }
    EXPECT_EQ(list.movies[299], fixture.movie(299));
    list.free();
    EXPECT_EQ(list.count, 0);
}

TEST(FontMovieCollection, AListThatStartsSmallDoubles) {
    MovieFontFixture fixture(20);
    FontMovieList list;
    // The list takes over this block, which the test does not free itself.
    list.movies = static_cast<ScriptPlayer**>(std::malloc(4 * sizeof(ScriptPlayer*)));
    list.capacity = 4;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(collectFontMovie(&list, fixture.font(i)));
    }
    // The fifth movie takes the capacity from 4 to 8; growth by half would give 6, and the
    // first-block rule 128.
    EXPECT_EQ(list.capacity, 8);
    list.free();
}

class FontRecordsTest : public tolvane::ToplevelTest {
protected:
    // The services go first, while the base fixture that the tests take their toplevel from has
    // not yet been torn down.
    void TearDown() override {
        releaseTextServices();
        tolvane::ToplevelTest::TearDown();
    }

    // Calls through the context's function pointer, so a test that replaces lookupFont is served
    // by its replacement. The length counts UTF-16 units without the terminator.
    static tyk::tykFont* lookUp(TextServicesContext* context, const std::u16string& name, tyk::tykStatus* status) {
        return context->lookupFont(context, status, reinterpret_cast<const uint16_t*>(name.data()),
                                   static_cast<uint32_t>(name.size()));
    }
};

TEST_F(FontRecordsTest, LookupFindsDeviceFontsByNameWithoutStyle) {
    TextServicesContext* context = getTextServices(toplevel);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->lookupServices, context->registry);
    tyk::tykStatus status = 0;
    tyk::tykFont* plain = lookUp(context, u"DejaVu Sans", &status);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(status, 0u);
    const std::u16string name = u"DejaVu Sans";
    // The comparison is by pointer: the lookup by name and the direct search with both style
    // arguments false must reach the same font object.
    EXPECT_EQ(plain, findDeviceFont(context, reinterpret_cast<const uint16_t*>(name.data()),
                                    static_cast<uint32_t>(name.size()), false, false));
    EXPECT_NE(tyk::tykFontFormatWord(plain), 0u);
    EXPECT_EQ(lookUp(context, u"No Such Face Here", &status), nullptr);
    EXPECT_EQ(lookUp(context, u"", &status), nullptr);
}

TEST_F(FontRecordsTest, AFontGetsOneRecordReleasedWithItsClientData) {
    TextServicesContext* context = getTextServices(toplevel);
    tyk::tykStatus status = 0;
    tyk::tykFont* font = lookUp(context, u"DejaVu Sans", &status);
    ASSERT_NE(font, nullptr);
    // The lookup itself attaches nothing; the record appears on the first fontRecordOf call, and
    // later calls return the stored one.
    ASSERT_EQ(tyk::tykFontUserData(font), nullptr);
    SCharacter* record = fontRecordOf(font);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(tyk::tykFontUserData(font), record);
    EXPECT_EQ(fontRecordOf(font), record);
    EXPECT_EQ(record->m_type, uint32_t{SCharacter::kFont});
    EXPECT_EQ(record->m_tagCode, 91);
    EXPECT_EQ(record->u.font.flags & SCharacter::kFontWideCodesFlag, SCharacter::kFontWideCodesFlag);
    EXPECT_EQ(record->u.font.csmTableHint, 1);
    EXPECT_EQ(record->fontServices(), EmbeddedFontTextServices::processServices());
    EXPECT_EQ(record->getFontData(), EmbeddedFontTextServices::fontObject(font));
    // A device font's record names no movie.
    FontMovieList list;
    // Unlike the fixture's device fonts this one does have client data, so the record's presence
    // alone must not put an entry in the list.
    EXPECT_TRUE(collectFontMovie(&list, font));
    EXPECT_EQ(list.count, 0);
    // Replacing the client data releases the record (the sanitizer build
    // reports a leak or a second release); the font itself stays usable.
    tyk::tykFontSetUserData(font, nullptr, nullptr);
    EXPECT_NE(tyk::tykFontGlyphForChar(&status, font, 'A'), 0u);
    // A new record is made on the next request and released with the
    // services.
    EXPECT_NE(fontRecordOf(font), nullptr);
    releaseFontData(nullptr);
}

// The names the fallback walk asked for, through the context's lookup.
std::vector<std::u16string> g_fallbackLookups;

// Notes the requested name and then forwards to the real lookup, so the walk still receives
// working fonts.
tyk::tykFont* recordingFallbackLookup(TextServicesContext* context, tyk::tykStatus* status, const uint16_t* name,
                                      uint32_t length) {
    g_fallbackLookups.emplace_back(reinterpret_cast<const char16_t*>(name), length);
    return lookupDeviceFontByName(context, status, name, length);
}

TEST_F(FontRecordsTest, FallbackFacesLoadThroughTheContextLookup) {
    TextServicesContext* context = getTextServices(toplevel);
    ASSERT_NE(context, nullptr);
    context->lookupFont = recordingFallbackLookup;
    g_fallbackLookups.clear();
    // The face below holds a bare pointer into this string. Static storage keeps the name valid
    // after the test body ends, when TearDown releases the services.
    static const std::u16string kMono = u"DejaVu Sans Mono";
    tyk::tykFallbackFace face{reinterpret_cast<const uint16_t*>(kMono.data()), static_cast<uint32_t>(kMono.size())};
    constexpr uint32_t kPrivateUse = 0xE000;
    tyk::tykFallbackAddByRange(context->fallback, static_cast<uint32_t>(tyk::tykRangeClass(kPrivateUse)),
                               tyk::tykLocaleRoot(), &face);
    tyk::tykStatus status = 0;
    tyk::tykFallbackIterator* walk =
        tyk::tykFallbackIteratorCreate(context->fallback, 0xFFFFFFFFu, kPrivateUse, nullptr, &status);
    ASSERT_NE(walk, nullptr);
    tyk::tykFont* mono = nullptr;
    while (tyk::tykFallbackIteratorHasNext(walk)) {
        // The count before the step tells whether this very step asked for a font. Without it, a
        // step that makes no lookup would be credited with the name left from an earlier one.
        size_t before = g_fallbackLookups.size();
        tyk::tykFont* font = tyk::tykFallbackIteratorNext(walk);
        if (g_fallbackLookups.size() > before && g_fallbackLookups.back() == kMono) {
            mono = font;
        }
    }
    tyk::tykFallbackIteratorRelease(walk);
    ASSERT_FALSE(g_fallbackLookups.empty());
    EXPECT_EQ(g_fallbackLookups.back(), kMono);
    ASSERT_NE(mono, nullptr);
    // The font is still used after the iterator's release, so it must not belong to the iterator.
    EXPECT_EQ(mono, findDeviceFont(context, face.name, face.nameLength, false, false));
}

}  // namespace
