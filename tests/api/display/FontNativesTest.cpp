// The Font natives over the fonts a script movie embeds: a font filled from
// its character (name, style, type, key), the fonts the running movie lists
// (a font without layout left out), the glyph test over 16-bit and 8-bit code
// tables, and the argument checks of hasGlyphs and registerFont.
#include "api.ids.h"
#include "tests/api/display/PlayedMovieFixture.h"

#include "api/display/FontObject.h"
#include "api/toplevel/SymbolClassTable.h"
#include "player/swf/SCharacter.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "vm/gc/GCRoot.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace font_natives_test {

// The tests play a one-frame movie built in memory and call the Font natives straight on the C++
// objects, comparing the answers with what the movie embeds. playFontMovie builds and plays the
// movie and leaves a code context for it in m_movieContext; tests hand that context to run so that
// the natives see the font movie as the running one. playWithVeraBoundToFont goes further, adding
// the movie to the toplevel and binding a class to its bold font. Tests that use it undo both
// steps at their end.
constexpr uint8_t kBold = 1;

// Glyphs made here share one outline and one advance, so within a font they differ by code alone,
// which is what hasGlyphs looks up.
swftest::FontGlyph glyph(uint16_t code)
{
    swftest::FontGlyph g;
    g.shape = {0x10, 0x00};
    g.code = code;
    g.advance = 100;
    return g;
}

class FontNatives : public PlayedMovieFixture {
protected:
    void SetUp() override
    {
        PlayedMovieFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the root below would be made on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        // The root spans the pointer member itself, not an object. It can therefore be made while
        // the member is null, and a context that playFontMovie stores later is covered without
        // further registration.
        m_contextRoot = std::make_unique<Krgc::GCRoot>(gc, &m_movieContext, sizeof m_movieContext);
    }
    void TearDown() override
    {
        // The root goes before the base TearDown, in the reverse order of SetUp, because it was
        // made with the base fixture's gc. After an early return from SetUp it is empty and the
        // reset does nothing.
        m_movieContext = nullptr;
        m_contextRoot.reset();
        PlayedMovieFixture::TearDown();
    }

    // A script movie embedding: "Vera" bold with layout and the codes A and
    // B (DefineFont3, 16-bit codes); "Plain" without layout (DefineFont2);
    // "Small" with layout and the one 8-bit code x (DefineFont2).
    // The font movie played and listed with the toplevel, its class table
    // binding Font's own class to the bold Vera; false when a step fails.
    bool playWithVeraBoundToFont(ScriptPlayer** movie, SCharacter** vera, SymbolClassTable** table)
    {
        *movie = playFontMovie();
        *vera = *movie ? (*movie)->findFont("Vera", kBold, false, false) : nullptr;
        // One check covers both failures, since vera is also null when no movie was played.
        if (!*vera)
            return false;
        // A table the movie already has is kept; only a movie without one gets a new table.
        if (!(*movie)->m_classTable)
            (*movie)->m_classTable = player->createClassTable(toplevel);
        // Callers pair this with removeScriptPlayer, and the binding below with unbindCharacter,
        // once they are done.
        toplevel->addScriptPlayer(*movie);
        *table = static_cast<SymbolClassTable*>((*movie)->m_classTable);
        if (!*table)
            return false;
        (*table)->bindClassAndCharacter(*vera, fontClass());
        return true;
    }

    // The result can be null, in which case m_movieContext is left as it was; callers check the
    // movie before using either.
    ScriptPlayer* playFontMovie()
    {
        swftest::SwfMovieBuilder b;
        b.version(10);
        b.add(swftest::fileAttributes());
        swftest::DefineFont2 vera;
        vera.version = 3;
        // The three fonts share the movie's character ids, so each needs its own.
        vera.id = 1;
        vera.bold = true;
        vera.name = "Vera";
        // Codes are given in ascending order, as the code table of an SWF font has to be.
        vera.glyphs = {glyph('A'), glyph('B')};
        vera.layout = swftest::FontLayout{};
        b.add(swftest::defineFont2(vera));
        swftest::DefineFont2 plain;
        plain.id = 2;
        plain.name = "Plain";
        plain.glyphs = {glyph('p')};
        b.add(swftest::defineFont2(plain));
        swftest::DefineFont2 small;
        small.id = 3;
        small.name = "Small";
        small.wideCodes = false;
        small.glyphs = {glyph('x')};
        small.layout = swftest::FontLayout{};
        b.add(swftest::defineFont2(small));
        // The definitions precede the shown frame, so the fonts are in place once the first frame
        // has played.
        b.add(swftest::showFrame());
        b.add(swftest::end());
        playFirstFrame(b, true);
        ScriptPlayer* movie = lastPlayed();
        if (movie) {
            CodeContext* api = toplevel->codeContext();
            // The context shares the toplevel's domain but belongs to this movie. The flags ask
            // for zeroed memory that the collector scans for pointers and finalizes.
            m_movieContext = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
                PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), movie,
                                  ownContext);
        }
        return movie;
    }
    FontObject* newFont()
    {
        ClassClosure* cls = toplevel->resolveClassById(FontClass::kFontClassId);
        return static_cast<FontObject*>(keep(toplevel->constructWithSignature(cls, "")));
    }
    // The one class object plays two parts in these tests: receiver of enumerateFonts and
    // registerFont, and the class that is bound and registered.
    FontClass* fontClass() { return static_cast<FontClass*>(toplevel->resolveClassById(FontClass::kFontClassId)); }

    // Null until playFontMovie has played a movie, and replaced by each later call.
    PlayerCodeContext* m_movieContext = nullptr;

