// A class of content loaded into a domain of its own, registered under an
// alias and bound to a character of a movie's symbol-class table: once the
// domain and everything else that held the class are dropped, a full
// collection takes the class, and it leaves both the alias tables and the
// symbol-class table, while a class that is still held stays in both.
#include "amfapp.ids.h"
#include "api/toplevel/SymbolClassTable.h"
#include "player/swf/SCharacter.h"
#include "tests/api/toplevel/PlayerToplevelFixture.h"
// Before the block loader, which needs ScriptEnv whole.
#include "vm/objects/MethodEnv.h"
#include "tests/library/api/PlayerApplicationBlock.h"

#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/Traits.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace collected_class_test {

using toplevel_fixture::Atom;
using toplevel_fixture::ClassClosure;
using tolvane::SymbolClassTable;

class CollectedClassTest : public toplevel_fixture::PlayerToplevelFixture {
protected:
    void SetUp() override
    {
        PlayerToplevelFixture::SetUp();
        if (HasFatalFailure())
            return;
        static const tolvane::AotAbcInfo* const table[] = {&tolvane::aot::amfapp::kAbcInfo};
        tolvane::ApplicationDescriptors::install(table, 1);
        m_stub = tolvane::readApplicationStub(ZINTH_AMFAPP_STUB);
        ASSERT_FALSE(m_stub.empty());
    }
    void TearDown() override
    {
        tolvane::ApplicationDescriptors::install(nullptr, 0);
        PlayerToplevelFixture::TearDown();
    }

    // What one load of the block left: its class, the code context its code
    // runs under (whose domain environment is the load's own), and weak
    // references to the class and its instance traits.
    struct Loaded {
        ClassClosure* cls = nullptr;
        tolvane::CodeContext* context = nullptr;
        Krgc::GCWeakRef* classRef = nullptr;
        Krgc::GCWeakRef* traitsRef = nullptr;
    };

    // Loads the block into a new domain under the API's and runs its script;
    // registers its class under alias while the load's code runs, and binds
    // it to character in table. Kept out of line so that no pointer to the
    // load stays in the test's own frame.
    [[gnu::noinline]] void loadRegisterAndBind(Loaded& out, const char* alias, SymbolClassTable* table,
                                               SCharacter* character)
    {
        tolvane::ScriptEnv* entry = nullptr;
        ASSERT_EQ(raisedId([&] {
                      entry = tolvane::loadPlayerApplicationBlock(core, toplevel, m_stub);
                      core->runScriptEntry(entry);
                  }),
                  0);
        ASSERT_NE(entry, nullptr);
        const Atom cls = toplevel->getPublicProperty(entry->global(), "SelfWritten");
        ASSERT_TRUE(tolvane::isNonNullObject(cls));
        out.cls = static_cast<ClassClosure*>(tolvane::atomToObject(cls));
        out.context = entry->abcEnv()->codeContext();
        out.classRef = gc->weakRefFor(out.cls);
        out.traitsRef = gc->weakRefFor(out.cls->ivtable()->traits);
        {
            tolvane::MethodFrameGuard running(core, out.context);
            toplevel->registerClassAlias(str(alias), out.cls);
        }
        table->bindClassAndCharacter(character, out.cls);
    }

    // Collections that see only roots and heap objects; a few, so that a
    // lazily swept heap is swept through and weak references are cleared.
    void collectFully()
    {
        for (int i = 0; i < 3; ++i)
            collectIgnoringStack();
    }

private:
    std::vector<uint8_t> m_stub;
};

