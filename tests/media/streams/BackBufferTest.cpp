// The back buffer of a stream that seeks inside its buffer: what enters it,
// how the back-buffer time trims it on key frames and on audio, the byte cap
// beside the time rule, the played-audio hand-over, the rewind to a key
// frame and the command frames of a client-side seek.
#include "tests/media/streams/SeekFixture.h"

#include <chrono>
#include <fstream>
#include <unistd.h>

namespace streamtest {
namespace {

using BackBufferTest = SeekFixture;

// A row may first seed the back list with a tail, then offers one message to addToBackBuffer.
// Whether it entered is read from the tail pointer, which changes when a copy is appended, even if
// old and new tail share a stamp.
TEST_F(BackBufferTest, PlayedMessagesThatWouldRepeatOrMarkASeekStayOut)
{
    struct Row {
        const char* name;
        std::function<WKMessage*()> tail;  // the back tail before (null: none)
        std::function<WKMessage*()> message;
        bool copied;
    } rows[] = {
        {"a start marker", nullptr, [] { return commandFrameAt(100, 2); }, false},
        {"an end marker", nullptr, [] { return commandFrameAt(100, 3); }, false},
        {"a seek-start command from the server", nullptr, [] { return commandFrameAt(100, 0); }, true},
        {"an H.264 end of sequence", nullptr, [] { return h264At(100, 1, 2); }, false},
        {"a sequence header stamped for a seek",
         nullptr,
         [] {
             WKMessage* m = h264At(100, 1, 0);
             // The header's own stamp is 100 and the pending one 40. That difference keeps it out;
             // the next row, where the pending stamp equals the header's own 100, lets it in.
             m->overrideTimestamp = 40;
             return m;
         },
         false},
        {"a sequence header whose pending stamp is its own",
         nullptr,
         [] {
             WKMessage* m = h264At(100, 1, 0);
             m->overrideTimestamp = 100;
             return m;
         },
         true},
        {"an empty audio message of a seek",
         nullptr,
         [] {
             WKMessage* m = audioAt(100, 0);
             // Zero is a real pending stamp, not "none": the absent value is -1. A message stamped
             // for time 0 is therefore still one of a seek.
             m->overrideTimestamp = 0;
             return m;
         },
         false},
        {"older than the back tail", [] { return videoAt(200, 2); }, [] { return videoAt(100, 2); }, false},
        {"the back tail again", [] { return videoAt(200, 2); }, [] { return videoAt(200, 2); }, false},
        {"the same stamp with other bytes", [] { return videoAt(200, 2); }, [] { return videoAt(200, 2, 2, 1, 30); },
         true},
        {"a frame whose pending stamp is older than the tail",
         [] { return videoAt(200, 2); },
         [] {
             WKMessage* m = videoAt(300, 2);
             // The order test uses the pending stamp where there is one. By its own stamp, 300,
             // this frame would be newer than the tail at 200; by its pending stamp, 150, it is
             // older and stays out.
             m->overrideTimestamp = 150;
             return m;
         },
         false},
        {"a newer frame", [] { return videoAt(200, 2); }, [] { return videoAt(240, 2); }, true},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream();
        StreamPlaybackQueue& queue = stream->playback;
        if (row.tail) {
            WKMessage* tail = row.tail();
            // addToBackBuffer stores a copy and leaves its argument to the caller, so the tests
            // here delete what they passed in right after the call.
            queue.addToBackBuffer(tail, false);
            deleteMessage(tail);
        }
        WKMessage* message = row.message();
        const int kind = message->mediaKind();
        const WKMessage* before = queue.backLists[kind].tail;
        queue.addToBackBuffer(message, false);
        const bool copied = queue.backLists[kind].tail != before;
        EXPECT_EQ(copied, row.copied) << row.name;
        if (copied) {
            const WKMessage* copy = queue.backLists[kind].tail;
            EXPECT_NE(copy, message) << row.name;
            // The copy carries the time the message was played at: the pending stamp when it is
            // set, otherwise the message's own. Later order and age tests on the back list can
            // then compare plain stamps.
            const uint32_t expected =
                message->overrideTimestamp != -1 ? static_cast<uint32_t>(message->overrideTimestamp) : message->timestamp();
            EXPECT_EQ(copy->timestamp(), expected) << row.name;
            EXPECT_EQ(copy->dataSize(), message->dataSize()) << row.name;
        }
        EXPECT_TRUE(backListsLinked(queue)) << row.name;
        deleteMessage(message);
    }
}

// The seek state is set by hand, with the end time at 500 and both messages stamped 500. The stamp
// alone is thus not enough: a video frame enters only when the seek's end command is next in its
// chain, and the command itself enters too.
TEST_F(BackBufferTest, WhileAClientSeekRunsOnlyItsEndFrameEntersAtTheEndTime)
{
    struct Row {
        const char* name;
        bool commandNext;
        bool isEndCommand;
        bool copied;
    } rows[] = {
        {"a frame at the end time", false, false, false},
        {"a frame followed by the end command", true, false, true},
        {"the end command itself", false, true, true},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream();
        StreamPlaybackQueue& queue = stream->playback;
        stream->clientSeekActive = 1;
        queue.clientSeekEndTime = 500;
        WKMessage* message = row.isEndCommand ? commandFrameAt(500, 1) : videoAt(500, 2);
        WKMessage* after = commandFrameAt(500, 1);
        // The rule looks ahead through the next pointer, so a direct link is enough and no list is
        // needed.
        if (row.commandNext)
            message->next = after;
        queue.addToBackBuffer(message, false);
        EXPECT_EQ(queue.backLists[WKMessage::kKindVideo].head != nullptr, row.copied) << row.name;
        // The two messages were linked by hand but are deleted one by one, so the link is cut
        // first.
        message->next = nullptr;
        deleteMessage(message);
        deleteMessage(after);
    }
}

// In an H.264 video tag byte 0 holds frame type and codec, byte 1 the packet type and bytes 2 to 4
// a signed 24-bit composition offset. Five bytes are thus the shortest message that can take the
// pending offset.
TEST_F(BackBufferTest, APendingCompositionOffsetIsWrittenIntoCopiesLongEnoughToHoldIt)
{
    for (uint32_t size : {1u, 2u, 3u, 4u, 5u, 24u}) {
        NetStream* stream = seekingStream();
        StreamPlaybackQueue& queue = stream->playback;
        WKMessage* message = h264At(100, 2, 1, 7, size);
        // The pending offset replaces the frame's own offset of 7 in the copy. As 24 bits, -40 is
        // FF FF D8, which has no zero byte, so any part of it written beyond a short message shows
        // up in the zero check below.
        message->streamWord = -40;
        queue.addToBackBuffer(message, false);
        WKMessage* copy = queue.backLists[WKMessage::kKindVideo].tail;
        ASSERT_NE(copy, nullptr) << size;
        if (size >= 5) {
            EXPECT_EQ(offsetOf(copy), -40) << size;
        }
        // Nothing is written past the data of a shorter one.
        for (uint32_t k = size; k < copy->capacity() + WKMessage::kTrailingZeroBytes; ++k)
            EXPECT_EQ(copy->data()[k], 0) << size << " byte " << k;
        // Only the first two bytes must match the source, since the bytes after them belong to the
        // offset that the copy may have rewritten. A one-byte message has just its first byte
        // compared.
        EXPECT_EQ(0, std::memcmp(copy->data(), message->data(), std::min<uint32_t>(size, 2))) << size;
        deleteMessage(message);
    }
}

// When the key frame at 7000 arrives, the one at 4000 is exactly 3000 ms old and does not count as
// beyond the time. The one at 2000 is 5000 ms old and is the newest that does, so the video list
// restarts there.
TEST_F(BackBufferTest, AKeyFrameTrimsToTheNewestKeyFrameBeyondTheBackBufferTime)
{
    NetStream* stream = seekingStream();
    stream->backBufferTimeMs = 3000;
    StreamPlaybackQueue& queue = stream->playback;
    std::vector<WKMessage*> played{aacAt(0, true),     namedDataAt(0, "onMetaData"), h264At(0, 1, 0),
                                   h264At(0, 1, 1),    aacAt(500, false),            namedDataAt(600, "onCuePoint"),
                                   h264At(1000, 2, 1), aacAt(1500, false),           h264At(2000, 1, 1),
                                   aacAt(2500, false), h264At(3000, 2, 1),           h264At(4000, 1, 1),
                                   h264At(5000, 2, 1), h264At(7000, 1, 1)};
    for (WKMessage* m : played) {
        queue.addToBackBuffer(m, false);
        deleteMessage(m);
    }
    EXPECT_EQ(describeList(queue.backLists[WKMessage::kKindVideo]),
              (std::vector<std::string>{"nal1@2000", "nal2@3000", "nal1@4000", "nal2@5000", "nal1@7000"}));
    // Audio and data are cut at the same restart time of 2000: audio at 0, 500 and 1500 goes and
    // 2500 stays, while both data messages, at 0 and 600, are gone.
    EXPECT_EQ(describeList(queue.backLists[WKMessage::kKindAudio]), (std::vector<std::string>{"a4@2500"}));
    EXPECT_EQ(queue.backLists[WKMessage::kKindData].head, nullptr);
    // The H.264 header, the AAC header and the metadata outlive the trimming of their list
    // entries, because the queue holds them apart. Without the headers the frames that remain
    // could not be decoded after a seek back.
    ASSERT_NE(queue.avcConfigMessage, nullptr);
    EXPECT_EQ(describe(queue.avcConfigMessage), "seq@0");
    ASSERT_NE(queue.aacConfigMessage, nullptr);
    // The second byte of an AAC tag is its packet type, and 0 marks the configuration rather than
    // sound.
    EXPECT_EQ(queue.aacConfigMessage->data()[1], 0);
    ASSERT_NE(queue.metadataMessage, nullptr);
    EXPECT_TRUE(queue.isOnMetaData(queue.metadataMessage));
    EXPECT_TRUE(backListsLinked(queue));
}

// Trimming runs when a key frame arrives and depends on the age of the key frames already held.
// With 3000 ms, a key frame at 3500 leaves the oldest one, at 1000, only 2500 ms old and nothing
// goes; one at 4000 makes it exactly 3000 ms old, and the frame before it is dropped. With no
// earlier key frame there is nowhere to restart, so even a frame 9000 ms old stays.
TEST_F(BackBufferTest, KeyFrameTrimmingCases)
{
    struct Row {
        const char* name;
        std::vector<std::pair<uint32_t, int>> video;  // stamp, frame type
        std::vector<std::string> left;
    } rows[] = {
        {"the oldest key frame younger than the time", {{0, 2}, {1000, 1}, {2000, 2}, {3500, 1}}, {"v2@0", "v1@1000", "v2@2000", "v1@3500"}},
        {"the oldest key frame exactly the time old", {{0, 2}, {1000, 1}, {2000, 2}, {4000, 1}}, {"v1@1000", "v2@2000", "v1@4000"}},
        {"the restart is the oldest message", {{0, 1}, {1000, 2}, {3000, 1}}, {"v1@0", "v2@1000", "v1@3000"}},
        {"no key frame before", {{0, 2}, {1000, 2}, {9000, 1}}, {"v2@0", "v2@1000", "v1@9000"}},
        {"inter frames trim nothing", {{0, 1}, {1000, 2}, {9000, 2}}, {"v1@0", "v2@1000", "v2@9000"}},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream();
        stream->backBufferTimeMs = 3000;
        for (const auto& [stamp, type] : row.video) {
            WKMessage* m = videoAt(stamp, type);
            stream->playback.addToBackBuffer(m, false);
            deleteMessage(m);
        }
        EXPECT_EQ(describeList(stream->playback.backLists[WKMessage::kKindVideo]), row.left) << row.name;
    }
}

// With no video in the back buffer there is no key frame to cut at, so an arriving audio message
// does the trimming. After the one at 5000 the list still reaches back to 1000, and just the
// message at 0 is gone.
TEST_F(BackBufferTest, WithoutBackVideoAudioTrimsAudioAndData)
{
    struct Row {
        const char* name;
        bool noTrim;
        std::vector<std::string> audio;
    } rows[] = {
        {"trimmed", false, {"a10@1000", "a10@2000", "a10@3000", "a10@4000", "a10@5000"}},
        {"no trim asked", true, {"a10@0", "a10@1000", "a10@2000", "a10@3000", "a10@4000", "a10@5000"}},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream();
        stream->backBufferTimeMs = 3000;
        StreamPlaybackQueue& queue = stream->playback;
        for (uint32_t t = 0; t <= 5000; t += 1000) {
            WKMessage* data = namedDataAt(t, "onCuePoint");
            // Data is added with trimming allowed in both rows, yet the second row keeps all six
            // data messages. It is the audio call that trims data, and its flag decides for both
            // lists.
            queue.addToBackBuffer(data, false);
            deleteMessage(data);
            WKMessage* audio = audioAt(t);
            queue.addToBackBuffer(audio, row.noTrim);
            deleteMessage(audio);
        }
        EXPECT_EQ(describeList(queue.backLists[WKMessage::kKindAudio]), row.audio) << row.name;
        EXPECT_EQ(describeList(queue.backLists[WKMessage::kKindData]).size(), row.audio.size()) << row.name;
    }
}

// Resident bytes of this process.
uint64_t residentBytes()
{
    // The first two fields of statm are the total and the resident size, both in pages, hence the
    // multiplication by the page size. If the file cannot be read, the result is 0.
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The time rule cannot help here: 12000 frames of 40 ms span 480 seconds and 1024 data messages of
// 10 ms about 10 seconds, both far below the hour. The video row also has no second key frame to
// trim on, so the byte cap alone must bound the memory.
TEST_F(BackBufferTest, AnHourOfBackBufferTimeStaysUnderTheByteCap)
{
    struct Row {
        const char* name;
        int8_t type;
        uint32_t messageBytes;
        uint32_t stepMs;
        uint32_t count;
    } rows[] = {
        // 20 Mbit/s at 25 frames a second, one key frame, 1.2 GB.
        {"video with one key frame", WKMessage::kTypeVideo, 100000, 40, 12000},
        // 1 GB of data messages.
        {"data messages", 18, 1 << 20, 10, 1024},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream();
        stream->backBufferTimeMs = 3600000;
        StreamPlaybackQueue& queue = stream->playback;
        // Taken before the first copy so that the growth can be measured. Builds with the address
        // sanitizer do not compare it, as that tool keeps freed blocks resident for a while.
        const uint64_t before = residentBytes();
        const auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> payload(row.messageBytes, 0x21);
        payload[0] = 0x12;
        WKMessage* message = mediaMessage(row.type, 0, payload);
        uint64_t peak = 0;
        for (uint32_t k = 0; k < row.count; ++k) {
            // One message is restamped and offered again and again. This works because the back
            // buffer copies it, and it keeps the test's own memory small beside what is measured.
            message->setTimestamp(k * row.stepMs);
            // The high nibble of the first byte is the frame type: 0x12 is a key frame and 0x22 an
            // inter frame, so only the first frame is a restart point.
            if (row.type == WKMessage::kTypeVideo)
                message->data()[0] = k == 0 ? 0x12 : 0x22;
            message->data()[1] = static_cast<uint8_t>(k);
            queue.addToBackBuffer(message, false);
            // The total is sampled after each insertion, so the cap has to hold all along and not
            // just at the end.
            peak = std::max(peak, queue.backBufferBytes);
        }
        deleteMessage(message);
        EXPECT_LE(peak, StreamPlaybackQueue::kBackBufferByteCap) << row.name;
        // A lower bound as well, since a buffer that threw everything away would also stay under
        // the cap.
        EXPECT_GT(queue.backBufferBytes, StreamPlaybackQueue::kBackBufferByteCap / 2) << row.name;
        // The running total is rebuilt and tested again, so that a counter that drifted from the
        // lists could not hide an overrun.
        queue.recountBackBytes();
        EXPECT_LE(queue.backBufferBytes, StreamPlaybackQueue::kBackBufferByteCap) << row.name;
        // The oldest went first: the newest message is still there.
        ASSERT_NE(queue.backLists[(row.type == WKMessage::kTypeVideo ? WKMessage::kKindVideo : WKMessage::kKindData)].tail, nullptr) << row.name;
        // The last stamp is 11999 * 40 = 479960 for video and 1023 * 10 = 10230 for data.
        EXPECT_EQ(queue.backLists[(row.type == WKMessage::kTypeVideo ? WKMessage::kKindVideo : WKMessage::kKindData)].tail->timestamp(), (row.count - 1) * row.stepMs)
            << row.name;
#if !defined(__SANITIZE_ADDRESS__)
        // Freed copies may stay with the allocator, never a second cap.
        EXPECT_LT(residentBytes(), before + StreamPlaybackQueue::kBackBufferByteCap + (160ull << 20)) << row.name;
#else
        (void)before;
#endif
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << row.name;
        queue.reset(false, false);
        EXPECT_EQ(queue.backBufferBytes, 0u) << row.name;
    }
}

// Played audio waits in its own list while the sound channel may still read its samples, and moves
// to the back buffer in order once released. The holder answers that question for one address,
// which lets the test choose where the drain has to stop.
TEST_F(BackBufferTest, PlayedAudioJoinsTheBackBufferOnceTheChannelLetsGoOfIt)
{
    struct Holder : StreamPlayedAudioHolder {
        const uint8_t* heldFrom = nullptr;  // samples of the first held message
        bool holdsAudio(const uint8_t* samples, uint32_t) override { return samples == heldFrom; }
    } holder;
    NetStream* stream = seekingStream();
    StreamPlaybackQueue& queue = stream->playback;
    int channel = 0;
    queue.soundChannel = &channel;
    queue.playedAudioHolder = &holder;
    // queuePlayedAudio takes the messages over instead of copying them: the waiting list is later
    // compared with these very pointers, and the test does not delete them.
    std::vector<WKMessage*> audio{audioAt(0), audioAt(100), audioAt(200), audioAt(300)};
    for (WKMessage* m : audio)
        queue.queuePlayedAudio(m);
    // The address asked about is that of the samples, one byte into the message and past the audio
    // tag's header byte. The message itself would not match.
    holder.heldFrom = audio[2]->data() + 1;
    // Messages 0 and 100 pass and the drain stops at 200. The one at 300 is not held, but it stays
    // behind 200 so that the back list keeps its order.
    queue.drainPlayedAudio(false, false);
    EXPECT_EQ(describeList(queue.backLists[WKMessage::kKindAudio]), (std::vector<std::string>{"a10@0", "a10@100"}));
    EXPECT_EQ(queue.playedAudio.head, audio[2]);
    holder.heldFrom = nullptr;
    // Nothing is held any more, but without the first flag the drain still keeps the last message
    // waiting. The call with the flag set then moves that one too and leaves the list empty.
    queue.drainPlayedAudio(false, false);
    EXPECT_EQ(queue.playedAudioLast, audio[3]) << "kept without all";
    queue.drainPlayedAudio(true, false);
    EXPECT_EQ(queue.playedAudioLast, nullptr);
    EXPECT_EQ(describeList(queue.backLists[WKMessage::kKindAudio]),
              (std::vector<std::string>{"a10@0", "a10@100", "a10@200", "a10@300"}));
    // The channel is a local variable, so the queue must not keep its address after the test body
    // ends.
    queue.soundChannel = nullptr;
}

// Video wins by kind and not by time: the audio at 50 is older, yet the frame at 80 is returned as
// soon as there is one. Switching in-buffer seek off makes the answer null.
TEST_F(BackBufferTest, TheFirstBackMessageIsVideoThenAudioAndNoneWithoutInBufferSeek)
{
    NetStream* stream = seekingStream();
    StreamPlaybackQueue& queue = stream->playback;
    EXPECT_EQ(queue.firstBackBufferMessage(), nullptr);
    WKMessage* audio = audioAt(50);
    queue.addToBackBuffer(audio, false);
    deleteMessage(audio);
    ASSERT_NE(queue.firstBackBufferMessage(), nullptr);
    EXPECT_EQ(describe(queue.firstBackBufferMessage()), "a10@50");
    WKMessage* video = videoAt(80, 1);
    queue.addToBackBuffer(video, false);
    deleteMessage(video);
    EXPECT_EQ(describe(queue.firstBackBufferMessage()), "v1@80");
    stream->setInBufferSeek(false);
    EXPECT_EQ(queue.firstBackBufferMessage(), nullptr);
}

// ---- Rewind

TEST_F(BackBufferTest, ARewindRestartsFromTheKeyFrameBetweenMarkers)
{
    NetStream* stream = seekingStream(1000);
    StreamPlaybackQueue& queue = stream->playback;
    receive(stream, {h264At(0, 1, 0), h264At(0, 1, 1, 40), h264At(40, 2, 1, 40), h264At(80, 2, 1, 40),
                     h264At(120, 2, 1, 40), h264At(160, 2, 1, 40)});
    // The four played messages are the header and the frames at 0, 40 and 80, which leaves the
    // frame at 120 at the head. The rewind puts the key frame and the two frames after it back in
    // front, all restamped to 120, between a start marker (cmd2) and an end marker (cmd3).
    playVideo(stream, 4);
    // Asks for the H.264 header to be sent again. The rewind answers with a copy right behind the
    // start marker and clears the request.
    queue.resendAvcConfig = 1;
    ASSERT_TRUE(queue.rewindToKeyFrame());
    // T is the head's stamp, 120.
    EXPECT_EQ(describeList(queue.lists[WKMessage::kKindVideo]),
              (std::vector<std::string>{"cmd2@120", "seq@120", "nal1@120", "nal2@120", "nal2@120", "cmd3@120",
                                        "nal2@120", "nal2@160"}));
    EXPECT_EQ(queue.resendAvcConfig, 0);
    // The header before the key frame stays behind: the copy in front is
    // made of it.
    EXPECT_EQ(describeList(queue.backLists[WKMessage::kKindVideo]), std::vector<std::string>{"seq@0"});
    // The restarted frames keep their presentation time.
    const WKMessage* key = queue.videoMessageAt(2);
    // Index 2 is the key frame, after the marker and the header. Its stamp became 120 and its
    // offset 40 - 120 = -80, so it is still presented at 40. The old stamp 0 and offset 40 stay as
    // pending values, from which the original timing can be restored.
    EXPECT_EQ(key->overrideTimestamp, 0);
    EXPECT_EQ(offsetOf(key), 40 - 120);
    EXPECT_EQ(key->streamWord, 40);
    EXPECT_TRUE(countersMatch(queue));
}

// A refused rewind must leave both lists as they were, as the first two rows check. A successful
// one moves frames from the back list to the queue, so the row that restarts at the key frame at 0
// ends with an empty back list.
TEST_F(BackBufferTest, RewindCases)
{
    struct Row {
        const char* name;
        std::vector<std::function<WKMessage*()>> played;
        std::vector<std::function<WKMessage*()>> queued;
        bool rewound;
        std::vector<std::string> video;
        std::vector<std::string> back;
    } rows[] = {
        {"the newest back frame not H.264", {[] { return videoAt(0, 1); }}, {[] { return h264At(40, 1, 1); }}, false,
         {"nal1@40"}, {"v1@0"}},
        {"no key frame at all", {[] { return h264At(0, 2, 1); }}, {[] { return h264At(40, 2, 1); }}, false,
         {"nal2@40"}, {"nal2@0"}},
        // The restart at the head itself keeps the back list as it is.
        {"the head is the key frame",
         {[] { return h264At(0, 1, 1); }, [] { return h264At(40, 2, 1); }},
         {[] { return h264At(80, 1, 1); }, [] { return h264At(120, 2, 1); }},
         true,
         {"cmd2@80", "cmd3@80", "nal1@80", "nal2@120"},
         {"nal1@0", "nal2@40"}},
        // A trailing seek-end command frame goes in the walk: the end
        // marker follows the last frame left, with its ids.
        {"the walk reaches the end",
         {[] { return h264At(0, 1, 1); }, [] { return h264At(40, 2, 1); }},
         {[] { return h264At(80, 2, 1); }, [] { return commandFrameAt(80, 1); }},
         true,
         {"cmd2@80", "nal1@80", "nal2@80", "nal2@80", "cmd3@80"},
         {}},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream(1000);
        StreamPlaybackQueue& queue = stream->playback;
        // Played messages are copied into the back buffer and freed here, whereas the queued ones
        // below are handed to append and then belong to the queue.
        for (const auto& make : row.played) {
            WKMessage* m = make();
            queue.addToBackBuffer(m, false);
            deleteMessage(m);
        }
        queue.awaitKeyFrame = 0;
        for (const auto& make : row.queued)
            queue.append(make(), false);
        EXPECT_EQ(queue.rewindToKeyFrame(), row.rewound) << row.name;
        EXPECT_EQ(describeList(queue.lists[WKMessage::kKindVideo]), row.video) << row.name;
        EXPECT_EQ(describeList(queue.backLists[WKMessage::kKindVideo]), row.back) << row.name;
        EXPECT_TRUE(countersMatch(queue)) << row.name;
        EXPECT_TRUE(backListsLinked(queue)) << row.name;
    }
}

// ---- Command frames of client-side seeks

TEST_F(BackBufferTest, ShortVideoHeadsAreNoSeekStart)
{
    // A first byte of 0x50 has frame type 5, a command frame, but the command itself sits in the
    // second byte. With 0 or 1 bytes there is no command to read, so the head must not be taken
    // for the start of a seek.
    for (uint32_t size : {0u, 1u}) {
        NetStream* stream = seekingStream(1000);
        StreamPlaybackQueue& queue = stream->playback;
        std::vector<uint8_t> payload(size, 0x50);
        WKMessage* head = mediaMessage(WKMessage::kTypeVideo, 100, payload);
        WKMessage* held = videoAt(200, 2);
        // This pending stamp shows whether a seek was assumed: dropping real command frames would
        // make 150 the frame's own stamp, but here it has to remain pending.
        held->overrideTimestamp = 150;
        queue.lists[WKMessage::kKindVideo].pushBack(head);
        queue.lists[WKMessage::kKindVideo].pushBack(held);
        queue.lists[WKMessage::kKindVideo].pushBack(videoAt(240, 2));
        queue.dropVideoCommandFrames();
        EXPECT_EQ(queue.lists[WKMessage::kKindVideo].head, head) << size;
        EXPECT_EQ(held->timestamp(), 200u) << size;
        EXPECT_EQ(held->overrideTimestamp, 150) << size;
        EXPECT_EQ(queue.stepTargetTime, -1);
        // The mark is set although the head was not removed, so it tells that the pass has run and
        // not that something was dropped.
        EXPECT_EQ(queue.infoFramesDropped, 1);
    }
}

TEST_F(BackBufferTest, DroppingCommandFramesEndsTheClientSeekAndAppliesPendingStamps)
{
    NetStream* stream = seekingStream(1000);
    StreamPlaybackQueue& queue = stream->playback;
    StreamMessageList& video = queue.lists[WKMessage::kKindVideo];
    video.pushBack(commandFrameAt(500, 2));
    WKMessage* frame = h264At(500, 1, 1, -100);
    // Pending stamp 400 and offset 0 describe the same presentation time as stamp 500 with offset
    // -100. Once the markers are gone both are written into the frame, which then reads as
    // nal1@400 with offset 0.
    frame->overrideTimestamp = 400;
    frame->streamWord = 0;
    video.pushBack(frame);
    video.pushBack(commandFrameAt(500, 3));
    video.pushBack(h264At(540, 2, 1));
    // Pushing straight onto the list goes past the queue's counters, so they are recounted before
    // a pass that has to keep them right.
    queue.recountVideo();
    queue.dropVideoCommandFrames();
    EXPECT_EQ(describeList(video), (std::vector<std::string>{"nal1@400", "nal2@540"}));
    EXPECT_EQ(offsetOf(frame), 0);
    EXPECT_EQ(stream->clientSeekActive, 0u);
    EXPECT_TRUE(countersMatch(queue));
}

// The second byte decides: 0 and 2 start a client seek, 1 and 3 end it, whatever codec the low
// nibble of the first byte names. With keep set, an end command is recognised but the seek stays
// active. A lone first byte still counts as handled, though it changes nothing.
TEST_F(BackBufferTest, CommandFramesSetAndEndTheClientSeek)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
        bool keep;
        uint32_t activeBefore;
        bool handled;
        uint32_t activeAfter;
    } rows[] = {
        {"start 0", {0x57, 0}, false, 0, true, 1},
        {"start 2", {0x52, 2}, false, 0, true, 1},
        {"end 1", {0x57, 1}, false, 1, true, 0},
        {"end 3 kept", {0x57, 3}, true, 1, true, 1},
        {"one byte", {0x57}, false, 0, true, 0},
        {"not a command frame", {0x17, 1}, false, 0, false, 0},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream(1000);
        stream->clientSeekActive = row.activeBefore;
        stream->playback.clientSeekEndTime = 700;
        WKMessage* m = mediaMessage(WKMessage::kTypeVideo, 700, row.payload);
        EXPECT_EQ(stream->playback.handleVideoCommandFrame(m, row.keep), row.handled) << row.name;
        EXPECT_EQ(stream->clientSeekActive, row.activeAfter) << row.name;
        // A seek that ends also clears its end time from 700 to 0, so the old time cannot affect
        // the next one.
        if (row.activeBefore == 1 && row.activeAfter == 0) {
            EXPECT_EQ(stream->playback.clientSeekEndTime, 0u) << row.name;
        }
        deleteMessage(m);
    }
}

// Without queued video the seek is not ready. Other codecs are ready as soon as a frame is there,
// while H.264 has to wait until the end marker is queued, whether paused or playing.
TEST_F(BackBufferTest, AClientSeekIsReadyByCodecEndFramePauseAndDecoderCount)
{
    struct Row {
        const char* name;
        std::vector<std::function<WKMessage*()>> video;
        bool paused;
        bool ready;
    } rows[] = {
        {"no queued video", {}, false, false},
        {"not H.264", {[] { return commandFrameAt(0, 2, 2); }, [] { return videoAt(0, 1); }}, false, true},
        {"H.264 without an end frame", {[] { return h264At(0, 1, 1); }}, false, false},
        {"paused with an end frame", {[] { return h264At(0, 1, 1); }, [] { return commandFrameAt(0, 3); }}, true, true},
        {"playing with an end frame", {[] { return h264At(0, 1, 1); }, [] { return commandFrameAt(0, 3); }}, false, true},
    };
    for (const Row& row : rows) {
        NetStream* stream = seekingStream(1000);
        stream->paused = row.paused;
        for (const auto& make : row.video)
            stream->playback.lists[WKMessage::kKindVideo].pushBack(make());
        stream->playback.recountVideo();
        // Readiness is asked twice over the same queue. The conditions of the row count only while
        // a seek is active; with none active the answer is true, even for an empty queue.
        stream->clientSeekActive = 1;
        EXPECT_EQ(stream->clientSeekReady(), row.ready) << row.name;
        stream->clientSeekActive = 0;
        EXPECT_TRUE(stream->clientSeekReady()) << row.name;
    }
}

TEST_F(BackBufferTest, TheSeekEndIndexAndTheVideoAtAnIndex)
{
    NetStream* stream = seekingStream(1000);
    StreamPlaybackQueue& queue = stream->playback;
    // Without an end marker the index is -1, which cannot be mistaken for a position; with one it
    // counts from the head, so the marker third in the list gives 2.
    EXPECT_EQ(queue.seekEndFrameIndex(), -1);
    EXPECT_EQ(stream->videoMessageAt(0), nullptr);
    for (WKMessage* m : {commandFrameAt(0, 2), h264At(0, 1, 1), commandFrameAt(0, 3), h264At(40, 2, 1)})
        queue.lists[WKMessage::kKindVideo].pushBack(m);
    EXPECT_EQ(queue.seekEndFrameIndex(), 2);
    // A negative index is taken as the head, while an index past the last message gives null.
    EXPECT_EQ(describe(stream->videoMessageAt(-3)), "cmd2@0");
    EXPECT_EQ(describe(stream->videoMessageAt(3)), "nal2@40");
    EXPECT_EQ(stream->videoMessageAt(4), nullptr);
    queue.recountVideo();
    // With a buffer time of 0 the stream hands out no queued message, although four are still in
    // the list.
    stream->setBufferTime(0, false);
    EXPECT_EQ(stream->videoMessageAt(0), nullptr);
}

}  // namespace
}  // namespace streamtest
