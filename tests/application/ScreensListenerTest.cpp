// The stage's "mouseUp" listeners of the decoration mode: one per piece on the stage, each the
// piece's own stop function, released with the piece by either clean-up. Presses without moves
// keep five; pieces kept in the room add one each; a removed piece is held by nothing and goes
// at the next full collection (but the first call's, see below); a kept piece from an earlier
// group still ends its drag.
#include "tests/application/ScreensMovieTest.h"

#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"

#include <memory>
#include <vector>

namespace application_test {

class ScreensListeners : public ScreensOnTitleTest {
protected:
    // Collections that see only roots and heap objects; a few, so that the lazily swept heap
    // is swept through and weak references are cleared.
    void collectFully()
    {
        for (int k = 0; k < 3; ++k)
            gc->collect(false);
    }
};

TEST_F(ScreensListeners, TheStageKeepsOneReleaseListenerPerPieceOnIt)
{
    const struct {
        int presses;
        int kept;  // of the presses, the first ones whose piece 1 is moved into the room
    } rows[] = {{1, 0}, {2, 0}, {7, 0}, {2, 1}, {4, 3}, {6, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.presses) + " presses, " + std::to_string(row.kept) + " kept");
        ASSERT_NO_FATAL_FAILURE(enterRoom(3));
        for (int press = 0; press < row.presses; ++press) {
            tapCatalogue(press % 6 + 1);
            if (press < row.kept) {
                const std::vector<tolvane::MovieClipObject*> all = pieces();
                tolvane::catchRaise(core, [&] {
                    all[all.size() - 5]->set_x(30.0 + 50 * press);
                    all[all.size() - 5]->set_y(80);
                });
            }
        }
        EXPECT_EQ(stageListeners("mouseUp"), static_cast<uint32_t>(5 + row.kept));
        EXPECT_EQ(stageChildren(), 1 + 5 + row.kept);
        tapNamed(frame(), "inicio");
        ASSERT_EQ(frame(), kTitleFrame);
        EXPECT_EQ(stageListeners("mouseUp"), 0u);
    }
    EXPECT_EQ(trace->text, "");
}

TEST_F(ScreensListeners, AKeptPieceOfAnEarlierGroupStillEndsItsDrag)
{
    ASSERT_NO_FATAL_FAILURE(enterRoom(3));
    tapCatalogue(1);
    const CatalogueProbe& grip = probes.catalogue[50];
    drag(353 + grip.x, 35 + grip.y, 100 + grip.x, 60 + grip.y);
    tolvane::MovieClipObject* kept = pieces()[0];
    ASSERT_EQ(kept->get_x(), 100);
    tapCatalogue(2);
    tapCatalogue(3);
    ASSERT_EQ(pieces()[0], kept);
    // Dragged again, dropped, and the pointer moved on: the piece stays where it was dropped.
    drag(100 + grip.x, 60 + grip.y, 150 + grip.x, 90 + grip.y);
    EXPECT_EQ(kept->get_x(), 150);
    EXPECT_EQ(kept->get_y(), 90);
    deliver(CorePlayer::kMouseMove, 20, 20);
    tick();
    EXPECT_EQ(kept->get_x(), 150) << "the release ended the drag";
    EXPECT_EQ(kept->get_y(), 90);
    EXPECT_EQ(stageListeners("mouseUp"), 6u);
    EXPECT_EQ(trace->text, "");
}

TEST_F(ScreensListeners, RemovedPiecesAfterTheFirstGroupAreCollectedAfter200Presses)
{
    constexpr int kPresses = 200;
    struct Held {
        Krgc::GCWeakRef* refs[kPresses * 5] = {};
    };
    auto held = std::make_unique<Held>();
    Krgc::GCRoot root(gc, held.get(), sizeof(Held));
    ASSERT_NO_FATAL_FAILURE(enterRoom(4));
    for (int press = 0; press < kPresses; ++press) {
        tapCatalogue(press % 6 + 1);
        const std::vector<tolvane::MovieClipObject*> group = pieces();
        ASSERT_EQ(group.size(), 5u) << "press " << press;
        for (size_t k = 0; k < group.size(); ++k)
            held->refs[static_cast<size_t>(press) * 5 + k] = gc->weakRefFor(group[k]);
    }
    EXPECT_EQ(stageListeners("mouseUp"), 5u);
    collectFully();
    // The block's environment keeps the first closure made of each local function (with its
    // scope: the first call's activation and so its five pieces), so the first group stays
    // however many presses follow; every later removed piece is collected.
    std::vector<int> alive;
    for (int k = 5; k < (kPresses - 1) * 5; ++k) {
        if (held->refs[k]->get())
            alive.push_back(k);
    }
    EXPECT_TRUE(alive.empty()) << alive.size() << " removed pieces held after a full collection, the first of them "
                               << (alive.empty() ? -1 : alive[0]);
    for (int k = (kPresses - 1) * 5; k < kPresses * 5; ++k)
        EXPECT_NE(held->refs[k]->get(), nullptr) << "a piece on the stage was collected";
    EXPECT_EQ(trace->text, "");
}

}  // namespace application_test