TEST_F(CollectedClassTest, ACollectedClassLeavesBothTablesAndAHeldOneStaysInBoth)
{
    struct Held {
        Loaded dropped;
        Loaded kept;
        SymbolClassTable* table = nullptr;
    } held;
    Krgc::GCRoot root(gc, &held, sizeof held);
    ScriptPlayer* movie = newMovie();
    movie->m_classTable = player->createClassTable(toplevel);
    held.table = static_cast<SymbolClassTable*>(movie->m_classTable);
    ASSERT_NE(held.table, nullptr);
    SCharacter droppedSprite(movie, 1, SCharacter::kSprite, 0);
    SCharacter keptSprite(movie, 2, SCharacter::kSprite, 0);

    loadRegisterAndBind(held.dropped, "content.Dropped", held.table, &droppedSprite);
    loadRegisterAndBind(held.kept, "content.Kept", held.table, &keptSprite);
    ASSERT_NE(held.dropped.cls, nullptr);
    ASSERT_NE(held.kept.cls, nullptr);
    ASSERT_NE(held.dropped.cls, held.kept.cls) << "each load has its own domain and class";
    EXPECT_EQ(toplevel->classForAlias(str("content.Dropped")), held.dropped.cls);
    EXPECT_EQ(held.table->classForCharacter(&droppedSprite), held.dropped.cls);
    EXPECT_EQ(toplevel->aliasedClassCount(), 2u);
    // Each alias has an entry for its load's domain and a toplevel-wide one.
    EXPECT_EQ(toplevel->aliasClassEntryCount(), 4u);
    EXPECT_EQ(held.table->classEntryCount(), 2u);
    EXPECT_EQ(held.table->characterEntryCount(), 2u);

    // The first load is released: nothing but the tables refers to it.
    held.dropped.cls = nullptr;
    held.dropped.context = nullptr;
    collectFully();

    ASSERT_EQ(held.dropped.classRef->get(), nullptr) << "the tables kept the released class alive";
    // The instance traits may outlive the class (its pool can be kept): then
    // they name neither an alias nor a character any more.
    if (auto* traits = static_cast<tolvane::Traits*>(held.dropped.traitsRef->get())) {
        EXPECT_EQ(text(toplevel->aliasForClass(traits)->toAtom()), "");
        EXPECT_EQ(held.table->characterForClass(traits, SCharacter::kSprite), nullptr);
        EXPECT_EQ(toplevel->findLibrarySymbolForClass(traits, SCharacter::kSprite), nullptr);
    }
    // Both alias tables: the alias finds nothing anywhere, and no class has
    // an alias but the held one.
    EXPECT_TRUE(tolvane::isUndefinedAtom(toplevel->lookupClassAlias(str("content.Dropped"), false)));
    EXPECT_EQ(toplevel->classForAlias(str("content.Dropped")), toplevel->objectClass.value());
    EXPECT_EQ(toplevel->aliasedClassCount(), 1u);
    EXPECT_EQ(toplevel->aliasClassEntryCount(), 2u);
    // The symbol-class table: the character has no class, the class side no
    // entry.
    EXPECT_EQ(held.table->classForCharacter(&droppedSprite), nullptr);
    EXPECT_EQ(toplevel->classForCharacter(&droppedSprite), nullptr);
    EXPECT_EQ(held.table->classEntryCount(), 1u);
    EXPECT_EQ(held.table->characterEntryCount(), 1u);

    // The held class is still found both ways in both.
    EXPECT_EQ(toplevel->classForAlias(str("content.Kept")), held.kept.cls);
    {
        tolvane::MethodFrameGuard running(core, held.kept.context);
        EXPECT_EQ(toplevel->lookupClassAlias(str("content.Kept"), true), held.kept.cls->toAtom());
    }
    tolvane::Traits* keptTraits = held.kept.cls->ivtable()->traits;
    EXPECT_EQ(text(toplevel->aliasForClass(keptTraits)->toAtom()), "content.Kept");
    EXPECT_EQ(held.table->classForCharacter(&keptSprite), held.kept.cls);
    EXPECT_EQ(held.table->characterForClass(keptTraits, SCharacter::kSprite), &keptSprite);

    // Registering and binding again after the collection reuses the tables.
    ClassClosure* sprite = classNamed("zinth.display.Sprite");
    ASSERT_NE(sprite, nullptr);
    toplevel->registerClassAlias(str("content.Dropped"), sprite);
    held.table->bindClassAndCharacter(&droppedSprite, sprite);
    EXPECT_EQ(toplevel->classForAlias(str("content.Dropped")), sprite);
    EXPECT_EQ(held.table->classForCharacter(&droppedSprite), sprite);
    held.table->unbindCharacter(&droppedSprite);
    held.table->unbindCharacter(&keptSprite);
}

