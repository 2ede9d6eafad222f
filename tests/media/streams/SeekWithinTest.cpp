// Seeks inside the buffer: the backward and forward rearrangements of the
// queue, the markers and the stamping of the frames that become due at the
// target, the paused seek's end of sequence, the failures that leave the
// seek to the server, the flow control that follows, and the H.264 counters
// against a recount after every seek.
#include "tests/media/streams/SeekFixture.h"

namespace streamtest {
namespace {

using SeekWithinTest = SeekFixture;

// Frames are 40 ms apart with a key frame each second, so decoding for 1100 must begin at 1000.
// The frames at 1000, 1040 and 1080 are all made due at 1100 between the markers cmd2 and cmd3,
// and 1120 is the first to keep its time.
TEST_F(SeekWithinTest, ABackwardSeekResumesAtTheKeyFrameWithItsFramesDueAtTheTarget)
{
    NetStream* stream = seekingStream();
    StreamPlaybackQueue& queue = stream->playback;
    receiveClip(stream, 2, 2000);
    playVideo(stream, 41);  // up to 1600
    // Both start at the opposite of the expected value, so the checks fail if seekWithin leaves
    // either one unwritten.
    bool restart = false, unmatched = true;
    ASSERT_TRUE(queue.seekWithin(1100, false, &restart, &unmatched));
    EXPECT_TRUE(restart);
    EXPECT_FALSE(unmatched);
    const std::vector<std::string> video = describeList(queue.lists[WKMessage::kKindVideo]);
    ASSERT_GE(video.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(video.begin(), video.begin() + 7),
              (std::vector<std::string>{"cmd2@1100", "v1@1100", "v2@1100", "v2@1100", "cmd3@1100", "v2@1120",
                                        "v2@1160"}));
    // Each frame up to the target keeps its own time as its pending stamp.
    uint32_t own = 1000;
    // Index 0 is the opening marker, so the three restamped frames are at 1 to 3, with own times
    // 1000, 1040 and 1080.
    for (int k = 1; k <= 3; ++k, own += 40)
        EXPECT_EQ(queue.videoMessageAt(k)->overrideTimestamp, static_cast<int32_t>(own));
    // What was played up to the key frame stays behind.
    EXPECT_EQ(describe(queue.backLists[WKMessage::kKindVideo].tail), "v2@960");
    // Frames after the target are not restamped, so the end of the queue reads as it was received.
    EXPECT_EQ(video.back(), "v1@2000");
    EXPECT_EQ(queue.nalUnitCount, 0u) << "Sorenson frames are no H.264 units";
    EXPECT_TRUE(backListsLinked(queue));
}

// Differs from the Sorenson case in two ways: each restamped frame also needs its composition
// offset corrected, and the target falls exactly on a frame.
TEST_F(SeekWithinTest, AnH264SeekKeepsPresentationTimesAndTheLastFrameBeforeTheTarget)
{
    NetStream* stream = seekingStream();
    StreamPlaybackQueue& queue = stream->playback;
    receiveClip(stream, 7, 2000);
    playVideo(stream, 42);
    // Both result pointers may be null when the caller has no use for them.
    ASSERT_TRUE(queue.seekWithin(1200, false, nullptr, nullptr));
    const std::vector<std::string> video = describeList(queue.lists[WKMessage::kKindVideo]);
    // No header was met after the target and none must be given again: no
    // copy goes in front.
    ASSERT_GE(video.size(), 9u);
    // Six frames lie between the markers, those from 1000 to 1200. The first five got their 1200
    // from the seek, the sixth had it already.
    EXPECT_EQ(std::vector<std::string>(video.begin(), video.begin() + 9),
              (std::vector<std::string>{"cmd2@1200", "nal1@1200", "nal2@1200", "nal2@1200", "nal2@1200", "nal2@1200",
                                        "nal2@1200", "cmd3@1200", "nal2@1240"}));
    // The key frame at 1000 with offset 40: due at 1200 with offset -160.
    const WKMessage* key = queue.videoMessageAt(1);
    EXPECT_EQ(key->overrideTimestamp, 1000);
    EXPECT_EQ(key->streamWord, 40);
    // Timestamp plus offset must not change: 1000 + 40 is 1040, and so is 1200 - 160. Moving the
    // timestamp alone would present the frame 200 ms late.
    EXPECT_EQ(offsetOf(key), -160);
    // Without a pending step the last frame up to the target is shown at
    // its own time: the one at 1200 is not restamped.
    const WKMessage* last = queue.videoMessageAt(6);
    EXPECT_EQ(last->timestamp(), 1200u);
    // The value -1 means that no own time is pending, which tells this frame from the restamped
    // ones that also read 1200.
    EXPECT_EQ(last->overrideTimestamp, -1);
    EXPECT_EQ(offsetOf(last), 40);
    EXPECT_TRUE(countersMatch(queue));
}

// A second seek meets frames that still carry the first one's stamp. Their own time and offset
// must then come from the saved values, not from the current ones.
TEST_F(SeekWithinTest, FramesStampedByTwoSeeksKeepTheirOwnTimeAndOffset)
{
    NetStream* stream = seekingStream();
    StreamPlaybackQueue& queue = stream->playback;
    receiveClip(stream, 7, 3000);
    playVideo(stream, 30);  // up to 1120
    ASSERT_TRUE(queue.seekWithin(200, false, nullptr, nullptr));
    // The key frame at 0 is now due at 200 with offset -160. Saving those as its own values would
    // lose the real 0 and 40 for good.
    ASSERT_TRUE(queue.seekWithin(300, true, nullptr, nullptr));
    // The key frame at 0: due at 300, its own time and offset kept.
    const WKMessage* key = queue.lists[WKMessage::kKindVideo].head;
    // Searched by description, as other messages may stand in front. If nothing matches, key ends
    // as null and the assertion below prints the list.
    while (key && describe(key) != "nal1@300")
        key = key->next;
    ASSERT_NE(key, nullptr) << ::testing::PrintToString(describeList(queue.lists[WKMessage::kKindVideo]));
    EXPECT_EQ(key->overrideTimestamp, 0);
    EXPECT_EQ(key->streamWord, 40);
    EXPECT_EQ(offsetOf(key), 40 - 300);
    // Passed on to the back buffer by a seek past them, the frames enter
    // it at their own times.
    ASSERT_TRUE(queue.seekWithin(2100, true, nullptr, nullptr));
    // The seek to 2100 resumes at the key frame at 2000, so the back buffer should run from 0 to
    // 1960 without a gap at either end.
    std::vector<uint32_t> back = stampsOf(queue.backLists[WKMessage::kKindVideo]);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front(), 0u);
    EXPECT_EQ(back.back(), 1960u);
    for (const WKMessage* m = queue.backLists[WKMessage::kKindVideo].head; m; m = m->next) {
        // Own times are multiples of 40, while 300 leaves a remainder of 20. A frame that entered
        // with the second seek's stamp is caught here.
        EXPECT_EQ(m->timestamp() % 40, 0u) << describe(m);
        // Only NAL unit packets of at least 5 bytes are compared: the offset takes bytes 2 to 4,
        // and command frames have none.
        if (streammedia::videoFrameType(m) != 5 && m->dataSize() >= 5 && m->data()[1] == 1) {
            EXPECT_EQ(offsetOf(m), 40) << describe(m);
        }
    }
    EXPECT_TRUE(countersMatch(queue));
}

// The composition offset ends at byte 4, so messages of 1 to 4 bytes cannot hold one. The seek
// must still move their timestamps, without writing an offset into them.
TEST_F(SeekWithinTest, ShortH264MessagesAreStampedInTimeOnly)
{
    NetStream* stream = seekingStream();
    StreamPlaybackQueue& queue = stream->playback;
    queue.append(h264At(0, 1, 1, 40), false);
    // The size also sets the time, 40 to 160 ms, so the loop below can work out each message's own
    // time from its size: 3 bytes means 120.
    for (uint32_t size = 1; size <= 4; ++size)
        queue.append(h264At(size * 40, 2, 1, 40, size), false);
    queue.append(h264At(200, 2, 1, 40), false);
    queue.append(h264At(240, 2, 1, 40), false);
    queue.append(h264At(280, 2, 1, 40), false);
    playVideo(stream, 7);
    // The only key frame is at 0, so all four short messages lie between it and the target and
    // have to be restamped.
    ASSERT_TRUE(queue.seekWithin(230, false, nullptr, nullptr));
    int shortOnes = 0;
    for (WKMessage* m = queue.lists[WKMessage::kKindVideo].head; m; m = m->next) {
        if (m->dataSize() == 0 || m->dataSize() >= 5 || (m->data()[0] >> 4) == 5)
            continue;
        ++shortOnes;
        EXPECT_EQ(m->timestamp(), 230u);
        EXPECT_EQ(m->overrideTimestamp, static_cast<int32_t>(m->dataSize() * 40));
        EXPECT_EQ(m->streamWord, -1) << "no offset to keep";
        // Looks past the data to the end of the allocation and its trailing zero bytes. An offset
        // written regardless of the size would leave -190 there, which has nonzero bytes.
        for (uint32_t k = m->dataSize(); k < m->capacity() + WKMessage::kTrailingZeroBytes; ++k)
            EXPECT_EQ(m->data()[k], 0) << "size " << m->dataSize() << " byte " << k;
    }
    // Without this count the loop would also pass if the short messages had been lost.
    EXPECT_EQ(shortOnes, 4);
    EXPECT_TRUE(countersMatch(queue));
}

// Covers both halves of a paused seek: the extra messages put in so that the picture at the target
// comes out, and their later removal, after which the stream must still be able to run empty.
TEST_F(SeekWithinTest, APausedH264SeekEndsTheSequenceAndTheStreamStillUnderruns)
{
    NetStream* stream = seekingStream(1000);
    StreamPlaybackQueue& queue = stream->playback;
    receiveClip(stream, 7, 2000);
    ASSERT_EQ(queue.buffering, 0);
    playVideo(stream, 30);
    stream->paused = 1;
    ASSERT_TRUE(stream->seekInBuffer(500, nullptr, 0, false, false));
    const std::vector<std::string> video = describeList(queue.lists[WKMessage::kKindVideo]);
    const auto end = std::find(video.begin(), video.end(), "cmd3@500");
    ASSERT_NE(end, video.end()) << ::testing::PrintToString(video);
    // Makes sure that end + 2 and end + 3 can be read.
    ASSERT_LT(end + 3, video.end());
    // After the end marker's successor: the end of sequence, then a flush.
    EXPECT_EQ(*(end + 2), "eos@500");
    EXPECT_EQ(*(end + 3), "cmd4@500");
    // Stream time is in seconds, so the target of 500 ms reads 0.5 although nothing has been
    // played since the seek.
    EXPECT_EQ(stream->streamTime, 0.5);
    EXPECT_EQ(queue.resendAvcConfig, 1);
    EXPECT_EQ(queue.endOfSequenceCount, 1u);
    EXPECT_TRUE(countersMatch(queue));
    // Resumed, the stream plays past the inserted message, then starves.
    stream->paused = 0;
    // Takes up the events so far, so that a Buffer.Empty found later can only come from the
    // draining.
    report(stream);
    // takeMessage hands the message over and the test deletes it. The recount after each one shows
    // that taking the inserted end of sequence lowers its counter too.
    while (WKMessage* taken = queue.takeMessage(WKMessage::kKindVideo)) {
        EXPECT_TRUE(countersMatch(queue));
        deleteMessage(taken);
    }
    EXPECT_FALSE(queue.endOfSequenceQueued());
    const std::vector<std::string> heard = report(stream);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "NetStream.Buffer.Empty"), heard.end())
        << ::testing::PrintToString(heard);
}

