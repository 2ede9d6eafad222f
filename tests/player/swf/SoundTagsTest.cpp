// The sound tags read by a timeline: sound characters and their sample
// counts, event sounds started from tags and by script, StartSound2 by class
// name, and SOUNDINFO records with their envelope limit; mutated sound tags.
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/TagRunner.h"

#include <cstdlib>
#include <random>

#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "player/swf/SoundInfo.h"
#include "player/swf/SoundStreamState.h"
#include "tests/support/media/Mp3Writer.h"
#include "tests/support/swf/SwfSoundTags.h"

namespace {

using swftest::SwfTag;

// Feeds hand-built sound tags to a ScriptPlayer and checks the outcome in two places: the
// characters and stream state that the player keeps, and the calls and SoundInfo records that the
// test player collects. run() passes the tags to the runner, which calls dispatch() with the tag
// codes. Characters and recorded calls stay from one run() to the next within a test, so later
// steps build on earlier ones and call counts add up.
class SoundTagsTest : public DefinitionTagsTest {
protected:
    void SetUp() override
    {
        DefinitionTagsTest::SetUp();
        // The name turns up in the recorded call lines that the tests compare, such as "release
        // channel".
        player->name(channel, "channel");
    }

    void run(const std::vector<SwfTag>& tags) { m_runner.run(m, tags, &dispatch); }

    // Static, so that its address can go to the runner as a plain function pointer.
    static void dispatch(ScriptPlayer* m, int32_t code)
    {
        switch (code) {
        case 14: m->defineSound(*m, false); break;
        // Shares the handler of the ordinary definition; the true argument selects the internal
        // form, whose record is expected to have computeLength set to 1.
        case 1022: m->defineSound(*m, true); break;
        // A start from a tag passes no transform, and -1 where a start by script passes the
        // character id.
        case 15: m->startSound(*m, nullptr, -1, 0.0, 0); break;
        case 89: m->startSound2(*m); break;
        case 18:
        case 45: m->soundStreamHead(); break;
        default: break;
        }
    }

    // Gives null for an id without a character, which is how the format test sees that a
    // definition was refused.
    SCharacter* find(uint16_t id) { return CharacterDictionary::find(m, id); }

