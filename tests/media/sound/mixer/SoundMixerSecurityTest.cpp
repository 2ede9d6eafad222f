// The stops and the query that go by the access check of the content that
// asks: stopAllSounds stops the player's channels whose context the caller
// may access, hasInaccessibleSounds says whether some channel's context is
// out of its reach. Contexts here decide by their forced decision.
#include "tests/media/sound/mixer/MixerFixture.h"

#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "vm/gc/GCRoot.h"

namespace soundtest {
namespace {

class SoundMixerSecurityTest : public MixerTest {
protected:
    void SetUp() override
    {
        MixerTest::SetUp();
        root = std::make_unique<Krgc::GCRoot>(gc, kept, sizeof kept);
    }
    void TearDown() override
    {
        root.reset();
        MixerTest::TearDown();
    }
    SecurityContext* context(int32_t decision)
    {
        auto* made = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, nullptr, nullptr);
        made->setForcedDecision(decision);
        kept[count++] = made;
        return made;
    }
    CSoundChannel* playing(SecurityContext* owner, FakeSoundPlayer* of = nullptr)
    {
        CSoundChannel* channel = harness->channel(&sound.record, of);
        channel->securityContext = owner;
        channel->retain();
        EXPECT_TRUE(play(channel));
        return channel;
    }

    OwnedRecord sound{pcmFlags(3, true, true), bytesOf(std::vector<int16_t>(2 * 50000, 9)), 50000};
    std::unique_ptr<Krgc::GCRoot> root;
    void* kept[8] = {};
    int count = 0;
};

TEST_F(SoundMixerSecurityTest, StopAllSoundsAndInaccessibleSoundsFollowTheAccessCheck)
{
    const int32_t refuse = 2;
    SecurityContext* caller = context(SecurityContext::kForceNone);
    SecurityContext* open = context(SecurityContext::kForceAllow);
    SecurityContext* closed = context(refuse);
    FakeSoundPlayer other(gc);
    CSoundChannel* own = playing(caller);
    CSoundChannel* reachable = playing(open);
    CSoundChannel* unreachable = playing(closed);
    CSoundChannel* otherPlayers = playing(open, &other);
    EXPECT_TRUE(mixer().hasInaccessibleSounds(caller));
    mixer().stopAllSounds(caller, &player());
    EXPECT_EQ(own->mixer, nullptr);
    EXPECT_EQ(reachable->mixer, nullptr);
    EXPECT_NE(unreachable->mixer, nullptr) << "out of the caller's reach";
    EXPECT_NE(otherPlayers->mixer, nullptr) << "another player's";
    mixer().stopAllOf(&player());
    EXPECT_FALSE(mixer().hasInaccessibleSounds(caller));
    for (CSoundChannel* c : {own, reachable, unreachable, otherPlayers})
        c->release();
    mixer().stopAllOf(&other);
}

}  // namespace
}  // namespace soundtest