// Each row gets a new stream and two seeks in a row, then the queue is drained one message at a
// time. The counters are compared after each change, so a miscount shows up at the operation that
// caused it.
TEST_F(SeekWithinTest, TheCountersEqualARecountAfterEverySeek)
{
    struct Row {
        const char* name;
        int codec;
        bool paused;
        bool stepPending;
        uint32_t target;
        bool forward;
    } rows[] = {
        {"backward H.264", 7, false, false, 700, false},
        {"backward H.264 paused", 7, true, false, 700, false},
        {"backward H.264 stepping", 7, false, true, 700, false},
        {"forward H.264", 7, false, false, 1700, true},
        {"forward H.264 paused", 7, true, false, 1700, true},
        {"forward H.264 stepping", 7, false, true, 1700, true},
        {"backward Sorenson", 2, false, false, 700, false},
        {"backward Sorenson paused", 2, true, false, 700, false},
        {"forward VP6", 4, false, false, 1700, true},
        {"onto a key frame", 7, false, false, 1000, false},
        {"onto the first frame", 7, false, false, 0, false},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream(1000);
        StreamPlaybackQueue& queue = stream->playback;
        receiveClip(stream, row.codec, 2400, true);
        // Playback stops between the key frames at 1000 and 2000. The forward rows aim at 1700, so
        // they find no key frame on the way, while the backward rows to 700 go back to the one at
        // 0.
        playVideo(stream, 30);
        stream->paused = row.paused;
        // Set directly rather than through step, so the seek runs as if a frame step to the target
        // were under way.
        if (row.stepPending)
            queue.stepTargetTime = static_cast<int32_t>(row.target);
        EXPECT_TRUE(queue.seekWithin(row.target, row.forward, nullptr, nullptr)) << row.name;
        EXPECT_TRUE(countersMatch(queue)) << row.name;
        // Only codec 7 is H.264. Frames of the other codecs must not be counted as its units.
        if (row.codec != 7) {
            EXPECT_EQ(queue.nalUnitCount, 0u) << row.name;
        }
        // A second seek over what the first one left.
        EXPECT_TRUE(queue.seekWithin(row.target + 80, true, nullptr, nullptr)) << row.name;
        EXPECT_TRUE(countersMatch(queue)) << row.name;
        EXPECT_TRUE(backListsLinked(queue)) << row.name;
        // Removal adjusts the counters as well, for markers and restamped frames alike, so they
        // are recounted down to the empty queue.
        while (WKMessage* taken = queue.takeMessage(WKMessage::kKindVideo)) {
            deleteMessage(taken);
            ASSERT_TRUE(countersMatch(queue)) << row.name;
        }
    }
}