    // An invented address, good for comparing and naming; nothing may dereference it.
    CSoundChannel* channel = reinterpret_cast<CSoundChannel*>(0xC4A7);
};

TEST_F(SoundTagsTest, SoundCharactersByFormat)
{
    const std::vector<uint8_t> pcm(400, 0x10);
    const std::vector<uint8_t> mp3 = mediatest::writeMp3Frames(mediatest::Mp3Frame{}, 3);
    struct Case {
        uint8_t format;
        bool stereo, is16Bit;
        uint32_t declared;
        const std::vector<uint8_t>* data;
        bool kept;
        int32_t sampleCount;
        int32_t startSkip;
    };
    // The count kept is the smaller of the declared one and what the data can hold. 400 bytes of
    // 16-bit stereo hold 100 samples, so 1000 comes down to 100; 400 bytes of 8-bit mono would
    // hold 400, so 300 stands; three MP3 frames of 1152 samples give 3456 in place of 100000.
    const Case cases[] = {
        {swftest::kSoundPcmNative, true, true, 1000, &pcm, true, 100, 0},  // 16-bit stereo: length / 4
        {swftest::kSoundPcmLittleEndian, false, false, 300, &pcm, true, 300, 0},
        {swftest::kSoundMp3, true, true, 100000, &mp3, true, 3456, 7},
        {swftest::kSoundSpeex, false, true, 5000, &pcm, true, 5000, 0},  // no estimate
        {7, false, true, 10, &pcm, false, 0, 0},
    };
    uint16_t id = 1;
    for (const Case& c : cases) {
        swftest::DefineSound sound;
        sound.id = id;
        sound.format = c.format;
        sound.stereo = c.stereo;
        sound.is16Bit = c.is16Bit;
        sound.sampleCount = c.declared;
        // Set for every format, but expected back as the start skip for MP3 alone.
        sound.seekSamples = 7;
        sound.data = *c.data;
        run({defineSound(sound)});
        SCharacter* record = find(id);
        ASSERT_EQ(record != nullptr, c.kept) << int(c.format);
        // Advances before the null check, so a refused format uses up its id too and the next case
        // still gets a fresh one.
        ++id;
        if (!record)
            continue;
        EXPECT_EQ(record->m_type, SCharacter::kSound);
        const SoundDataRecord& r = record->u.sound;
        EXPECT_EQ(r.sampleCount, c.sampleCount) << int(c.format);
        EXPECT_EQ(r.startSkip, c.format == swftest::kSoundMp3 ? 7 : 0);
        EXPECT_EQ(r.byteLength, static_cast<int32_t>(c.data->size()));
        // The record points at the character's own data, so it is usable only as long as the
        // character is.
        EXPECT_EQ(r.data, static_cast<const uint8_t*>(record->m_data));
        EXPECT_EQ(r.data[0], (*c.data)[0]);
        EXPECT_EQ(r.complete, 1);
        EXPECT_EQ(r.computeLength, 0);
    }
    swftest::DefineSound internal;
    // Clear of the ids 1 to 5 that the loop has used.
    internal.id = 40;
    internal.data = mp3;
    internal.sampleCount = 3456;
    run({defineSoundInternal(internal)});
    ASSERT_NE(find(40), nullptr);
    EXPECT_EQ(find(40)->u.sound.computeLength, 1);
}

TEST_F(SoundTagsTest, StartSoundFillsAChannelAndHandsItToTheMixer)
{
    player->channelToMake = channel;
    swftest::DefineSound sound;
    sound.format = swftest::kSoundPcmNative;
    sound.data.assign(64, 0);
    sound.sampleCount = 16;
    swftest::SoundInfo info;
    info.syncNoMultiple = true;
    info.inPoint = 100;
    info.loopCount = 3;
    info.envelope = std::vector<swftest::EnvelopePoint>(10);
    // Ten points at 0, 1000 and so on up to 9000. The record keeps the first eight, so its last
    // point is index 7 at 7000.
    for (uint32_t i = 0; i < 10; ++i)
        (*info.envelope)[i].pos44 = 1000 * i;
    // A tag that names a missing id or a non-sound plays nothing.
    run({defineSound(sound), swftest::startSound(1, info), swftest::startSound(9)});
    // Two start tags ran, but id 9 has no character, so a single record is left.
    ASSERT_EQ(player->soundInfos.size(), 1u);
    const SoundInfo& applied = player->soundInfos[0];
    EXPECT_EQ(applied.syncFlags, SoundInfo::kSyncNoMultiple);
    EXPECT_TRUE(applied.hasInPoint);
    EXPECT_EQ(applied.inPoint, 100u);
    EXPECT_FALSE(applied.hasOutPoint);
    EXPECT_EQ(applied.loopCount, 3);
    EXPECT_EQ(applied.envelopeCount, 8);
    EXPECT_EQ(applied.envelope[7].pos44, 7000u);
    EXPECT_EQ(player->callsStartingWith("mix"), std::vector<std::string>{"mix 10"});
    // The channel goes to the mixer, which keeps its own reference.
    const std::vector<std::string> expected = {"channel sound channel ? movie", "sound info channel sync 1 envelope 8",
                                               "mix 10", "release channel"};
    std::vector<std::string> made;
    // Filters out unrelated calls but keeps their order, so the indexed checks below also prove
    // that the sound info is set before the mix and the release comes last.
    for (const std::string& line : player->calls) {
        if (line.rfind("channel sound", 0) == 0 || line.rfind("sound info", 0) == 0 || line.rfind("mix", 0) == 0 ||
            line.rfind("release", 0) == 0)
            made.push_back(line);
    }
    ASSERT_EQ(made.size(), expected.size());
    EXPECT_EQ(made[1], expected[1]);
    EXPECT_EQ(made[2], expected[2]);
    EXPECT_EQ(made[3], expected[3]);
    // The expected text has a question mark where the logged name is not fixed, so just the prefix
    // is compared.
    EXPECT_EQ(made[0].rfind("channel sound channel ", 0), 0u);
    EXPECT_EQ(find(1)->u.sound.originContext, nullptr);

    // Started by script: the start time becomes the in-point in samples.
    player->soundInfos.clear();
    SoundXform transform;
    player->name(&transform, "transform");
    // Character 1 is still in the dictionary from the tags above. A start at 1.5 seconds gives 1.5
    // * 44100 = 66150 samples.
    m->startSound(*m, &transform, 1, 1.5, 2);
    ASSERT_EQ(player->soundInfos.size(), 1u);
    EXPECT_EQ(player->soundInfos[0].inPoint, 66150u);
    EXPECT_EQ(player->soundInfos[0].loopCount, 2);
    // One line over both starts: the earlier start from a tag had no transform to set.
    EXPECT_EQ(player->callsStartingWith("channel transform"),
              std::vector<std::string>{"channel transform channel transform"});
    // The calls were not cleared, so this counts one mix from the tag and one from the script.
    EXPECT_EQ(player->callsStartingWith("mix").size(), 2u);
}

TEST_F(SoundTagsTest, StartSound2PlaysOnlyInActionScript3Movies)
{
    player->channelToMake = channel;
    swftest::DefineSound sound;
    sound.format = swftest::kSoundPcmNative;
    sound.data.assign(8, 0);
    run({defineSound(sound)});
    // Must follow the definition, since find(1) would give null before it.
    player->soundClasses["Boom"] = find(1);
    m->m_isAS3 = 0;
    run({swftest::startSound2("Boom")});
    // The tag is dropped before the class name is even looked up.
    EXPECT_TRUE(player->callsStartingWith("sound class").empty());
    EXPECT_TRUE(player->callsStartingWith("mix").empty());
    m->m_isAS3 = 1;
    run({swftest::startSound2("Boom"), swftest::startSound2("Missing")});
    EXPECT_EQ(player->callsStartingWith("sound class"),
              (std::vector<std::string>{"sound class Boom", "sound class Missing"}));
    // Both names are looked up, but "Missing" has no sound, so just "Boom" reaches the mixer.
    EXPECT_EQ(player->callsStartingWith("mix").size(), 1u);
}

TEST_F(SoundTagsTest, StreamHeadsSetTheStreamRecord)
{
    swftest::SoundStreamHead mp3;
    mp3.streamRate = swftest::kRate22k;
    mp3.sampleCount = 1470;
    mp3.latencySeek = -3;
    mp3.playbackRate = swftest::kRate11k;
    swftest::SoundStreamHead adpcm;
    adpcm.version = 2;
    adpcm.streamFormat = swftest::kSoundAdpcm;
    adpcm.streamStereo = false;
    adpcm.sampleCount = 512;
    adpcm.latencySeek = 99;  // not written for other formats
    struct Case {
        swftest::SoundStreamHead head;
        bool streamingLoad;
        int32_t flags, samplesPerFrame, startSkip;
    };
    // The flags hold the format in the high four bits, the rate code in bits 2 and 3, then the
    // 16-bit and stereo bits. The mono ADPCM case thus ends in 0x02, and its rate code reads back
    // as 3. A streaming load differs in samplesPerFrame, which is 0 although sampleCount stays
    // 1470.
    const Case cases[] = {
        {mp3, false, 0x20 | 2 << 2 | 0x03, 1470, -3},
        {adpcm, false, 0x10 | 3 << 2 | 0x02, 512, 0},
        {mp3, true, 0x20 | 2 << 2 | 0x03, 0, -3},
    };
    for (const Case& c : cases) {
        // Has to be set before the tag runs, because the handler's result depends on it.
        m->m_loadFlags = c.streamingLoad ? ScriptPlayer::kLoadAsStreamingSound : 0;
        run({swftest::soundStreamHead(c.head)});
        const SoundStreamState* state = m->getSoundStreamState();
        const SoundDataRecord& r = state->m_record;
        EXPECT_EQ(state->m_playbackFormat, swftest::soundFormatByte(0, c.head.playbackRate, true, true));
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.sampleCount, c.head.sampleCount);
        EXPECT_EQ(r.samplesPerFrame, c.samplesPerFrame);
        EXPECT_EQ(r.startSkip, c.startSkip);
        EXPECT_EQ(r.complete, 1);
        EXPECT_EQ(r.computeLength, c.streamingLoad ? 1 : 0);
        EXPECT_EQ(state->m_format, c.flags);
        EXPECT_EQ(state->m_samplesPerBlock, c.head.sampleCount);
        EXPECT_EQ(state->rateCode(), (c.flags >> 2) & 3);
    }
}

