// The display list's registry of "render" listeners: one record per object
// and security context, counted from version 10 content on, dropped when its
// count returns to 0 or its object is collected, and read in registration
// order.
#include "tests/player/display/DisplayTest.h"

#include "vm/gc/GC.h"

#include <gtest/gtest.h>

#include <vector>

namespace render_listeners_test {

class RenderListenersTest : public DisplayTest {
protected:
    // Two calls with the same version still give two distinct contexts, so a test can register one
    // object under several keys.
    SecurityContext* contextOfVersion(int32_t version)
    {
        auto* made = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), version, true, false, nullptr, nullptr);
        keep(made);
        return made;
    }
    tolvane::ScriptObject* object()
    {
        FakeDisplayObject* made = player->newDisplayObject(0);
        // The extra reference and keep() hold the object for the whole test. The collection test
        // makes its lost object without either.
        made->incrementRef();
        keep(made);
        return made->opaque();
    }
    // The registry read for a broadcast: objects and contexts in order.
    std::vector<void*> snapshot()
    {
        // Each record adds two entries, the object and then its context, so two records read as
        // {a, first, b, first}.
        std::vector<void*> out;
        auto* holder = new (gc) Holder();
        keep(holder);
        list->snapshotBroadcastListeners(&holder->items);
        for (uint32_t i = 0; i < holder->items.count(); ++i)
            out.push_back(holder->items.at(i));
        // The raw pointers are already copied into out, so the holder's array can be emptied here.
        holder->items.release();
        return out;
    }
    struct Holder : public Krgc::GCFinalizedObject {
        PointerArray items;
    };
};

TEST_F(RenderListenersTest, ARepeatedRegistrationCountsFromVersionTen)
{
    struct Case {
        int32_t version;
        int32_t registrations;
        int32_t count;
    };
    // Below version 10 a repeat leaves the count at 1: {9, 2, 1} registers twice and is gone after
    // one removal, while {10, 2, 2} needs two.
    const Case cases[] = {{10, 2, 2}, {9, 2, 1}, {11, 3, 3}, {6, 3, 1}, {10, 1, 1}};
    for (const Case& c : cases) {
        SecurityContext* context = contextOfVersion(c.version);
        tolvane::ScriptObject* o = object();
        for (int32_t i = 0; i < c.registrations; ++i)
            list->addBroadcastListener(o, context);
        DisplayList::RenderListener* record = list->findRenderListener(o, context);
        ASSERT_NE(record, nullptr) << c.version;
        EXPECT_EQ(record->count, c.count) << "version " << c.version << ", " << c.registrations << " registrations";
        // As many removals as the count take the record out.
        for (int32_t i = 0; i < c.count; ++i) {
            // Looking the record up before each removal shows that it is not dropped while its
            // count is still above 0.
            EXPECT_NE(list->findRenderListener(o, context), nullptr);
            list->removeBroadcastListener(o, context);
        }
        EXPECT_EQ(list->findRenderListener(o, context), nullptr) << c.version;
    }
    EXPECT_EQ(list->renderListeners.count(), 0u);
}

TEST_F(RenderListenersTest, EachContextHasItsOwnRecordAndTheSnapshotKeepsTheOrder)
{
    SecurityContext* first = contextOfVersion(10);
    SecurityContext* second = contextOfVersion(10);
    tolvane::ScriptObject* a = object();
    tolvane::ScriptObject* b = object();
    list->addBroadcastListener(a, first);
    list->addBroadcastListener(b, first);
    list->addBroadcastListener(a, second);
    // Object a appears twice, once per context, and its second record stays behind b's instead of
    // joining the first.
    EXPECT_EQ(snapshot(), (std::vector<void*>{a, first, b, first, a, second}));
}

TEST_F(RenderListenersTest, ACollectedListenerIsAbsentFromTheNextSnapshotAndFromTheList)
{
    SecurityContext* context = contextOfVersion(10);
    tolvane::ScriptObject* kept = object();
    list->addBroadcastListener(kept, context);
    // The lambda confines the pointer to the lost object to a scope that has ended before the
    // collection runs.
    [&] {
        FakeDisplayObject* lost = player->newDisplayObject(0);
        list->addBroadcastListener(lost->opaque(), context);
    }();
    // Both records must exist here, or the count of 1 at the end would prove nothing about the
    // collection.
    ASSERT_EQ(list->renderListeners.count(), 2u);
    gc->collect(false);
    EXPECT_EQ(snapshot(), (std::vector<void*>{kept, context}));
    EXPECT_EQ(list->renderListeners.count(), 1u);
}

}  // namespace render_listeners_test