// With no video in the back buffer there is no key frame to return to, so audio and data are
// placed by the target alone.
TEST_F(SeekWithinTest, WithoutBackVideoOnlyDataAndAudioMove)
{
    NetStream* stream = seekingStream();
    StreamPlaybackQueue& queue = stream->playback;
    for (uint32_t t = 0; t <= 1000; t += 100) {
        WKMessage* audio = audioAt(t);
        queue.addToBackBuffer(audio, false);
        // addToBackBuffer leaves the passed message with the caller, who has to delete it.
        // Messages given to append are not deleted here.
        deleteMessage(audio);
    }
    WKMessage* meta = namedDataAt(0, "onMetaData");
    queue.addToBackBuffer(meta, false);
    deleteMessage(meta);
    queue.append(audioAt(1100), false);
    // Starts as true, so the check shows that seekWithin really clears it.
    bool restart = true;
    ASSERT_TRUE(queue.seekWithin(600, false, &restart, nullptr));
    EXPECT_FALSE(restart);
    EXPECT_EQ(queue.lists[WKMessage::kKindVideo].head, nullptr) << "no markers";
    // Seven entries: one a0 message put in front at the target, the five moved back from 600 to
    // 1000, and the one at 1100 that was queued all along.
    EXPECT_EQ(describeList(queue.lists[WKMessage::kKindAudio]),
              (std::vector<std::string>{"a0@600", "a10@600", "a10@700", "a10@800", "a10@900", "a10@1000",
                                        "a10@1100"}));
    // The metadata copy, due at the target with its own time pending.
    ASSERT_NE(queue.lists[WKMessage::kKindData].head, nullptr);
    EXPECT_EQ(queue.lists[WKMessage::kKindData].head->timestamp(), 600u);
    EXPECT_EQ(queue.lists[WKMessage::kKindData].head->overrideTimestamp, 0);
    // The cut includes the target: audio at 600 moves to the queue, audio at 500 stays.
    EXPECT_EQ(describe(queue.backLists[WKMessage::kKindAudio].tail), "a10@500");
}

