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
    SecurityContext* context(int32_t decision, int32_t version = 10)
    {
        auto* made = new (gc)
            SecurityContext(nullptr, nullptr, UrlResolution(), version, version >= 9, false, nullptr, nullptr);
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

// The check is the one that lets pairs of content older than SWF 9 (and
// neither of them ActionScript 3) through: such a channel is stopped and
// counts as reachable even from a context the full check refuses.
TEST_F(SoundMixerSecurityTest, ContentOlderThanVersionNineReachesEveryChannelOfOlderContent)
{
    const int32_t refuse = 2;
    struct Case {
        const char* name;
        int32_t callerVersion;
        int32_t channelVersion;
        int32_t decision;
        bool reachable;
    } cases[] = {
        {"both SWF 8, refused by the full check", 8, 8, refuse, true},
        {"both SWF 6", 6, 6, refuse, true},
        {"SWF 8 caller, SWF 10 channel", 8, 10, refuse, false},
        {"SWF 10 caller, SWF 8 channel", 10, 8, refuse, false},
        {"both SWF 10, refused", 10, 10, refuse, false},
        {"both SWF 10, allowed", 10, 10, SecurityContext::kForceAllow, true},
    };
    for (const Case& c : cases) {
        count = 0;
        SecurityContext* caller = context(SecurityContext::kForceNone, c.callerVersion);
        SecurityContext* owner = context(c.decision, c.channelVersion);
        CSoundChannel* channel = playing(owner);
        EXPECT_EQ(mixer().hasInaccessibleSounds(caller), !c.reachable) << c.name;
        mixer().stopAllSounds(caller, &player());
        EXPECT_EQ(channel->mixer == nullptr, c.reachable) << c.name;
        mixer().stopAllOf(&player());
        channel->release();
    }
}

}  // namespace
}  // namespace soundtest