private:
    // Held by pointer so that TearDown can drop it ahead of the base TearDown; plain member
    // destruction would come after it.
    std::unique_ptr<Krgc::GCRoot> m_contextRoot;
};

// The key is the name, a space and the style, so Vera found with kBold gives "Vera bold".
TEST_F(FontNatives, AFontFilledFromItsCharacterHasNameStyleTypeAndKey)
{
    ScriptPlayer* movie = playFontMovie();
    ASSERT_NE(movie, nullptr);
    const struct {
        const char* name;
        uint8_t style;
        const char* fontName;
        const char* fontStyle;
        const char* fontType;
        const char* key;
    } cases[] = {
        {"Vera", kBold, "Vera", "bold", "embedded", "Vera bold"},
        {"Small", 0, "Small", "regular", "embedded", "Small regular"},
        // Without layout the font stays empty.
        {"Plain", 0, "null", "null", "null", "null"},
    };
    for (const auto& c : cases) {
        SCharacter* character = movie->findFont(c.name, c.style, false, false);
        // Plain has to be found as well: its character exists, and it is initFromCharacter that
        // leaves the font empty.
        ASSERT_NE(character, nullptr) << c.name;
        // A new font for each case, so the nulls expected for Plain cannot be hidden by values
        // from the case before.
        FontObject* font = newFont();
        font->initFromCharacter(character);
        EXPECT_EQ(text(font->get_fontName()), c.fontName) << c.name;
        EXPECT_EQ(text(font->get_fontStyle()), c.fontStyle) << c.name;
        EXPECT_EQ(text(font->get_fontType()), c.fontType) << c.name;
        EXPECT_EQ(text(font->fontKey()), c.key) << c.name;
    }
}

// The glyph cases run on the very objects enumerateFonts returned, not on fonts filled by hand.
TEST_F(FontNatives, TheRunningMovieListsItsNamedFontsWithTheirGlyphs)
{
    ScriptPlayer* movie = playFontMovie();
    ASSERT_NE(movie, nullptr);
    ArrayObject* fonts = nullptr;
    const Thrown thrown = run([&] { fonts = fontClass()->enumerateFonts(true); }, m_movieContext);
    ASSERT_FALSE(thrown.raised) << thrown.message;
    ASSERT_NE(fonts, nullptr);
    std::vector<std::string> listed;
    std::vector<FontObject*> objects;
    for (uint32_t i = 0; i < fonts->getLength(); ++i) {
        auto* font = dynamic_cast<FontObject*>(atomToObject(fonts->getUintProperty(i)));
        ASSERT_NE(font, nullptr);
        objects.push_back(font);
        listed.push_back(text(font->get_fontName()) + " " + text(font->get_fontStyle()) + " " +
                         text(font->get_fontType()));
    }
    // Sorting keeps the test independent of the order in which the fonts are listed.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Small regular embedded", "Vera bold embedded"}));

    // The glyph test through the movie's table of the font's key.
    const struct {
        const char* font;
        std::u16string text;
        bool has;
    } cases[] = {
        {"Vera", u"", true},
        {"Vera", u"AB", true},
        {"Vera", u"BA", true},
        {"Vera", u"AC", false},
        {"Small", u"x", true},
        // 8-bit codes: U+0178 is not x, though its low byte is.
        {"Small", u"\u0178", false},
        {"Small", u"xy", false},
    };
    for (const auto& c : cases) {
        FontObject* font = nullptr;
        // Picking by name is unambiguous, as the list was just checked to hold one Vera and one
        // Small.
        for (FontObject* candidate : objects) {
            if (text(candidate->get_fontName()) == c.font)
                font = candidate;
        }
        ASSERT_NE(font, nullptr) << c.font;
        String* s = core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(c.text.data()),
                                            static_cast<int32_t>(c.text.size()));
        // Starts as the opposite of the expected answer, so a call that stored nothing could not
        // pass.
        bool has = !c.has;
        ASSERT_FALSE(run([&] { has = font->hasGlyphs(s); }, m_movieContext).raised);
        EXPECT_EQ(has, c.has) << c.font << " " << c.text.size();
    }
}