// The only key frame has already been played, so the decoder can go on from the next frame. The
// frames at 40, 80 and 120 are needed to build the picture at 130 and may not be dropped.
TEST_F(SeekWithinTest, AForwardSeekWithoutAKeyFrameBeforeItDecodesOnFromTheHead)
{
    NetStream* stream = seekingStream();
    StreamPlaybackQueue& queue = stream->playback;
    receiveClip(stream, 2, 900);
    playVideo(stream, 1);  // the key frame at 0 is played
    // Taken before the seek, so that the difference of 2 stands for the two markers and no lost or
    // copied frame.
    const uint32_t before = queue.countOfKind(WKMessage::kKindVideo);
    ASSERT_TRUE(queue.seekWithin(130, true, nullptr, nullptr));
    EXPECT_EQ(describeList(queue.lists[WKMessage::kKindVideo]).front(), "cmd2@130");
    // Nothing was discarded: the markers came in.
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindVideo), before + 2);
    EXPECT_EQ(describeList(queue.backLists[WKMessage::kKindVideo]), std::vector<std::string>{"v1@0"});
}

// The frames from 200 to 960 are skipped, as decoding can start afresh at 1000, but they remain
// available for a later backward seek.
TEST_F(SeekWithinTest, AForwardSeekPassesTheFramesBeforeTheKeyFrameToTheBackBuffer)
{
    NetStream* stream = seekingStream();
    StreamPlaybackQueue& queue = stream->playback;
    receiveClip(stream, 2, 2000, true);
    playVideo(stream, 5);
    ASSERT_TRUE(queue.seekWithin(1500, true, nullptr, nullptr));
    const std::vector<std::string> video = describeList(queue.lists[WKMessage::kKindVideo]);
    EXPECT_EQ(std::vector<std::string>(video.begin(), video.begin() + 2), (std::vector<std::string>{"cmd2@1500", "v1@1500"}));
    EXPECT_EQ(describe(queue.backLists[WKMessage::kKindVideo].tail), "v2@960");
    // Audio is cut at the target, not at the key frame: 1400 goes to the back buffer and 1500
    // comes next, since it needs no earlier data to be decoded.
    EXPECT_EQ(describe(queue.lists[WKMessage::kKindAudio].head), "a10@1500");
    EXPECT_EQ(describe(queue.backLists[WKMessage::kKindAudio].tail), "a10@1400");
}

