// Key releases as the view pairs them with presses: from SWF 8 on a release
// that no press came before raises no "keyUp" (a key held while the player
// started, or a release the platform sent twice), while older content hears
// every release; a release after its press is heard in every version.
#include "tests/player/core/PointerTest.h"

#include "player/foundation/platform/ZinthKey.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace view_keys_test {

using pointer_test::PointerTest;

struct ReleaseRow {
    uint8_t version;
    // "keyUp" lines heard: for a release without a press, then for a press
    // and its release, then for a second release of the same key.
    size_t unpaired;
    size_t paired;
    size_t repeated;
};

class ViewKeysTest : public PointerTest, public ::testing::WithParamInterface<ReleaseRow> {
protected:
    void TearDown() override
    {
        for (auto* l : m_made)
            tolvane::TestListener::behaviours().erase(l);
        PointerTest::TearDown();
    }
    // Counts the "keyUp" events the stage hears, and "keyDown" ones.
    void listenOnStage()
    {
        m_kept = std::make_unique<tolvane::TestListener::Behaviour>(
            [this](tolvane::EventObject* e) { heard.push_back(text(e->get_type())); });
        auto* l = keep(tolvane::TestListener::make(toplevel, m_kept.get()));
        m_made.push_back(l);
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        for (const char* type : {"keyUp", "keyDown"})
            dynamic_cast<tolvane::EventDispatcherObject*>(stage)->addEventListener(core->internConstantCString(type), l,
                                                                                  false, 0, false);
    }
    size_t keyUps() const { return static_cast<size_t>(std::count(heard.begin(), heard.end(), "keyUp")); }

    std::vector<std::string> heard;

private:
    std::unique_ptr<tolvane::TestListener::Behaviour> m_kept;
    std::vector<tolvane::TestListener*> m_made;
};

TEST_P(ViewKeysTest, AReleaseWithoutAPressIsHeardOnlyBeforeVersionEight)
{
    const ReleaseRow& row = GetParam();
    playMovie(row.version);
    listenOnStage();
    const ZinthKey key('k', false, false, false, false, false, false, false, true, 0);
    player->handleKeyUp(key);
    EXPECT_EQ(keyUps(), row.unpaired);
    heard.clear();
    player->handleKeyDown(key, nullptr);
    player->handleKeyUp(key);
    EXPECT_EQ(keyUps(), row.paired);
    EXPECT_EQ(heard.front(), "keyDown");
    heard.clear();
    player->handleKeyUp(key);
    EXPECT_EQ(keyUps(), row.repeated) << "the unpaired release left no debt for this one";
}

INSTANTIATE_TEST_SUITE_P(Versions, ViewKeysTest,
                         ::testing::Values(ReleaseRow{7, 1, 1, 1}, ReleaseRow{8, 0, 1, 0}, ReleaseRow{10, 0, 1, 0}),
                         [](const ::testing::TestParamInfo<ReleaseRow>& info) {
                             return "Swf" + std::to_string(info.param.version);
                         });

}  // namespace view_keys_test
