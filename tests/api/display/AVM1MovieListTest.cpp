// The list of AVM1Movie objects: links the collector does not follow, so a
// listed object lives only as long as something else holds it, and members
// unlinked from the middle or freed by the collector leave a list that walks
// cleanly in both directions.
#include "player/core/script/AVM1MovieList.h"

#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane {
namespace avm1_movie_list_test {

AVM1MovieList* g_movieList = nullptr;

// A collected object that embeds the links and leaves the list when freed,
// as a movie object does.
struct ListedMovie : Krgc::GCFinalizedObject, AVM1MovieLinks {
    ListedMovie(int id, int* freed) : id(id), freed(freed) {}
    ~ListedMovie() override
    {
        g_movieList->unlink(this);
        ++*freed;
    }
    int id;
    int* freed;
};

ListedMovie* movieOf(AVM1MovieLinks* links)
{
    return static_cast<ListedMovie*>(links);
}

class AVM1MovieListTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        g_movieList = &list;
    }
    void TearDown() override
    {
        held = {};
        collectIgnoringStack();
        g_movieList = nullptr;
        CollectorTest::TearDown();
    }
    // The ids from the head forward, checked against the backward walk.
    std::vector<int> walk()
    {
        std::vector<int> forward;
        AVM1MovieLinks* last = nullptr;
        list.forEach([&](AVM1MovieLinks* m) {
            EXPECT_EQ(m->prev.value(), last);
            forward.push_back(movieOf(m)->id);
            last = m;
        });
        return forward;
    }

    AVM1MovieList list;
    struct Held {
        ListedMovie* movies[3];
    } held = {};
    int freed = 0;
};

TEST_F(AVM1MovieListTest, ListedMoviesSurviveOnlyWhileHeldAndUnlinkCleanly)
{
    Krgc::GCRoot root(gc, &held, sizeof held);
    EXPECT_EQ(list.headBits(), Krgc::GCHiddenPointer<AVM1MovieLinks*>::kBias);
    for (int i = 0; i < 3; ++i) {
        held.movies[i] = new (gc) ListedMovie(i + 1, &freed);
        list.link(held.movies[i]);
    }
    // Linking twice changes nothing.
    list.link(held.movies[0]);
    collectIgnoringStack();
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(walk(), (std::vector<int>{3, 2, 1}));

    // The middle one leaves; its neighbours now point at each other.
    list.unlink(held.movies[1]);
    EXPECT_EQ(walk(), (std::vector<int>{3, 1}));
    EXPECT_EQ(held.movies[1]->next.value(), nullptr);
    EXPECT_EQ(held.movies[1]->prev.value(), nullptr);
    // Unlinking again changes nothing.
    list.unlink(held.movies[1]);
    EXPECT_EQ(walk(), (std::vector<int>{3, 1}));

    // Held only by the list, the head is collected and leaves the list.
    held.movies[2] = nullptr;
    collectIgnoringStack();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(walk(), (std::vector<int>{1}));

    // The unlinked one goes too, and the last one empties the list.
    held.movies[1] = nullptr;
    held.movies[0] = nullptr;
    collectIgnoringStack();
    EXPECT_EQ(freed, 3);
    EXPECT_TRUE(walk().empty());
    EXPECT_EQ(list.headBits(), Krgc::GCHiddenPointer<AVM1MovieLinks*>::kBias);
}

}  // namespace avm1_movie_list_test
}  // namespace tolvane