// A refused seek must leave no trace: the video queue stays as it was and no notification is
// pending, so the server's seek starts from an unchanged stream.
TEST_F(SeekWithinTest, SeeksTheBufferCannotServeGoToTheServer)
{
    struct Row {
        const char* name;
        std::function<void(NetStream*)> prepare;
        uint32_t target;
        bool forward;
    } rows[] = {
        {"in-buffer seek off", [](NetStream* s) { s->setInBufferSeek(false); }, 900, false},
        {"no buffer time", [](NetStream* s) { s->setBufferTime(0, false); }, 900, false},
        {"a server without the capability", [](NetStream* s) { s->connection->serverCapabilities = 0; }, 900, false},
        {"before the oldest back frame", [](NetStream* s) { s->backBufferTimeMs = 1000; }, 900, false},
        {"after the newest queued frame", nullptr, 3500, true},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream(4000);
        // An empty std::function tests false, and calling it would throw. The preparation runs
        // before the media arrives, so a shorter back-buffer time already applies while the clip
        // is played.
        if (row.prepare)
            row.prepare(stream);
        receiveClip(stream, 2, 3200);
        // Played up to the key frame at 3000: a back-buffer time of 1 s
        // keeps from the key frame at 1000 on.
        playVideo(stream, 76);
        const std::vector<std::string> before = describeList(stream->playback.lists[WKMessage::kKindVideo]);
        EXPECT_FALSE(stream->seekInBuffer(row.target, nullptr, 0, row.forward, false)) << row.name;
        EXPECT_EQ(describeList(stream->playback.lists[WKMessage::kKindVideo]), before) << row.name;
        EXPECT_EQ(stream->playback.seekNotifyPending, 0) << row.name;
        // The connection is shared by the streams of all rows, so the capability that one row
        // clears must be set again for the next.
        connection->serverCapabilities = 0x40;
    }
}

