// The counts of the forward video list that an in-buffer seek reads instead
// of walking the list (H.264 coded frames, ends of sequence, seek-start and
// seek-end command frames): kept by every link and unlink, so after any
// sequence of appends, seeks both ways, steps, takes and the client-seek
// paths they equal a recount of the list; and the unmatched seek start a
// seek answers from them holds back "startTransmit" as the walk did.
#include "tests/media/streams/SeekFixture.h"

#include <chrono>
#include <random>

namespace streamtest {
namespace {

using SeekCountersTest = SeekFixture;
using Clock = std::chrono::steady_clock;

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
    const auto start = Clock::now();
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
            }
            EXPECT_GT(seeks, 0) << row.name << " " << round;
            EXPECT_GT(queue.countOfKind(WKMessage::kKindVideo) + queue.longestBackList(), 10u) << row.name << " " << round;
        }
    }
    // The received seek starts did leave some unmatched.
    EXPECT_GT(unmatchedSeen, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(120));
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