TEST_F(CollectedClassTest, AClassTableMadeForAMovieTheMarkerHasScannedSurvivesTheCycle)
{
    ScriptPlayer* movie = newMovie();
    // The movie's toplevel exists before the cycle: only the table is made
    // while marking runs.
    ASSERT_NE(movie->getToplevel(), nullptr);
    struct Held {
        Krgc::GCWeakRef* table = nullptr;
    } held;
    Krgc::GCRoot root(gc, &held, sizeof held);

    gc->startCycle();
    gc->markRoots(true);
    gc->drainMarkStack(false);
    ASSERT_TRUE(Krgc::GC::isMarked(movie)) << "the movie is scanned before its table is stored";
    void* table = movie->createClassTable();
    ASSERT_NE(table, nullptr);
    held.table = gc->weakRefFor(table);
    table = nullptr;
    gc->finishMarking(false);

    ASSERT_NE(held.table->get(), nullptr) << "the table stored into a scanned movie was collected";
    EXPECT_EQ(held.table->get(), movie->m_classTable);
    auto* classes = static_cast<SymbolClassTable*>(movie->m_classTable);
    // Usable after the cycle: a binding is found both ways.
    ClassClosure* sprite = classNamed("zinth.display.Sprite");
    ASSERT_NE(sprite, nullptr);
    SCharacter character(movie, 3, SCharacter::kSprite, 0);
    classes->bindClassAndCharacter(&character, sprite);
    EXPECT_EQ(classes->classForCharacter(&character), sprite);
    EXPECT_EQ(classes->characterForClass(sprite->ivtable()->traits, SCharacter::kSprite), &character);
    classes->unbindCharacter(&character);
}

TEST_F(CollectedClassTest, AClassWhoseCharacterWasUnboundUnderAnotherClassFindsNoCharacter)
{
    ScriptPlayer* movie = newMovie();
    movie->m_classTable = player->createClassTable(toplevel);
    auto* table = static_cast<SymbolClassTable*>(movie->m_classTable);
    ASSERT_NE(table, nullptr);
    ClassClosure* sprite = classNamed("zinth.display.Sprite");
    ClassClosure* movieClip = classNamed("zinth.display.MovieClip");
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(movieClip, nullptr);
    tolvane::Traits* spriteTraits = sprite->ivtable()->traits;
    tolvane::Traits* movieClipTraits = movieClip->ivtable()->traits;
    // Two classes name one character, which keeps its first class.
    auto character = std::make_unique<SCharacter>(movie, 4, SCharacter::kSprite, 0);
    table->bindClassAndCharacter(character.get(), sprite);
    table->bindClassAndCharacter(character.get(), movieClip);
    EXPECT_EQ(table->classForCharacter(character.get()), sprite);
    EXPECT_EQ(table->characterForClass(movieClipTraits, SCharacter::kSprite), character.get());
    EXPECT_EQ(table->classEntryCount(), 2u);

    // The character's data goes (which unbinds it): neither class may still
    // answer it.
    table->unbindCharacter(character.get());
    character.reset();
    EXPECT_EQ(table->characterForClass(spriteTraits, SCharacter::kSprite), nullptr);
    EXPECT_EQ(table->characterForClass(movieClipTraits, SCharacter::kSprite), nullptr)
            << "a freed character was answered";
    EXPECT_EQ(table->classEntryCount(), 0u);
}

TEST_F(CollectedClassTest, TheScriptPlayerIsHeldWeaklyAndReadsNullOnceItsMovieIsCollected)
{
    EXPECT_EQ(toplevel->getScriptPlayer(), nullptr);
    ScriptPlayer* kept = newMovie();
    toplevel->setScriptPlayer(kept);
    collectFully();
    EXPECT_EQ(toplevel->getScriptPlayer(), kept) << "a movie held elsewhere stays readable";
    toplevel->setScriptPlayer(nullptr);
    EXPECT_EQ(toplevel->getScriptPlayer(), nullptr);

    // A movie only the toplevel names goes with the next collections.
    toplevel->setScriptPlayer(new (gc) ScriptPlayer(player.get()));
    EXPECT_NE(toplevel->getScriptPlayer(), nullptr);
    collectFully();
    EXPECT_EQ(toplevel->getScriptPlayer(), nullptr);
}

}  // namespace collected_class_test
