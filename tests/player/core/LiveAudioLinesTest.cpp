// Live audio played through a timeline of a real core player
// (ScriptThread::attachMicrophone): the timeline keeps one speaker per
// source, in the process's speaker list; audio of another source replaces
// it, and a null message stops it.
#include "media/sound/live/CoreSpeaker.h"
#include "media/sound/live/CoreSpeakerManager.h"
#include "player/foundation/platform/WKMessage.h"
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

namespace live_audio_lines_test {

class LiveAudioLinesTest : public CoreTest {};

TEST_F(LiveAudioLinesTest, ATimelineKeepsOneSpeakerForTheSourceItPlays)
{
    ScriptPlayer* root = rootWithPeriod(10);
    CoreSpeakerManager& speakers = CoreSpeakerManager::process();
    const int before = speakers.speakerCount();
    int stream = 0;
    int otherStream = 0;

    // The end of a talk spurt still makes the speaker; the answer is the
    // speaker's packet length, not the idle 0.
    EXPECT_GT(root->attachMicrophone(WKMessage::create(0), &stream, 0), 0);
    CoreSpeaker* first = root->liveSpeaker();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->streamSource(), &stream);
    EXPECT_EQ(speakers.speakerCount(), before + 1);

    // The same source keeps its speaker.
    root->attachMicrophone(WKMessage::create(0), &stream, 0);
    EXPECT_EQ(root->liveSpeaker(), first);

    // Another source (here: a microphone, null) gets a speaker of its own in
    // place of the first.
    root->attachMicrophone(WKMessage::create(0), nullptr, 0);
    ASSERT_NE(root->liveSpeaker(), nullptr);
    EXPECT_EQ(root->liveSpeaker()->streamSource(), nullptr);
    EXPECT_EQ(speakers.speakerCount(), before + 1);
    root->attachMicrophone(WKMessage::create(0), &otherStream, 0);
    EXPECT_EQ(root->liveSpeaker()->streamSource(), &otherStream);

    // A null message stops the speaker.
    EXPECT_EQ(root->attachMicrophone(nullptr, &otherStream, 0), 0);
    EXPECT_EQ(root->liveSpeaker(), nullptr);
    EXPECT_EQ(speakers.speakerCount(), before);
}

}  // namespace live_audio_lines_test