// No movie is played here, so run gets no movie context.
TEST_F(FontNatives, DeviceFontsHaveNoGlyphsAndTheArgumentsAreChecked)
{
    FontObject* device = newFont();
    device->setDeviceFont(core->newStringFromUtf8CString("Sans"));
    EXPECT_EQ(text(device->get_fontStyle()), "regular");
    EXPECT_EQ(text(device->get_fontType()), "device");
    EXPECT_EQ(device->fontKey(), nullptr);
    bool has = true;
    ASSERT_FALSE(run([&] { has = device->hasGlyphs(core->newStringFromUtf8CString("A")); }).raised);
    EXPECT_FALSE(has);

    const Thrown nullText = run([&] { device->hasGlyphs(nullptr); });
    EXPECT_EQ(nullText.id, 2007);
    // The full message is compared because both null errors share id 2007 and differ only in the
    // parameter named.
    EXPECT_EQ(nullText.message, "Error #2007: Parameter string must be non-null.");
    const Thrown nullClass = run([&] { fontClass()->registerFont(nullptr); });
    EXPECT_EQ(nullClass.id, 2007);
    EXPECT_EQ(nullClass.message, "Error #2007: Parameter font must be non-null.");
    // Font itself is bound to no font character.
    const Thrown unbound = run([&] { fontClass()->registerFont(fontClass()); });
    // The class passes the null check and fails on the missing binding, which
    // playWithVeraBoundToFont would have made.
    EXPECT_EQ(unbound.id, 1508);
    EXPECT_EQ(unbound.className, "ArgumentError");
}

// The lookups before registering, after it and after unbinding show that a key leads to a class,
// and the class to whatever character it is bound to at that time.
TEST_F(FontNatives, ARegisteredFontIsFoundByItsKeyThroughItsBoundCharacter)
{
    ScriptPlayer* movie = nullptr;
    SCharacter* vera = nullptr;
    SymbolClassTable* table = nullptr;
    ASSERT_TRUE(playWithVeraBoundToFont(&movie, &vera, &table));
    // Nothing registered yet.
    EXPECT_EQ(player->findRegisteredFont(toplevel, "Vera bold", false), nullptr);
    // The same call raises 1508 when the class is unbound.
    const Thrown registered = run([&] { fontClass()->registerFont(fontClass()); }, m_movieContext);
    ASSERT_FALSE(registered.raised) << registered.message;

    // Each miss departs from the hit in one respect: the cff flag, the style, a missing style, or
    // the case of a letter.
    const struct {
        const char* key;
        bool cff;
        bool found;
    } cases[] = {
            {"Vera bold", false, true},
            {"Vera bold", true, false},
            {"Vera regular", false, false},
            {"Vera", false, false},
            {"vera bold", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player->findRegisteredFont(toplevel, c.key, c.cff), c.found ? vera : nullptr) << c.key << c.cff;
    // Asked while the registration still holds, so these nulls come from the missing argument.
    EXPECT_EQ(player->findRegisteredFont(nullptr, "Vera bold", false), nullptr);
    EXPECT_EQ(player->findRegisteredFont(toplevel, nullptr, false), nullptr);
    // Once its class is unbound, the key finds no character.
    table->unbindCharacter(vera);
    EXPECT_EQ(player->findRegisteredFont(toplevel, "Vera bold", false), nullptr);
    toplevel->removeScriptPlayer(movie);
}

TEST_F(FontNatives, AMovieFontBoundToAClassIsListedOnce)
{
    ScriptPlayer* movie = nullptr;
    SCharacter* vera = nullptr;
    SymbolClassTable* table = nullptr;
    // Font's own class bound to Vera: the entry without layout (Plain) must
    // not fill itself from the bound character and come out as Vera again.
    ASSERT_TRUE(playWithVeraBoundToFont(&movie, &vera, &table));
    // Asking for device fonts must not change the list.
    for (bool devices : {false, true}) {
        ArrayObject* fonts = nullptr;
        const Thrown thrown = run([&] { fonts = fontClass()->enumerateFonts(devices); }, m_movieContext);
        ASSERT_FALSE(thrown.raised) << thrown.message;
        std::vector<std::string> listed;
        for (uint32_t i = 0; i < fonts->getLength(); ++i) {
            auto* font = dynamic_cast<FontObject*>(atomToObject(fonts->getUintProperty(i)));
            ASSERT_NE(font, nullptr);
            listed.push_back(text(font->get_fontName()) + " " + text(font->get_fontStyle()));
        }
        std::sort(listed.begin(), listed.end());
        // Had Plain filled itself from the binding, the list would be "Small regular", "Vera
        // bold", "Vera bold" and the comparison would fail.
        EXPECT_EQ(listed, (std::vector<std::string>{"Small regular", "Vera bold"})) << devices;
    }
    table->unbindCharacter(vera);
    toplevel->removeScriptPlayer(movie);
}

}  // namespace font_natives_test
}  // namespace tolvane