TEST_F(SoundTagsTest, MutatedSoundTagsStayInsideTheirData)
{
    player->channelToMake = channel;
    swftest::DefineSound mp3;
    mp3.data = mediatest::writeMp3Frames(mediatest::Mp3Frame{}, 2);
    mp3.sampleCount = 2304;
    swftest::DefineSound adpcm;
    adpcm.id = 2;
    adpcm.format = swftest::kSoundAdpcm;
    adpcm.data.assign(40, 0xC3);
    swftest::SoundInfo info;
    info.outPoint = 5;
    info.envelope = std::vector<swftest::EnvelopePoint>(3);
    const std::vector<SwfTag> seed = {defineSound(mp3), defineSound(adpcm), swftest::startSound(1, info),
                                      swftest::startSound(2, info), swftest::soundStreamHead({})};
    // A fixed seed makes a failing iteration repeatable.
    std::mt19937 random(1116);
    const uint64_t iterations = definitionFuzzIterations();
    for (uint64_t i = 0; i < iterations; ++i) {
        // Drops the characters of the previous iteration, so each one depends on its own tags.
        m->freeCharacters();
        std::vector<SwfTag> tags = seed;
        mutateTags(&tags, &random, 2);
        run(tags);
        for (const SoundInfo& applied : player->soundInfos)
            ASSERT_LE(applied.envelopeCount, SoundInfo::kMaxEnvelopePoints);
        player->soundInfos.clear();
        // A mutated tag may leave this set, and it must not carry over into the next iteration.
        m->m_outOfRange = false;
    }
    SUCCEED();
}

}  // namespace
