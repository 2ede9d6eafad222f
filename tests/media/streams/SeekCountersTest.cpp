// The counts of the forward video list that an in-buffer seek reads instead
// of walking the list (H.264 coded frames, ends of sequence, seek-start and
// seek-end command frames): kept by every link and unlink, so after any
// sequence of appends, seeks both ways, steps, takes and the client-seek
// paths they equal a recount of the list; and the unmatched seek start a
// seek answers from them holds back "startTransmit" as the walk did.
#include "tests/media/streams/SeekFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <algorithm>
#include <functional>
#include <random>

namespace streamtest {
namespace {

using SeekCountersTest = SeekFixture;

// One message of a random kind at time t: video of the stream's codec (key
// and inter frames, for H.264 also sequence headers, ends of sequence and
// messages of 0 to 4 bytes), command frames of commands 0 to 4, audio
// (AAC headers and frames, or MP3), "onMetaData" and other data.
WKMessage* randomMessage(std::mt19937& random, int codec, uint32_t t)
{
    const uint32_t choice = random() % 20;
    if (choice < 6)
        return codec == 7 ? h264At(t, 2, 1, static_cast<int32_t>(random() % 80)) : videoAt(t, 2, codec);
    if (choice < 8)
        return codec == 7 ? h264At(t, 1, 1, 40) : videoAt(t, 1, codec);
    if (choice == 8)
        return commandFrameAt(t, static_cast<uint8_t>(random() % 5), codec);
    if (choice == 9 && codec == 7)
        return h264At(t, 1, static_cast<int>(random() % 3), 0, static_cast<uint32_t>(random() % 5));
    if (choice == 10 && codec == 7)
        return h264At(t, 1, random() % 2 ? 0 : 2);
    if (choice < 16)
        return codec == 7 ? aacAt(t, random() % 8 == 0) : audioAt(t, 1 + random() % 12);
    if (choice < 18)
        return namedDataAt(t, random() % 2 ? "onMetaData" : "onCuePoint");
    return codec == 7 ? h264At(t, 2, 1, 0) : videoAt(t, 3, codec);
}

// Whether the indexes of the audio and video lists follow their lists: each
// equals its list entry by entry, or (where an operation changed messages in
// place) is marked to be built again; after a seek, or an operation that
// keeps the indexes, none may be marked.
::testing::AssertionResult indexesFollow(const StreamPlaybackQueue& queue, bool afterSeek)
{
    for (int kind : {WKMessage::kKindAudio, WKMessage::kKindVideo}) {
        for (bool back : {false, true}) {
            const StreamMessageIndex& index = back ? queue.backIndexes[kind] : queue.forwardIndexes[kind];
            const StreamMessageList& list = back ? queue.backLists[kind] : queue.lists[kind];
            if (!index.valid && !afterSeek)
                continue;
            if (!index.matches(list))
                return ::testing::AssertionFailure()
                       << (back ? "back " : "forward ") << (kind == WKMessage::kKindAudio ? "audio" : "video")
                       << (index.valid ? " index differs from its list" : " index stale after a seek");
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(SeekCountersTest, TheCountsEqualARecountAfterEveryOperationOfRandomSequences)
{
    struct Row {
        const char* name;
        int codec;
        uint32_t seed;
    } rows[] = {
        {"H.264 with AAC", 7, 1},
        {"H.264 with AAC, second sequence", 7, 2},
        {"Sorenson with MP3", 2, 3},
        {"VP6 with MP3", 4, 4},
    };
    // The bound is on this thread's own work: on a machine busy with other
    // tests the wall clock says nothing of this test's algorithms.
    const double cpuStart = testsupport::threadCpuSeconds();
    int unmatchedSeen = 0;
    for (const Row& row : rows) {
        std::mt19937 random(row.seed);
        for (int round = 0; round < 12; ++round) {
            NetStream* stream = seekingStream(1000);
            stream->backBufferTimeMs = 500 + static_cast<uint32_t>(random() % 4000);
            StreamPlaybackQueue& queue = stream->playback;
            uint32_t t = 0;
            int seeks = 0;
            for (int k = 0; k < 800; ++k) {
                const uint32_t op = random() % 18;
                const bool seekOp = op == 11 || op == 12;
                // Appends, plays, takes and pauses keep an index that
                // mirrored its list; only the in-place changes of steps,
                // client-side seeks and rewinds mark one stale.
                const bool keepingOp = op < 11 || op == 14 || op == 15;
                bool wasValid = true;
                for (int kind : {WKMessage::kKindAudio, WKMessage::kKindVideo})
                    wasValid = wasValid && queue.forwardIndexes[kind].valid && queue.backIndexes[kind].valid;
                if (op < 9) {
                    // Mostly later, at times the same stamp or an earlier one.
                    const uint32_t move = random() % 10;
                    t = move == 0 && t > 30 ? t - 30 : t + (move == 1 ? 0 : 10 + random() % 40);
                    // No server answers here: a pause the stream sent it
                    // is over by the next message.
                    queue.pauseSent = 0;
                    queue.append(randomMessage(random, row.codec, t), false);
                } else if (op < 11) {
                    playVideo(stream, static_cast<int>(random() % 3));
                } else if (op < 13) {
                    // Inside the buffers, around their ends and outside.
                    const uint32_t target = static_cast<uint32_t>(random() % (t + 400));
                    const bool forward = random() % 2;
                    if (random() % 2) {
                        seeks += stream->seekInBuffer(target, nullptr, 0, forward, false);
                    } else {
                        const WKMessage* head = queue.lists[WKMessage::kKindVideo].head;
                        const bool forwardPath = forward && !(head && target < head->timestamp());
                        bool restart = false, unmatched = false;
                        const bool done = queue.seekWithin(target, forward, &restart, &unmatched);
                        seeks += done;
                        const VideoCounts counts = countVideo(queue.lists[WKMessage::kKindVideo]);
                        // Set only where the seek reached its recount, from
                        // the list the seek left.
                        if (unmatched) {
                            ++unmatchedSeen;
                            EXPECT_GT(counts.seekStarts, counts.seekEnds) << row.name << " " << round << "/" << k;
                        }
                        // A forward seek that succeeds always ends with it.
                        if (done && forwardPath) {
                            EXPECT_EQ(unmatched, counts.seekStarts > counts.seekEnds)
                                << row.name << " " << round << "/" << k;
                        }
                    }
                } else if (op == 13) {
                    stream->step(static_cast<int64_t>(random() % 11) - 5, nullptr, 0);
                } else if (op == 14) {
                    const int kind = static_cast<int>(random() % 3);
                    if (random() % 2)
                        deleteMessage(queue.takeMessage(kind));
                    else
                        deleteMessage(queue.nextDueMessage(kind));
                } else if (op == 15) {
                    stream->paused = static_cast<uint8_t>(random() % 2);
                } else if (op == 16) {
                    // The decoding path's side of a client-side seek.
                    if (WKMessage* head = queue.lists[WKMessage::kKindVideo].head)
                        queue.handleVideoCommandFrame(head, random() % 2);
                    if (random() % 2)
                        queue.dropVideoCommandFrames();
                    stream->clientSeekActive = 0;
                } else {
                    queue.rewindToKeyFrame();
                }
                ASSERT_TRUE(countersMatch(queue)) << row.name << " " << round << "/" << k << " op " << op;
                ASSERT_TRUE(backListsLinked(queue)) << row.name << " " << round << "/" << k;
                ASSERT_TRUE(indexesFollow(queue, (seekOp && queue.owner->inBufferSeekPossible()) || (keepingOp && wasValid)))
                    << row.name << " " << round << "/" << k << " op " << op;
            }
            EXPECT_GT(seeks, 0) << row.name << " " << round;
            EXPECT_GT(queue.countOfKind(WKMessage::kKindVideo) + queue.longestBackList(), 10u) << row.name << " " << round;
        }
    }
    // The received seek starts did leave some unmatched.
    EXPECT_GT(unmatchedSeen, 0);
    EXPECT_LT(testsupport::threadCpuSeconds() - cpuStart, 120 * testsupport::kSanitizerSlowdown);
}

// What a queue holds, message by message, with its counts and the headers
// it keeps aside: two queues that went through the same operations compare
// equal only when they took the same messages the same way.
std::vector<std::string> queueContents(const StreamPlaybackQueue& queue)
{
    std::vector<std::string> out;
    auto add = [&out](const char* list, const WKMessage* m) {
        out.push_back(std::string(list) + " " + (m ? describe(m) : "-") + " " +
                      (m ? std::to_string(m->overrideTimestamp) + "/" + std::to_string(m->streamWord) + "/" +
                               std::to_string(m->dataSize()) + (m->dataSize() >= 5 ? "/" + std::to_string(offsetOf(m)) : "")
                         : ""));
    };
    for (int kind = 0; kind < StreamPlaybackQueue::kKinds; ++kind) {
        for (const WKMessage* m = queue.lists[kind].head; m; m = m->next)
            add("forward", m);
        for (const WKMessage* m = queue.backLists[kind].head; m; m = m->next)
            add("back", m);
    }
    add("avc", queue.avcConfigMessage);
    add("aac", queue.aacConfigMessage);
    add("meta", queue.metadataMessage);
    out.push_back("counts " + std::to_string(queue.nalUnitCount) + " " + std::to_string(queue.endOfSequenceCount) + " " +
                  std::to_string(queue.seekStartFrameCount) + " " + std::to_string(queue.seekEndFrameCount) +
                  " bytes " + std::to_string(queue.backBufferBytes) + " step " + std::to_string(queue.pendingStepValue) +
                  " resend " + std::to_string(queue.resendAvcConfig));
    return out;
}

// The forward seeks pass runs of plain messages into the back buffer as one
// splice each: the same random operations on a stream that passes every
// message on its own leave the same queue, message for message, whether
// the back buffer keeps all (long back-buffer time) or trims on key frames
// as the runs go (short ones), over H.264 with its headers, Sorenson and
// sound alone.
TEST_F(SeekCountersTest, SplicedRunsLeaveTheQueueThatMessageByMessagePassingLeaves)
{
    struct Row {
        const char* name;
        int codec;
        bool video;
        uint32_t backBufferMs;
        uint32_t seed;
    } rows[] = {
        {"Sorenson with MP3, all kept", 2, true, 600000, 11},
        {"Sorenson with MP3, trimmed on key frames", 2, true, 700, 12},
        {"H.264 with AAC, all kept", 7, true, 600000, 13},
        {"H.264 with AAC, trimmed on key frames", 7, true, 900, 14},
        {"MP3 alone, trimmed by age", 2, false, 800, 15},
    };
    // The bound is on this thread's own work: on a machine busy with other
    // tests the wall clock says nothing of this test's algorithms.
    const double cpuStart = testsupport::threadCpuSeconds();
    int splicedSeeks = 0;
    for (const Row& row : rows) {
        std::mt19937 random(row.seed);
        for (int round = 0; round < 6; ++round) {
            NetStream* spliced = seekingStream(1000);
            NetStream* single = seekingStream(1000);
            single->playback.spliceRuns = 0;
            for (NetStream* stream : {spliced, single})
                stream->backBufferTimeMs = row.backBufferMs;
            uint32_t t = 0;
            for (int k = 0; k < 600; ++k) {
                // Appends outnumber plays, so the forward lists grow and
                // forward seeks pass runs holding key frames.
                const uint32_t op = random() % 20;
                if (op < 12) {
                    t += 10 + random() % 40;
                    WKMessage* m = !row.video       ? audioAt(t, 1 + random() % 12)
                                   : random() % 5 == 0 ? (row.codec == 7 ? h264At(t, 1, 1, 40) : videoAt(t, 1, row.codec))
                                                       : randomMessage(random, row.codec, t);
                    for (NetStream* stream : {spliced, single}) {
                        stream->playback.pauseSent = 0;
                        stream->playback.append(stream == single ? m : m->copyTo(nullptr), false);
                    }
                } else if (op < 14) {
                    const int count = static_cast<int>(random() % 8);
                    for (NetStream* stream : {spliced, single}) {
                        if (row.video) {
                            playVideo(stream, count);
                        } else {
                            for (int n = 0; n < count; ++n) {
                                WKMessage* taken = stream->playback.takeMessage(WKMessage::kKindAudio);
                                stream->addToBackBufferIfPossible(taken, false);
                                deleteMessage(taken);
                            }
                        }
                    }
                } else if (op < 18) {
                    // Mostly among the forward messages, at times anywhere.
                    const WKMessage* head = spliced->playback.lists[row.video ? 1 : 0].head;
                    const uint32_t from = head && random() % 4 != 0 ? head->timestamp() : 0;
                    const uint32_t target = from + static_cast<uint32_t>(random() % (t + 200 - std::min(from, t)));
                    const bool forward = random() % 3 != 0;
                    const uint64_t backBefore = spliced->playback.longestBackList();
                    bool done[2];
                    int n = 0;
                    for (NetStream* stream : {spliced, single})
                        done[n++] = stream->seekInBuffer(target, nullptr, 0, forward, false);
                    ASSERT_EQ(done[0], done[1]) << row.name << " " << round << "/" << k;
                    splicedSeeks += done[0] && spliced->playback.longestBackList() > backBefore + 1;
                } else {
                    const int64_t frames = static_cast<int64_t>(random() % 7) - 3;
                    for (NetStream* stream : {spliced, single})
                        stream->step(frames, nullptr, 0);
                }
                ASSERT_EQ(queueContents(spliced->playback), queueContents(single->playback))
                    << row.name << " " << round << "/" << k << " op " << op;
                ASSERT_TRUE(countersMatch(spliced->playback)) << row.name << " " << round << "/" << k;
                ASSERT_TRUE(backListsLinked(spliced->playback)) << row.name << " " << round << "/" << k;
            }
        }
    }
    // Forward seeks moved runs of several messages into the back buffer.
    EXPECT_GT(splicedSeeks, 20);

    // 20 s clips with a key frame every 200 ms and sound every 26 ms, one
    // second played, then seeks mostly forward over several key frames
    // (the runs then hold key frames, and a short back buffer trims as they
    // go), some back.
    struct Clip {
        const char* name;
        int codec;
        uint32_t backBufferMs;
    } clips[] = {
        {"Sorenson, all kept", 2, 600000},
        {"Sorenson, trimmed", 2, 700},
        {"H.264, all kept", 7, 600000},
        {"H.264, trimmed", 7, 900},
    };
    for (const Clip& clip : clips) {
        std::mt19937 random(clip.codec * 1000 + clip.backBufferMs);
        NetStream* spliced = seekingStream(1000);
        NetStream* single = seekingStream(1000);
        single->playback.spliceRuns = 0;
        for (NetStream* stream : {spliced, single}) {
            stream->backBufferTimeMs = clip.backBufferMs;
            if (clip.codec == 7)
                stream->playback.append(h264At(0, 1, 0), false);
            uint32_t audio = 0;
            for (uint32_t t = 0; t < 20000; t += 40) {
                const int frameType = t % 200 == 0 ? 1 : 2;
                stream->playback.append(clip.codec == 7 ? h264At(t, frameType, 1, 40) : videoAt(t, frameType), false);
                for (; audio <= t; audio += 26)
                    stream->playback.append(audioAt(audio), false);
            }
            playVideo(stream, 25);
        }
        uint32_t at = 1000;
        for (int k = 0; k < 60; ++k) {
            const bool forward = random() % 4 != 0;
            at = forward ? std::min<uint32_t>(19000, at + 300 + static_cast<uint32_t>(random() % 1700))
                         : at - std::min<uint32_t>(at, static_cast<uint32_t>(random() % 1500));
            bool done[2];
            int n = 0;
            for (NetStream* stream : {spliced, single})
                done[n++] = stream->seekInBuffer(at, nullptr, 0, forward, false);
            ASSERT_EQ(done[0], done[1]) << clip.name << " seek " << k;
            ASSERT_EQ(queueContents(spliced->playback), queueContents(single->playback)) << clip.name << " seek " << k;
            ASSERT_TRUE(countersMatch(spliced->playback)) << clip.name << " seek " << k;
            // Played on a little, as the decoding path would.
            for (NetStream* stream : {spliced, single})
                playVideo(stream, 3);
        }
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - cpuStart, 120 * testsupport::kSanitizerSlowdown);
}

// The rule of a run: which forward messages from the head may go into the
// back buffer as one splice (plain messages, each after the one before it,
// within the byte cap), the trim its key frames ask for, and when no run
// may go at all.
TEST_F(SeekCountersTest, ARunTakesThePlainMessagesTheBackBufferKeepsAsTheyAre)
{
    using Build = std::function<void(NetStream*)>;
    constexpr uint32_t kNoRun = StreamPlaybackQueue::kNoRun;
    // Sorenson at 40 ms with a key frame at 0 and 1000, the first two played.
    auto clip = [this](NetStream* stream, uint32_t end, std::vector<WKMessage*> after = {}) {
        for (uint32_t t = 0; t <= end; t += 40)
            stream->playback.append(videoAt(t, t % 1000 == 0 ? 1 : 2), false);
        receive(stream, std::move(after));
        playVideo(stream, 2);
    };
    struct Row {
        const char* name;
        Build build;
        int kind;
        uint32_t limit;
        uint32_t answer;
        // The back list's oldest time stamp after the run (-1: not asked).
        int64_t backHead = -1;
    } rows[] = {
        {"inter frames up to the limit", [&](NetStream* s) { clip(s, 400); }, WKMessage::kKindVideo, 4, 4},
        {"a limit beyond the list", [&](NetStream* s) { clip(s, 400); }, WKMessage::kKindVideo, 100, 9},
        {"a command frame ends the run",
         [&](NetStream* s) { clip(s, 160, {commandFrameAt(170, 0, 2), videoAt(200, 2)}); }, WKMessage::kKindVideo, 100, 3},
        {"a command frame at the head goes alone",
         [&](NetStream* s) {
             clip(s, 40, {commandFrameAt(50, 0, 2), videoAt(80, 2)});
         },
         WKMessage::kKindVideo, 100, 0},
        {"an H.264 sequence header ends the run",
         [&](NetStream* s) {
             receive(s, {h264At(0, 1, 0), h264At(0, 1), h264At(40), h264At(80), h264At(120, 1, 0), h264At(160)});
             playVideo(s, 2);
         },
         WKMessage::kKindVideo, 100, 2},
        {"a stamp equal to the back tail's goes alone",
         [&](NetStream* s) {
             receive(s, {videoAt(0, 1), videoAt(40, 2), videoAt(40, 2, 2, 1, 30), videoAt(80, 2)});
             playVideo(s, 2);
         },
         WKMessage::kKindVideo, 100, 0},
        {"a key frame the time rule keeps", [&](NetStream* s) { clip(s, 1400); }, WKMessage::kKindVideo, 100, 34},
        // Trimmed once, at the run's newest key frame (2000), to the newest
        // key frame then older than 500 ms (1000), as the key frame at 1000
        // (which trims nothing) and then the one at 2000 would have.
        {"key frames that trim the back buffer",
         [&](NetStream* s) {
             s->backBufferTimeMs = 500;
             clip(s, 2400);
         },
         WKMessage::kKindVideo, 100, 59, 1000},
        {"audio beside back video",
         [&](NetStream* s) { clip(s, 80, {audioAt(90), audioAt(116), audioAt(142)}); }, WKMessage::kKindAudio, 100, 3},
        {"audio with no back video is trimmed by age",
         [&](NetStream* s) { receive(s, {audioAt(0), audioAt(26), audioAt(52)}); }, WKMessage::kKindAudio, 100, kNoRun},
        {"an AAC sequence header goes alone",
         [&](NetStream* s) { clip(s, 80, {aacAt(90, true), aacAt(100, false)}); }, WKMessage::kKindAudio, 100, 0},
        {"data never goes in runs", [&](NetStream* s) { clip(s, 80, {namedDataAt(90, "onCuePoint")}); },
         WKMessage::kKindData, 100, kNoRun},
        {"a client-side seek with its end time",
         [&](NetStream* s) {
             clip(s, 400);
             s->clientSeekActive = 1;
             s->playback.clientSeekEndTime = 200;
         },
         WKMessage::kKindVideo, 100, kNoRun},
        {"runs switched off",
         [&](NetStream* s) {
             clip(s, 400);
             s->playback.spliceRuns = 0;
         },
         WKMessage::kKindVideo, 100, kNoRun},
        {"a forward index that went stale",
         [&](NetStream* s) {
             clip(s, 400);
             s->playback.forwardIndexes[WKMessage::kKindVideo].valid = false;
         },
         WKMessage::kKindVideo, 100, kNoRun},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream(10000);
        row.build(stream);
        StreamPlaybackQueue& queue = stream->playback;
        const uint32_t forwardBefore = queue.countOfKind(row.kind);
        uint32_t answer;
        {
            rtmpwire::SectionScope hold(queue.lock());
            answer = queue.passPlainRunHeld(row.kind, row.limit);
        }
        EXPECT_EQ(answer, row.answer) << row.name;
        if (row.backHead >= 0) {
            const WKMessage* oldest = queue.backLists[row.kind].head;
            ASSERT_NE(oldest, nullptr) << row.name;
            EXPECT_EQ(oldest->timestamp(), row.backHead) << row.name;
        }
        const uint32_t passed = answer == kNoRun ? 0 : answer;
        EXPECT_EQ(queue.countOfKind(row.kind), forwardBefore - passed) << row.name;
        EXPECT_TRUE(countersMatch(queue)) << row.name;
        EXPECT_TRUE(backListsLinked(queue)) << row.name;
        EXPECT_TRUE(indexesFollow(queue, false)) << row.name;
    }
}

// A forward seek over received seek-start and seek-end command frames: the
// frames after the target stay and decide the unmatched start; those
// among the frames due at the target go with the walk.
TEST_F(SeekCountersTest, UnmatchedSeekStartsHoldBackTheServerAfterAForwardSeek)
{
    struct Row {
        const char* name;
        std::vector<std::pair<uint32_t, uint8_t>> commands;
        bool unmatched;
    } rows[] = {
        {"none", {}, false},
        {"a start after the target", {{1500, 0}}, true},
        {"a start and its end after the target", {{1500, 0}, {1700, 1}}, false},
        {"two starts, one end", {{1500, 0}, {1610, 0}, {1700, 1}}, true},
        {"an end alone", {{1500, 1}}, false},
        {"a start among the frames due at the target", {{1130, 0}}, false},
        {"markers of other seeks only", {{1500, 2}, {1600, 3}}, false},
    };
    // 2 s of Sorenson video with the row's command frames, two frames
    // played into the back buffer.
    auto streamOf = [this](const Row& row) {
        NetStream* stream = constructedSeekingStream(20000);
        for (uint32_t t = 0; t <= 2000; t += 40) {
            stream->playback.append(videoAt(t, t % 1000 == 0 ? 1 : 2), false);
            for (const auto& [time, command] : row.commands) {
                if (time > t && time < t + 40)
                    stream->playback.append(commandFrameAt(time, command, 2), false);
            }
        }
        playVideo(stream, 2);
        return stream;
    };
    for (const Row& row : rows) {
        StreamPlaybackQueue& queue = streamOf(row)->playback;
        bool restart = false, unmatched = !row.unmatched;
        ASSERT_TRUE(queue.seekWithin(1200, true, &restart, &unmatched)) << row.name;
        EXPECT_EQ(unmatched, row.unmatched) << row.name;
        EXPECT_TRUE(countersMatch(queue)) << row.name;
    }
    for (const Row& row : rows) {
        NetStream* stream = streamOf(row);
        std::vector<ScriptAtom> args{str("seek"), ScriptAtom::null(), number(1200)};
        // 2 s buffered of a 20 s buffer time: only an unmatched start keeps
        // the server from sending on.
        ASSERT_TRUE(stream->seekInBuffer(1200, args.data(), 3, true, false)) << row.name;
        std::vector<std::string> names;
        for (const auto& values : sentCommands(stream))
            names.push_back(values.empty() ? "" : values[0]);
        const std::vector<std::string> expected =
            row.unmatched ? std::vector<std::string>{"seekRaw"} : std::vector<std::string>{"seekRaw", "startTransmit"};
        EXPECT_EQ(names, expected) << row.name;
    }
}

}  // namespace
}  // namespace streamtest
