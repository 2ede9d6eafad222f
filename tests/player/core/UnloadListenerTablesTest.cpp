// Unloading everything empties the main list's broadcast tables: the frame
// listeners, the "render" registrations and the contexts that asked for a
// "render" event belonged to the content that went, even while the script
// side still holds their objects.
#include "tests/player/core/PointerTest.h"

#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"

namespace unload_listener_tables_test {

using pointer_test::PointerTest;

class UnloadListenerTablesTest : public PointerTest {};

TEST_F(UnloadListenerTablesTest, TheMainListsBroadcastTablesGoWithTheContent)
{
    playMovie();
    ASSERT_FALSE(HasFatalFailure());
    auto* context = keep(new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, nullptr, nullptr));
    tolvane::BroadcastRegistrar* registrar = player->broadcastRegistrar();
    ASSERT_NE(registrar, nullptr);

    struct Table {
        const char* name;
        PointerArray DisplayList::*table;
    };
    const Table tables[] = {
        {"enter frame", &DisplayList::enterFrameListeners},
        {"frame constructed", &DisplayList::frameConstructedListeners},
        {"exit frame", &DisplayList::exitFrameListeners},
        {"render registrations", &DisplayList::renderListeners},
        {"render requests", &DisplayList::renderRequesters},
    };
    for (const char* name : {"a", "b", "p"}) {
        for (auto kind : {tolvane::BroadcastRegistrar::kEnterFrame, tolvane::BroadcastRegistrar::kFrameConstructed,
                          tolvane::BroadcastRegistrar::kExitFrame})
            registrar->addBroadcastListener(kind, list, object(name), context);
        list->addBroadcastListener(object(name), context);
    }
    list->renderRequesters.push(gc, context);
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        EXPECT_GT((list->*t.table).count(), 0u) << "registered before the unload";
    }

    player->unloadAll(false);

    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ((list->*t.table).count(), 0u);
    }
    // The objects live on (the test holds them), yet no broadcast reaches
    // them: the snapshot of the render registrations is empty, and a frame
    // broadcast walks nothing.
    CorePlayer::ScopedList live(gc);
    list->snapshotBroadcastListeners(&live.pointers());
    EXPECT_EQ(live.pointers().count(), 0u);
    player->broadcastEnterFrame(stage);
    EXPECT_EQ(list->enterFrameListeners.count(), 0u);

    // The next content registers afresh.
    playMovie();
    ASSERT_FALSE(HasFatalFailure());
    registrar->addBroadcastListener(tolvane::BroadcastRegistrar::kEnterFrame, list, object("a"), context);
    EXPECT_EQ(list->enterFrameListeners.count(), 1u);
}

}  // namespace unload_listener_tables_test