// The amount left in the queue after the seek decides what follows seekRaw: stopTransmit when far
// more than the buffer time is held, startTransmit when less is, nothing in between or while
// paused.
TEST_F(SeekWithinTest, FlowControlAfterTheSeekStartsOrStopsTheServer)
{
    struct Row {
        const char* name;
        uint32_t bufferTimeMs;
        uint32_t bufferedMs;
        bool paused;
        std::vector<std::string> sent;
    } rows[] = {
        {"40 s: more than 120 s buffered", 40000, 125000, false, {"seekRaw", "stopTransmit"}},
        {"40 s: 110 s buffered", 40000, 110000, false, {"seekRaw"}},
        {"20 s: more than 90 s buffered", 20000, 95000, false, {"seekRaw", "stopTransmit"}},
        {"20 s: 85 s buffered", 20000, 85000, false, {"seekRaw"}},
        {"paused: never stopped", 20000, 95000, true, {"seekRaw"}},
        {"less than the buffer time", 20000, 15000, false, {"seekRaw", "startTransmit"}},
    };
    for (const Row& row : rows) {
        NetStream* stream = constructedSeekingStream(row.bufferTimeMs);
        stream->paused = row.paused;
        StreamPlaybackQueue& queue = stream->playback;
        // One key frame per second, 1000 ms beyond the wanted amount. The seek to 1000 leaves the
        // frame at 0 behind, so 125000 gives a queue from 1000 to 126000, which is exactly 125 s.
        for (uint32_t t = 0; t <= row.bufferedMs + 1000; t += 1000)
            queue.append(videoAt(t, 1), false);
        playVideo(stream, 1);
        // Laid out as the script's call arrives: command name, a null in the responder's place,
        // then the target.
        std::vector<ScriptAtom> args{str("seek"), ScriptAtom::null(), number(1000)};
        ASSERT_TRUE(stream->seekInBuffer(1000, args.data(), 3, true, false)) << row.name;
        std::vector<std::string> names;
        for (const auto& values : sentCommands(stream))
            names.push_back(values.empty() ? "" : values[0]);
        // Compares the whole list, so an extra command or a different order fails as well.
        EXPECT_EQ(names, row.sent) << row.name << " buffered " << queue.bufferedDuration();
        EXPECT_EQ(queue.seekNotifyPending, 1) << row.name;
    }
}

}  // namespace
}  // namespace streamtest
