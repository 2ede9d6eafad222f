// The core player's library-symbol lookups by class name: the character and
// the sound bound to a class of a movie's script domain, through the
// symbol-class table of a movie listed in the movie's toplevel.
#include "api/toplevel/SymbolClassTable.h"
#include "player/swf/SCharacter.h"
#include "tests/api/toplevel/PlayerToplevelFixture.h"

namespace symbol_lookup_test {

using tolvane::PlayerToplevel;
using tolvane::SymbolClassTable;

class SymbolLookupTest : public toplevel_fixture::PlayerToplevelFixture {
protected:
    // A movie whose domain is the API block's in the toplevel the core
    // gives it, listed there with a symbol-class table of its own.
    ScriptPlayer* listedMovie(PlayerToplevel** movieToplevel)
    {
        ScriptPlayer* movie = newMovie();
        PlayerToplevel* owner = nullptr;
        EXPECT_EQ(raisedId([&] { owner = core->toplevelForMovie(movie); }), 0);
        movie->m_domainEnv = owner->codeContext()->domainEnv();
        movie->m_classTable = player->createClassTable(owner);
        owner->addScriptPlayer(movie);
        *movieToplevel = owner;
        return movie;
    }
    tolvane::ClassClosure* classIn(PlayerToplevel* owner, const char* name)
    {
        tolvane::ClassClosure* cls = nullptr;
        EXPECT_EQ(raisedId([&] { cls = owner->getClassByName(owner->codeContext()->domainEnv(), str(name)); }), 0);
        return cls;
    }
};

TEST_F(SymbolLookupTest, ClassNamesFindTheirBoundCharacterOrSoundAndEverythingElseNothing)
{
    PlayerToplevel* owner = nullptr;
    ScriptPlayer* movie = listedMovie(&owner);
    ASSERT_NE(owner, nullptr);
    auto* table = static_cast<SymbolClassTable*>(movie->m_classTable);
    ASSERT_NE(table, nullptr);
    SCharacter sprite(movie, 1, SCharacter::kSprite, 0);
    SCharacter sound(movie, 2, SCharacter::kSound, 0);
    table->bindClassAndCharacter(&sprite, classIn(owner, "zinth.display.Sprite"));
    table->bindClassAndCharacter(&sound, classIn(owner, "zinth.media.Sound"));

    struct Row {
        const char* className;
        bool soundOnly;
        SCharacter* expected;
    };
    const Row rows[] = {
            {"zinth.display.Sprite", false, &sprite},
            // A subclass finds its base's character.
            {"zinth.display.MovieClip", false, &sprite},
            {"zinth.media.Sound", false, &sound},
            {"zinth.media.Sound", true, &sound},
            // An unbound class, and no name.
            {"zinth.geom.Point", false, nullptr},
            {"zinth.geom.Point", true, nullptr},
            {nullptr, false, nullptr},
            {nullptr, true, nullptr},
    };
    for (const Row& row : rows) {
        SCharacter* found = row.soundOnly ? player->findSoundForClass(movie, row.className)
                                          : player->findCharacterForClass(movie, row.className);
        EXPECT_EQ(found, row.expected) << (row.className ? row.className : "(null)") << " " << row.soundOnly;
    }
    EXPECT_EQ(player->findCharacterForClass(nullptr, "zinth.display.Sprite"), nullptr);

    table->unbindCharacter(&sprite);
    table->unbindCharacter(&sound);
    owner->removeScriptPlayer(movie);
}

}  // namespace symbol_lookup_test
