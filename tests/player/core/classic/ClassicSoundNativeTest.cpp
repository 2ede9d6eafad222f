// The classic Sound natives (class 500) on a movie that exports sounds and
// places a clip "clip": construction, the transform of the player or of a
// target (pan, set pan, transform, set transform, volume), stop, attach,
// start, duration, position, the policy-file flag, and the calls that must
// do nothing.
#include "tests/player/core/classic/ClassicSoundMovie.h"

#include "media/sound/decoders/SoundXform.h"
#include "host/audio/NullAudioOutput.h"
#include "tests/support/classic/ClassicNativeCall.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/display/node/SObject.h"
#include "player/swf/SoundStreamState.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <functional>

namespace classic_sound_native_test {

using namespace classic_sound_test;

// Silent 16-bit mono PCM of the given frames.
std::vector<uint8_t> pcm(size_t frames)
{
    // Each 16-bit mono frame takes two bytes, so 5513 frames give 11026 bytes, and a zero sample
    // is silence.
    return std::vector<uint8_t>(frames * 2, 0);
}

// movieBytes() of the base calls the two overrides below while it builds the movie: the sounds are
// defined and exported first, then the clip is added, all ahead of the first showFrame.
class ClassicSoundNativeTest : public ClassicSoundMovieTest {
protected:
    std::vector<ExportedSound> sounds() const override
    {
        // Raw 16-bit mono PCM (format 3).
        const auto raw = [](const char* name, uint16_t id, uint8_t rate, uint32_t frames) {
            return ExportedSound{name, id, rate, frames, pcm(frames), swftest::kSoundPcmLittleEndian, false};
        };
        // The frame counts give known lengths: 44100 frames at 44 kHz and 22050 at 22 kHz last one
        // second, 5513 at 11 kHz about half a second. The ids matter too, since tests look up 1
        // and 3 in the character dictionary by number.
        const ExportedSound at44 = raw("at44", 1, swftest::kRate44k, 44100);
        const ExportedSound at22 = raw("at22", 2, swftest::kRate22k, 22050);
        const ExportedSound at11 = raw("at11", 3, swftest::kRate11k, 5513);
        return {at44, at22, at11};
    }
    // A sprite placed as "clip" after the sounds.
    void addTags(swftest::SwfMovieBuilder& b) const override
    {
        swftest::DefineSprite sprite;
        // The id has to stay apart from the sound ids 1 to 3, because sounds and sprites share one
        // dictionary.
        sprite.id = 10;
        sprite.tags = {swftest::showFrame()};
        b.add(swftest::defineSprite(sprite));
        swftest::PlaceObject2 p;
        p.depth = 1;
        p.characterId = 10;
        p.name = "clip";
        b.add(swftest::placeObject2(p));
    }
    void SetUp() override
    {
        // The base ticks one frame, which places the clip; before that the root has no child for
        // the loop below to find.
        ClassicSoundMovieTest::SetUp();
        // The placed clip's script object runs in the movie's context.
        for (SObject* n = movie->rootNode()->firstChild.value(); n; n = n->nextSibling.value()) {
            // Nodes without a thread are no timelines and are skipped.
            if (ScriptObject* object = n->thread.value() ? player->ensureTimelineScriptObject(n->thread.value()) : nullptr)
                object->setSecurityContext(own);
        }
        // clipTransform() follows this path without a null check, so a movie that lacks the clip
        // has to fail here, before a test body runs.
        ASSERT_NE(player->resolveTargetPath(movie, "clip", nullptr), nullptr);
    }
    // A reference to the player's own transform: tests write through it to set up a state and read
    // it to see what a native did.
    SoundXform& globalTransform() { return player->soundTransform(); }
    SoundXform& clipTransform()
    {
        // The path is resolved again on each call, so no thread pointer is kept between frames.
        ScriptThread* clip = player->resolveTargetPath(movie, "clip", nullptr);
        return clip->getSoundStreamState()->m_xform;
    }
    // Turns an atom into a number and hides the base's num, which goes the other way. That is why
    // tests in this class write ClassicNativesMovieTest::num to make an atom.
    double num(ScriptAtom a) { return number(a); }
};

TEST_F(ClassicSoundNativeTest, ConstructionMakesTheRecordOnlyAsAConstructor)
{
    ScriptObject* s = newSound({str("clip")});
    ClassicSoundRecord* record = classicSoundRecordOf(s);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(s->kind(), ScriptObject::kKindSound);
    // -1 is the "none" value of both ids: nothing has been attached or loaded yet.
    EXPECT_EQ(record->soundId, -1);
    EXPECT_EQ(record->loadedMovieId, -1);
    EXPECT_EQ(record->constructed, 1);
    EXPECT_STREQ(record->targetPath.buffer(), "clip");
    // Null and undefined are no target.
    EXPECT_EQ(classicSoundRecordOf(newSound({ScriptAtom::null()}))->targetPath.length(), 0);
    // Index 17 called, not constructed: nothing.
    ScriptObject* plain = newObject();
    // The same index as the constructor, but as a plain call: the constructing flag, not the index
    // alone, decides whether a record is made.
    sound(plain, 17, {str("clip")});
    EXPECT_EQ(classicSoundRecordOf(plain), nullptr);
    // Other methods on an object that is no Sound: nothing.
    globalTransform().volume = 100;
    // Set volume finds no record on this object, so it must not fall back to the player's
    // transform, which would then read 10.
    sound(plain, 5, {i(10)});
    EXPECT_EQ(globalTransform().volume, 100);
    EXPECT_TRUE(sound(plain, 2).isUndefined());
}

// One setter call: the native index, its arguments, and the transform before and after. The five
// numbers of a transform are volume, ll, lr, rl and rr, in that order.
struct TransformCase {
    const char* what;
    int32_t index;
    std::vector<double> args;
    SoundXform before;
    SoundXform after;
};

TEST_F(ClassicSoundNativeTest, SettersChangeTheGlobalTransformWithoutATarget)
{
    const SoundXform identity{100, 100, 0, 0, 100};
    // Pan lowers the level of the side it moves away from. Pan 150 gives ll = 100 - 150 = -50 with
    // rr at 100; pan -30.7 is cut to -30 and gives rr = 100 - 30 = 70. The last row starts from
    // uneven levels to show that pan 0 rewrites all four levels but leaves the volume at 80.
    const TransformCase cases[] = {
        {"set volume truncates", 5, {42.9}, identity, {42, 100, 0, 0, 100}},
        {"set volume without an argument is 0", 5, {}, identity, {0, 100, 0, 0, 100}},
        {"set pan 150 is not clamped", 3, {150}, identity, {100, -50, 0, 0, 100}},
        {"set pan -30", 3, {-30.7}, identity, {100, 100, 0, 0, 70}},
        {"set pan 0 resets the levels", 3, {0}, {80, 10, 20, 30, 40}, {80, 100, 0, 0, 100}},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptObject* s = newSound();
        // Each row sets the whole transform, so nothing carries over from the row before.
        globalTransform() = c.before;
        std::vector<ScriptAtom> args;
        for (double a : c.args)
            args.push_back(ClassicNativesMovieTest::num(a));
        sound(s, c.index, args);
        const SoundXform& x = globalTransform();
        EXPECT_EQ(x.volume, c.after.volume);
        EXPECT_EQ(x.ll, c.after.ll);
        EXPECT_EQ(x.lr, c.after.lr);
        EXPECT_EQ(x.rl, c.after.rl);
        EXPECT_EQ(x.rr, c.after.rr);
    }
}

TEST_F(ClassicSoundNativeTest, PanVolumeAndTransformReadTheTransform)
{
    // The left level is looked at first: if ll is not 100, the pan is 100 - |ll|, otherwise |rr| -
    // 100. So ll -50 reads as 50 and not as the 150 that produced it, ll 60 with rr 40 gives 40,
    // and rr -120 gives 120 - 100 = 20.
    struct {
        SoundXform x;
        double pan;
    } const cases[] = {
        {{100, 100, 0, 0, 100}, 0}, {{100, -50, 0, 0, 100}, 50}, {{100, 100, 0, 0, 70}, -30},
        {{100, 60, 0, 0, 40}, 40},   {{100, 100, 0, 0, -120}, 20},
    };
    ScriptObject* s = newSound();
    for (const auto& c : cases) {
        globalTransform() = c.x;
        EXPECT_EQ(num(sound(s, 0)), c.pan);
    }
    // Five different values, so that a member read from the wrong field shows up.
    globalTransform() = {77, 1, 2, 3, 4};
    EXPECT_EQ(num(sound(s, 2)), 77);
    const ScriptAtom t = sound(s, 1);
    ASSERT_TRUE(t.isObject());
    EXPECT_EQ(num(get(t.toScriptObject(), "ll")), 1);
    EXPECT_EQ(num(get(t.toScriptObject(), "lr")), 2);
    EXPECT_EQ(num(get(t.toScriptObject(), "rl")), 3);
    EXPECT_EQ(num(get(t.toScriptObject(), "rr")), 4);
    // Set transform copies what is there, truncating numbers; the volume
    // stays.
    ScriptObject* from = newObject();
    set(from, "ll", ClassicNativesMovieTest::num(-12.7));
    set(from, "rr", str("55"));
    // The source object has only ll and rr: -12.7 becomes -12, the string "55" is converted to 55,
    // and the absent lr and rl keep their 2 and 3.
    sound(s, 4, {ScriptAtom::object(from)});
    EXPECT_EQ(globalTransform().ll, -12);
    EXPECT_EQ(globalTransform().lr, 2);
    EXPECT_EQ(globalTransform().rl, 3);
    EXPECT_EQ(globalTransform().rr, 55);
    EXPECT_EQ(globalTransform().volume, 77);
    // Without an object: nothing.
    sound(s, 4, {});
    EXPECT_EQ(globalTransform().ll, -12);
}

TEST_F(ClassicSoundNativeTest, ATargetWorksOnItsTimelineAndAMissingTargetOnNothing)
{
    // A known value first, so that a write reaching the wrong transform can be seen.
    globalTransform().volume = 100;
    ScriptObject* onClip = newSound({str("clip")});
    sound(onClip, 5, {i(30)});
    EXPECT_EQ(clipTransform().volume, 30);
    EXPECT_EQ(globalTransform().volume, 100);
    EXPECT_EQ(num(sound(onClip, 2)), 30);
    // A path that resolves to nothing is not the same as no path: the Sound does not fall back to
    // the player's transform, its setter changes neither transform, and its getter answers
    // undefined.
    ScriptObject* lost = newSound({str("nowhere")});
    sound(lost, 5, {i(10)});
    EXPECT_TRUE(sound(lost, 2).isUndefined());
    EXPECT_EQ(globalTransform().volume, 100);
    EXPECT_EQ(clipTransform().volume, 30);
}

TEST_F(ClassicSoundNativeTest, DurationByRateAndPositionFromTheCounter)
{
    // (samples << shift) * 1000 / 44100, rounded.
    const struct {
        // The shift brings each rate up to 44.1 kHz: 0 for at44, 1 for at22 and 2 for at11. For
        // at11, 5513 * 4 = 22052 samples make 500.05 ms, which rounds to 500.
        const char* name;
        double ms;
    } rows[] = {{"at44", 1000}, {"at22", 1000}, {"at11", std::trunc(5513.0 * 4 * 1000 / 44100 + 0.5)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptObject* s = newSound();
        // No duration is known until a sound is attached.
        EXPECT_TRUE(sound(s, 9).isUndefined());
        sound(s, 7, {str(row.name)});
        EXPECT_EQ(num(sound(s, 9)), row.ms);
        // The property "duration" reaches the same method.
        ScriptAtom viaProperty;
        ASSERT_TRUE(player->getMemberByCString(s, "duration", &viaProperty));
        EXPECT_EQ(num(viaProperty), row.ms);
        // The position counter: samples at 44.1 kHz.
        s->setKindWord(22050);
        // 22050 * 1000 / 44100 = 500 for all three sounds: the counter already runs at 44.1 kHz,
        // so the rate of the attached sound plays no part.
        EXPECT_EQ(num(sound(s, 11)), 500);
    }
}

TEST_F(ClassicSoundNativeTest, StartPlaysTheAttachedSoundAndStopEndsIt)
{
    ScriptObject* s = newSound();
    // Start with nothing attached; the steps after it show that attach and start still work on
    // this Sound.
    sound(s, 8, {});
    SCharacter* at44 = CharacterDictionary::find(movie, 1);
    ASSERT_NE(at44, nullptr);
    sound(s, 7, {str("at44")});
    sound(s, 8, {i(0), i(2)});
    coreplayer_test::tickOneFrame(player.get(), clock);
    // The mixer is asked for only after a start and a tick, since this accessor returns one that
    // already exists.
    PlatformSoundMix* mix = player->existingSoundMix();
    ASSERT_NE(mix, nullptr);
    // The mixer knows a sound by the address of its definition in the dictionary, hence the lookup
    // by id above.
    EXPECT_TRUE(mix->isPlaying(&at44->u.sound));
    // Stop by another name leaves it; stop by its name (any case) ends it.
    sound(s, 6, {str("at22")});
    EXPECT_TRUE(mix->isPlaying(&at44->u.sound));
    sound(s, 6, {str("AT44")});
    EXPECT_FALSE(mix->isPlaying(&at44->u.sound));
    // Stop without a name ends every sound the player's context reaches.
    sound(s, 8, {});
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_TRUE(mix->isPlaying(&at44->u.sound));
    sound(s, 6, {});
    EXPECT_FALSE(mix->isPlaying(&at44->u.sound));
}

// Needs no movie or player: the start is computed from the offset, the frame duration and the
// frame count alone.
TEST(ClassicStreamStart, FrameWithinTheMovieAndASaturatedCounter)
{
    // About 41.67 ms per frame. One second holds 24 whole frames, so the stream starts at index 23
    // with the counter at the end of that frame, about 44100 samples. The count is capped at the
    // movie's length: 50 s would be 1200 frames but gives 240, index 239.
    const double frameMs = 1000.0 / 24;
    const struct {
        const char* what;
        double offset;
        int32_t frames;
        int32_t frame;
        int64_t position;  // -1: saturated
    } cases[] = {
        {"the first frame starts at 0", 0.01, 240, 0, 0},
        {"one second in: frame 23", 1.0, 240, 23, int64_t(24 * frameMs * 44100 / 1000)},
        {"past the end: the last frame", 50.0, 240, 239, int64_t(240 * frameMs * 44100 / 1000)},
        {"100,000 s into a stream of that length", 100000.0, 2400000, 2399999, -1},
        {"a negative offset", -5.0, 240, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ClassicStreamStart start = classicStreamStart(c.offset, frameMs, c.frames);
        EXPECT_EQ(start.frame, c.frame);
        // 100,000 s at 44.1 kHz are 4,410,000,000 samples, more than an int32_t holds, so the
        // counter stays at INT32_MAX instead of wrapping to a wrong position.
        EXPECT_EQ(start.position, c.position < 0 ? INT32_MAX : int32_t(c.position));
    }
    // No frame duration: nothing moves.
    EXPECT_EQ(classicStreamStart(10, 0, 240).frame, 0);
}

TEST_F(ClassicSoundNativeTest, PolicyFileFlag)
{
    ScriptObject* s = newSound();
    // The words are compared so that only a real boolean passes, not another value that converts
    // to false.
    EXPECT_EQ(sound(s, 18).word(), ScriptAtom::kFalseWord);
    sound(s, 19, {ScriptAtom::boolean(true)});
    EXPECT_EQ(sound(s, 18).word(), ScriptAtom::kTrueWord);
    // Without its argument the setter does nothing.
    sound(s, 19, {});
    EXPECT_EQ(sound(s, 18).word(), ScriptAtom::kTrueWord);
    // Index 16 answers false even while the flag is on.
    EXPECT_EQ(sound(s, 16).word(), ScriptAtom::kFalseWord);
}

// The mixer plays on a null device whose buffers the test plays by hand.
class ClassicSoundPlaybackTest : public ClassicSoundNativeTest {
protected:
    void SetUp() override
    {
        // Installed before the base SetUp, which already runs a frame, so that an output opened
        // from then on is the null device.
        globals.setSoundOutputFactory([this] {
            auto output = std::make_unique<NullAudioOutput>();
            // The caller of the factory owns the output; the test keeps a plain pointer, which
            // stays null until the factory has been called.
            device = output.get();
            return std::unique_ptr<AudioOutput>(std::move(output));
        });
        ClassicSoundNativeTest::SetUp();
    }
    // "onSoundComplete" on the Sound counts its calls.
    void listenForCompletion(ScriptObject* s, int& calls)
    {
        set(s, "onSoundComplete", ScriptAtom::object(function([&calls](NativeCallInfo&) {
                // The counter is the test's own variable, held by reference, so it has to outlive
                // every call of this handler.
                ++calls;
                return ScriptAtom::undefined();
            })));
    }
    // Plays buffers and frames until done answers true (false after 400
    // rounds).
    bool playUntil(const std::function<bool()>& done)
    {
        // The condition is checked before each round, so one that already holds plays nothing, and
        // once more after the last round.
        for (int round = 0; round < 400; ++round) {
            if (done())
                return true;
            if (device)
                device->playBuffers(1);
            coreplayer_test::tickOneFrame(player.get(), clock);
        }
        return done();
    }
    NullAudioOutput* device = nullptr;
};

TEST_F(ClassicSoundPlaybackTest, ThePositionFollowsTheChannelAndTheEndCallsOnSoundCompleteOnce)
{
    // "at11": 5513 samples at 11 kHz, half a second.
    ScriptObject* s = newSound();
    int completions = 0;
    listenForCompletion(s, completions);
    sound(s, 7, {str("at11")});
    sound(s, 8, {});
    // Start alone does not move the position; no buffer has been played yet.
    EXPECT_EQ(num(sound(s, 11)), 0);
    double last = 0;
    bool grew = false;
    ASSERT_TRUE(playUntil([&] {
        const double now = number(sound(s, 11));
        EXPECT_GE(now, last);
        // Growth counts only while no completion has been heard; a position that jumped to its end
        // value on completion would leave this false.
        grew = grew || (now > 0 && completions == 0);
        last = now;
        return completions > 0;
    }));
    EXPECT_TRUE(grew);
    // The position keeps its end value after the sound is over: 22052 samples at 44.1 kHz, or
    // 500.05 ms.
    EXPECT_NEAR(number(sound(s, 11)), 500, 1);
    // Nothing more once it has ended.
    for (int i = 0; i < 5; ++i) {
        // More buffers and frames give a repeated completion the chance to show.
        device->playBuffers(2);
        coreplayer_test::tickOneFrame(player.get(), clock);
    }
    EXPECT_EQ(completions, 1);
}

TEST_F(ClassicSoundPlaybackTest, ASoundWhoseRecordWentHearsNoCompletion)
{
    ScriptObject* s = newSound();
    int completions = 0;
    listenForCompletion(s, completions);
    sound(s, 7, {str("at11")});
    sound(s, 8, {});
    coreplayer_test::tickOneFrame(player.get(), clock);
    SCharacter* at11 = CharacterDictionary::find(movie, 3);
    ASSERT_NE(at11, nullptr);
    PlatformSoundMix* mix = player->existingSoundMix();
    ASSERT_NE(mix, nullptr);
    // The channel has to be playing before the second construction, otherwise a count of 0 would
    // prove nothing.
    ASSERT_TRUE(mix->isPlaying(&at11->u.sound));
    // Constructed again: the first record goes, and its channel no longer
    // names the Sound.
    ClassicNativeCall again;
    // The handler is called directly because newSound() would make a new object, while this case
    // needs the constructor to run on the same one. Its "onSoundComplete" stays set, so a channel
    // still tied to the Sound would reach it.
    again.thisValue = ScriptAtom::object(s);
    again.constructing = true;
    ScriptAtom ignored;
    callClassicNativeHandler(player.get(), classicSoundNative, 17, again, &ignored);
    ASSERT_NE(classicSoundRecordOf(s), nullptr);
    // The sound is not cut off by losing its record; it plays to its end here, and the extra
    // frames after it leave time for a late completion.
    ASSERT_TRUE(playUntil([&] { return !mix->isPlaying(&at11->u.sound); }));
    for (int i = 0; i < 3; ++i)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(completions, 0);
}

}  // namespace classic_sound_native_test
