// The VP6 adapter: frames from the tests' VP6 writer decoded into node
// bitmaps against libavcodec's own vp6f and vp6a decoders, the crop and
// alpha rules, short and hostile messages, and the decode-ahead worker:
// the hand-over, a message freed and replaced at the same address, a queue
// changing under it from a second thread, and destruction mid-decode.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "media/streams/video/VP6VideoDecompressor.h"
#include "media/streams/video/VideoQueueOwner.h"
#include "media/streams/video/kits/Vp6Kit.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/swf/SCharacter.h"
#include "render/software/BitmapKinds.h"
#include "tests/media/streams/video/KitReference.h"
#include "tests/media/streams/video/TestFrames.h"
#include "tests/media/streams/video/VideoTest.h"
#include "tests/support/foundation/ThreadGate.h"
#include "tests/support/media/Vp6Writer.h"
#include "tests/support/timing/ThreadCpuTime.h"

using namespace videotest;
using mediatest::kPatternFills;
using mediatest::Vp6KeyFrame;

namespace {

using Bytes = std::vector<uint8_t>;

// These are the frame types given to vp6Payload. Tests below also pass 0, which is refused, and 5,
// an info frame that the decode-ahead skips.
constexpr uint8_t kKeyType = 1;
constexpr uint8_t kInterType = 2;

// The caller owns the message and deletes it, unless it goes into a FakeQueue, which frees
// whatever it still holds.
WKMessage* videoMessage(const Bytes& payload, uint32_t timestamp = 0)
{
    WKMessage* message = WKMessage::create(uint32_t(payload.size()));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!payload.empty())
        std::memcpy(message->data(), payload.data(), payload.size());
    message->setDataSize(uint32_t(payload.size()));
    message->setType(WKMessage::kTypeVideo);
    message->setTimestamp(timestamp);
    return message;
}

// Sizes are in macroblocks of 16 pixels, rows first: the default 15 by 20 is a picture 320 wide
// and 240 high.
Bytes keyFrame(uint8_t fill, int32_t rows = 15, int32_t columns = 20, size_t payload = 2000)
{
    Vp6KeyFrame frame;
    frame.rowsMb = rows;
    frame.columnsMb = columns;
    frame.fill = fill;
    frame.payloadBytes = payload;
    return mediatest::vp6KeyFrame(frame);
}

// A VP6 (codec 4) or VP6-with-alpha (codec 5) FLV payload.
Bytes vp6Message(const Bytes& picture, uint8_t adjustment = 0, uint8_t frameType = kKeyType)
{
    return mediatest::vp6Payload(frameType, 4, adjustment, picture);
}
Bytes vp6AlphaMessage(const Bytes& picture, const Bytes& alpha, uint8_t adjustment = 0)
{
    return mediatest::vp6Payload(kKeyType, 5, adjustment, mediatest::vp6AlphaFrame(picture, alpha));
}

// The queue of a stream, as the decode-ahead sees it.
class FakeQueue final : public VideoQueueOwner {
public:
    // Only messages still queued are freed here. One that a test has taken off the queue belongs
    // to that test.
    ~FakeQueue()
    {
        for (WKMessage* message : messages)
            delete message;
    }
    // Locking and unlocking are separate calls, so the decoder holds the mutex across its
    // videoMessageAt calls. The counter is raised under the lock and tells a test whether the
    // queue was read at all.
    void lockActiveQueue() override
    {
        lock.lock();
        ++locks;
    }
    WKMessage* videoMessageAt(int32_t index) override
    {
        return index < int32_t(messages.size()) ? messages[size_t(index)] : nullptr;
    }
    void leaveMediaLock() override { lock.unlock(); }

    // The mutex is not recursive: a test that holds it must not call into a decoder that may lock
    // the queue.
    std::mutex lock;
    std::deque<WKMessage*> messages;
    int32_t locks = 0;
};

// Holds the worker inside its decode-ahead until released.
struct WorkerHold {
    // The count goes up before the gate opens, so a test that has waited on inside already sees
    // this entry in entered.
    static void hook(VP6VideoDecompressor*)
    {
        ++current->entered;
        current->inside.open();
        current->release.waitOpen();
    }
    testsupport::ThreadGate inside;
    testsupport::ThreadGate release;
    std::atomic<int32_t> entered {0};
    // The hook is a plain function pointer that receives only the decoder, so the hold is found
    // through this static. It has to be set before the hook is installed.
    static WorkerHold* current;
};
WorkerHold* WorkerHold::current = nullptr;

// Counts the decode-aheads without holding them.
std::atomic<int32_t> aheadCount {0};
void countAhead(VP6VideoDecompressor*)
{
    // The hook runs on the worker while the test reads the count from its own thread, hence the
    // atomic.
    ++aheadCount;
}

class Vp6Video : public VideoTest {
protected:
    void TearDown() override
    {
        // The decoders go before the hook is cleared and before the display is taken down, because
        // a live worker may still call the one and a decoder may still use the other.
        for (VideoDecompressor* d : held)
            d->release();
        held.clear();
        VP6VideoDecompressor::workerHook = nullptr;
        VideoTest::TearDown();
    }
    // The fixture takes its own reference, dropped in TearDown, so a decoder outlives any change
    // to its node. A null node gives a decoder attached to nothing.
    VP6VideoDecompressor* decoder(SObject* node)
    {
        auto* made = new VP6VideoDecompressor(node, &services, nullptr);
        made->addRef();
        held.push_back(made);
        if (node)
            node->setVideoDecompressor(made);
        return made;
    }
    // The node's pixel bitmap against libavcodec's picture (and alpha plane).
    void expectBitmap(SObject* node, const ReferencePicture& want, const std::vector<uint8_t>* alpha, int32_t width,
                      int32_t height)
    {
        SBitmapCore* bitmap = bitmapOf(node);
        // The kind and size are settled before pixels are read as 32-bit words. A failed ASSERT
        // leaves only this helper, so the calling test goes on to its next step.
        ASSERT_EQ(bitmap->kind, kArgb32);
        ASSERT_EQ(bitmap->m_width, width);
        ASSERT_EQ(bitmap->m_height, height);
        ASSERT_NE(bitmap->pixels, nullptr);
        for (int32_t row = 0; row < height; ++row) {
            const auto* line = reinterpret_cast<const uint32_t*>(bitmap->pixels + ptrdiff_t(row) * bitmap->rowBytes);
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(line[x], expected(want, alpha, x, row)) << x << "," << row;
        }
    }
    // The colour is converted from the reference picture, then each channel is limited to the
    // alpha, as premultiplied pixels require. With alpha 0x40, a converted 0xFF80FF20 becomes
    // 0x40404020: red and green are cut to 0x40 and blue stays.
    uint32_t expected(const ReferencePicture& want, const std::vector<uint8_t>* alpha, int32_t x, int32_t row) const
    {
        const uint32_t argb = colour.argb(want.lumaAt(x, row), want.uAt(x, row), want.vAt(x, row));
        if (!alpha)
            return argb;
        // The alpha plane has no row padding, so the picture width is its stride.
        const uint32_t a = (*alpha)[size_t(row) * want.width + x];
        if (a == 0)
            return 0;
        const uint32_t r = std::min((argb >> 16) & 0xFF, a);
        const uint32_t g = std::min((argb >> 8) & 0xFF, a);
        const uint32_t b = std::min(argb & 0xFF, a);
        return a << 24 | r << 16 | g << 8 | b;
    }
    // Each call starts a fresh decoder, so only key frames can be given here. Without extra data
    // the picture comes back uncropped.
    static ReferencePicture reference(const Bytes& picture, const Bytes& extradata = {})
    {
        ReferenceDecoder decoder(AV_CODEC_ID_VP6F, extradata);
        ReferencePicture out;
        EXPECT_TRUE(decoder.decode(picture.data(), picture.size(), &out)) << "libavcodec refused the writer's frame";
        return out;
    }
    // The message is freed as soon as the call returns, shown or refused, so a decoder that still
    // needed its bytes afterwards would read freed memory.
    bool decode(VP6VideoDecompressor* d, SObject* node, const Bytes& payload, uint32_t timestamp = 0)
    {
        WKMessage* message = videoMessage(payload, timestamp);
        const bool shown = d->decompressMessage(node, message, false, false);
        delete message;
        return shown;
    }

    // Each entry stands for one reference. A test that releases a decoder itself has to empty this
    // list first, or TearDown would release it again.
    std::vector<VideoDecompressor*> held;
    const ReferenceColour colour {0, false};
};

TEST_F(Vp6Video, WritersFramesDecodeEqualToLibavcodec)
{
    struct Row {
        const char* name;
        uint8_t fill;
        uint8_t adjustment;
        int32_t width, height;
    };
    // The high four bits of the adjustment are taken off the width and the low four off the
    // height: 0x48 turns 320 by 240 into 316 by 232, and 0xF1 into 305 by 239.
    const Row rows[] = {
        {"flat", 0x00, 0x00, 320, 240},        {"pattern 1", kPatternFills[0], 0x00, 320, 240},
        {"pattern 2", kPatternFills[1], 0x00, 320, 240},
        {"crop 0x48", kPatternFills[0], 0x48, 316, 232}, {"crop 0xF1", kPatternFills[1], 0xF1, 305, 239},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes picture = keyFrame(row.fill);
        // libavcodec crops by the adjustment byte given as its extra data.
        const ReferencePicture want = reference(picture, {row.adjustment});
        // The reference is checked against the table first, so a wrong expectation is not mistaken
        // for a decoder error.
        ASSERT_EQ(want.width, row.width);
        ASSERT_EQ(want.height, row.height);
        // A new node and decoder per row keep the size and crop of one case out of the next.
        SObject* node = videoNode();
        VP6VideoDecompressor* d = decoder(node);
        ASSERT_TRUE(decode(d, node, vp6Message(picture, row.adjustment)));
        EXPECT_EQ(d->width, row.width);
        EXPECT_EQ(d->height, row.height);
        expectBitmap(node, want, nullptr, row.width, row.height);
        if (row.fill == 0) {
            EXPECT_EQ(want.lumaAt(17, 9), 128) << "the zero payload codes flat grey";
        }
    }
}

TEST_F(Vp6Video, AlphaFramesDecodeEqualToLibavcodecAndAlphaZeroIsTransparent)
{
    // The alpha plane is itself a coded picture whose luma serves as alpha. The zero fill codes
    // flat mid-grey, so it has no transparent pixel, while both patterns contain some.
    for (const uint8_t alphaFill : {uint8_t(0), kPatternFills[0], kPatternFills[1]}) {
        SCOPED_TRACE(testing::Message() << "alpha fill " << int(alphaFill));
        const Bytes picture = keyFrame(kPatternFills[0]);
        const Bytes alpha = keyFrame(alphaFill);
        const Bytes payload = vp6AlphaMessage(picture, alpha);
        ReferenceDecoder vp6a(AV_CODEC_ID_VP6A);
        ReferencePicture want;
        std::vector<uint8_t> wantAlpha;
        // The first two bytes, frame type with codec and the crop, belong to the message. The
        // reference decoder starts at the 24-bit alpha offset that follows them.
        ASSERT_TRUE(vp6a.decode(payload.data() + 2, payload.size() - 2, &want, &wantAlpha));
        // expected() indexes the plane by row and width, so its size must be exact before any
        // pixel is compared.
        ASSERT_EQ(wantAlpha.size(), size_t(want.width) * want.height);
        SObject* node = videoNode();
        VP6VideoDecompressor* d = decoder(node);
        ASSERT_TRUE(decode(d, node, payload));
        EXPECT_NE(d->alphaDecoder, nullptr);
        EXPECT_TRUE(bitmapOf(node)->hasAlpha);
        expectBitmap(node, want, &wantAlpha, want.width, want.height);
        const bool anyTransparent = std::count(wantAlpha.begin(), wantAlpha.end(), 0) > 0;
        // Without this check, a pattern that lost its zero alphas would skip the transparency test
        // below unnoticed.
        EXPECT_EQ(anyTransparent, alphaFill != 0);
        if (anyTransparent) {
            // The flat index splits into a position by the width: in a 320-wide picture, index 650
            // is column 10 of row 2.
            const size_t at = size_t(std::find(wantAlpha.begin(), wantAlpha.end(), 0) - wantAlpha.begin());
            EXPECT_EQ(pixelAt(node, int32_t(at % want.width), int32_t(at / want.width)), 0u) << "alpha 0: transparent";
        }
    }
}

TEST_F(Vp6Video, AdapterEdgeRows)
{
    const Bytes key = keyFrame(kPatternFills[0]);
    // Short messages are refused before their crop byte or data is read.
    for (const size_t size : {0u, 1u, 2u}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        SObject* node = videoNode();
        VP6VideoDecompressor* d = decoder(node);
        // Cutting a valid message short leaves its length as the only thing wrong with it. Two
        // bytes still hold the type and the crop, but no picture.
        const Bytes full = vp6Message(key);
        const Bytes payload(full.begin(), full.begin() + long(size));
        EXPECT_FALSE(decode(d, node, payload));
        EXPECT_EQ(d->presentedFrames, 0);
    }
    struct Row {
        const char* name;
        Bytes payload;
        int8_t type;
        bool shown;
    };
    // Byte 2 is the top byte of the offset, so it becomes at least 0x7F0000, over eight million,
    // while the message holds only a few thousand bytes.
    Bytes pastTheData = vp6AlphaMessage(key, keyFrame(0));
    pastTheData[2] = 0x7F;  // the 24-bit alpha offset points past the data
    Bytes noAlphaByte = mediatest::vp6Payload(kKeyType, 5, 0, {0x00, 0x00, 0x00});
    // These two edits are made to the bare picture before it is wrapped, so the indexes count from
    // the picture header: byte 2 is the number of macroblock rows, and the low bit of byte 1 marks
    // interlacing.
    Bytes noRows = key;
    noRows[2] = 0;
    Bytes interlaced = key;
    interlaced[1] |= 1;
    // The last row sends the unchanged key frame through the same steps, which ties the refusals
    // above it to what was altered in each.
    const Row rows[] = {
        {"frame type 0", mediatest::vp6Payload(0, 4, 0, key), WKMessage::kTypeVideo, false},
        {"an audio message", vp6Message(key), WKMessage::kTypeAudio, false},
        {"alpha offset past the data", pastTheData, WKMessage::kTypeVideo, false},
        {"alpha frame of its offset alone", noAlphaByte, WKMessage::kTypeVideo, false},
        {"no macroblock rows", vp6Message(noRows), WKMessage::kTypeVideo, false},
        {"interlaced", vp6Message(interlaced), WKMessage::kTypeVideo, false},
        {"a key frame", vp6Message(key), WKMessage::kTypeVideo, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SObject* node = videoNode();
        VP6VideoDecompressor* d = decoder(node);
        WKMessage* message = videoMessage(row.payload);
        // videoMessage always marks its result as video, so the type is replaced afterwards for
        // the audio row.
        message->setType(row.type);
        EXPECT_EQ(d->decompressMessage(node, message, false, false), row.shown);
        delete message;
    }

    // Inter frames keep the size of the last key frame: the crop byte of an
    // inter message changes nothing.
    SObject* node = videoNode();
    VP6VideoDecompressor* d = decoder(node);
    ASSERT_TRUE(decode(d, node, vp6Message(key, 0x00)));
    decode(d, node, vp6Message(mediatest::vp6InterFrame(), 0x48, kInterType));
    // The crop byte of the inter message is stored, 4 from 0x48, but not applied: the width stays
    // 320 until a key frame arrives.
    EXPECT_EQ(d->cropX, 4);
    EXPECT_EQ(d->width, 320);
    EXPECT_EQ(d->height, 240);
    EXPECT_EQ(bitmapOf(node)->m_width, 320);
    // The next key frame takes the crop.
    ASSERT_TRUE(decode(d, node, vp6Message(key, 0x48)));
    EXPECT_EQ(bitmapOf(node)->m_width, 316);
    EXPECT_EQ(bitmapOf(node)->m_height, 232);
    // isKeyFrame takes the bare picture without the two message bytes, and the single byte passed
    // next is enough to tell an inter frame.
    EXPECT_TRUE(d->isKeyFrame(node, key.data(), int32_t(key.size())));
    EXPECT_FALSE(d->isKeyFrame(node, mediatest::vp6InterFrame().data(), 1));

    // Embedded frames take the character's size and no crop.
    SObject* embedded = videoNode();
    SCharacter character(nullptr, 1, SCharacter::kVideo, 0);
    character.u.video.codec = 4;
    // Bounds are in twentieths of a pixel, so this character is 300 by 200, smaller than the 320
    // by 240 coded picture.
    character.m_bounds = SRECT {0, 300 * 20, 0, 200 * 20};
    embedded->character = &character;
    VP6VideoDecompressor* e = decoder(embedded);
    // decompressBuffer receives the picture alone. No crop byte comes with it, which is why cropX
    // stays at -1.
    ASSERT_TRUE(e->decompressBuffer(embedded, key.data(), int32_t(key.size())));
    EXPECT_EQ(e->cropX, -1);
    EXPECT_EQ(bitmapOf(embedded)->m_width, 300);
    EXPECT_EQ(bitmapOf(embedded)->m_height, 200);
    // The character lives on this function's stack while the node lasts until the display is torn
    // down, so the link is cut first.
    embedded->character = nullptr;
}

TEST_F(Vp6Video, APainterNeverGetsTheRowItCachedFromTheFrameBefore)
{
    SObject* node = videoNode();
    VP6VideoDecompressor* d = decoder(node);
    ASSERT_TRUE(decode(d, node, vp6Message(keyFrame(kPatternFills[0]))));
    const uint32_t* cached = d->fetchCachedRow(1, 0, 100 << 16, 320);
    // The row is copied because the pointer refers to the slot's own buffer, which the second
    // fetch may overwrite.
    const std::vector<uint32_t> before(cached, cached + 320);
    ASSERT_TRUE(decode(d, node, vp6Message(keyFrame(kPatternFills[1]))));
    std::vector<uint32_t> want(320);
    YUVImage::getRowARGB(d->getDecodedImage(), 0, 100 << 16, 320, want.data());
    // If both pictures had the same row 100, a stale cached row would go unnoticed.
    ASSERT_NE(want, before) << "the two frames differ in the row";
    // Slot, column, row and width repeat the first fetch, so nothing but the new frame can tell
    // the cache that its row is out of date.
    const uint32_t* row = d->fetchCachedRow(1, 0, 100 << 16, 320);
    EXPECT_EQ(std::vector<uint32_t>(row, row + 320), want);
}

TEST_F(Vp6Video, OneProcessorDecodesEveryFrameOnTheCallingThread)
{
    // The variable has to be in place before the first decode, where the decoder settles its
    // thread mode. It is process-wide, so it is removed again afterwards.
    setenv("ZINTH_VIDEO_THREADS", "0", 1);
    EXPECT_EQ(VP6VideoDecompressor::processorCount(), 1);
    FakeQueue queue;
    // A message fit for decoding ahead is waiting, so the absence of a pending copy comes from the
    // thread mode and not from an empty queue.
    queue.messages.push_back(videoMessage(vp6Message(keyFrame(kPatternFills[1])), 40));
    SObject* node = videoNode();
    VP6VideoDecompressor* d = decoder(node);
    d->setQueueOwner(&queue);
    ASSERT_TRUE(decode(d, node, vp6Message(keyFrame(kPatternFills[0])), 0));
    unsetenv("ZINTH_VIDEO_THREADS");
    EXPECT_EQ(d->threadMode, VP6VideoDecompressor::kNoWorker);
    EXPECT_FALSE(d->worker.isRunning());
    EXPECT_EQ(d->startEvent, nullptr);
    EXPECT_EQ(d->pendingCopy, nullptr);
    EXPECT_EQ(queue.locks, 0) << "the queue is never read without a worker";
}

class Vp6DecodeAhead : public Vp6Video {
protected:
    void SetUp() override
    {
        Vp6Video::SetUp();
        // Skipping in SetUp keeps the test body from running, so the null node and decoder are
        // never used. TearDown still runs and finds no decoders.
        if (VP6VideoDecompressor::processorCount() < 2)
            GTEST_SKIP() << "one processor online: no decode-ahead worker";
        node = videoNode();
        d = decoder(node);
        // The decoder looks in the queue when it decodes a message, so the owner is set before any
        // test plays one.
        d->setQueueOwner(&queue);
    }
    // A hold the worker may still be leaving when its step ends: kept until
    // the decoders (and their workers) are gone.
    WorkerHold& newHold()
    {
        // Each hold is allocated on its own, so a worker still inside an earlier one keeps a valid
        // address when the vector grows.
        holds.push_back(std::make_unique<WorkerHold>());
        WorkerHold::current = holds.back().get();
        return *holds.back();
    }
    SObject* node = nullptr;
    VP6VideoDecompressor* d = nullptr;
    // The queue and the holds outlive every worker: TearDown releases the decoders, and members
    // are destroyed only after that.
    FakeQueue queue;
    std::vector<std::unique_ptr<WorkerHold>> holds;
};

TEST_F(Vp6DecodeAhead, TheNextMessageIsDecodedAheadAndHandedOver)
{
    // The counter is shared by the whole process and has to start from zero here.
    aheadCount = 0;
    VP6VideoDecompressor::workerHook = &countAhead;
    const Bytes first = keyFrame(kPatternFills[0]);
    const Bytes second = keyFrame(kPatternFills[1]);
    // An info frame at the head is passed over.
    queue.messages.push_back(videoMessage(mediatest::vp6Payload(5, 4, 0, {0x00, 0x00}), 30));
    queue.messages.push_back(videoMessage(vp6Message(second), 40));
    ASSERT_TRUE(decode(d, node, vp6Message(first), 0));
    EXPECT_EQ(d->threadMode, VP6VideoDecompressor::kWorker);
    EXPECT_TRUE(d->worker.isRunning());
    // The source address identifies the message when it is played later, while the worker decodes
    // from a separate copy of its bytes. That copy leaves out the type and crop bytes, hence the
    // size less 2.
    EXPECT_EQ(d->pendingSource, queue.messages[1]);
    ASSERT_NE(d->pendingCopy, nullptr);
    EXPECT_EQ(d->pendingSize, queue.messages[1]->dataSize() - 2);
    // The picture shown is still the first one while the second decodes ahead.
    expectBitmap(node, reference(first), nullptr, 320, 240);
    // The stream takes the message off its queue and plays it.
    WKMessage* next = queue.messages[1];
    // The info message is freed and the queue emptied, which makes the test the owner of next. Its
    // address is unchanged, so it can still be matched with the pending source.
    delete queue.messages[0];
    queue.messages.clear();
    ASSERT_TRUE(d->decompressMessage(node, next, false, false));
    delete next;
    // One run means the worker decoded the second picture alone: the first was played directly,
    // and nothing was queued once the second had been taken.
    EXPECT_EQ(aheadCount.load(), 1);
    EXPECT_EQ(d->pendingCopy, nullptr) << "the decode-ahead was consumed";
    expectBitmap(node, reference(second), nullptr, 320, 240);
    // Decoding ahead does not count as presenting. The number rises only for the two messages that
    // were played.
    EXPECT_EQ(d->presentedFrames, 2);
}

TEST_F(Vp6DecodeAhead, AMessageReplacedAtTheSameAddressIsNeverShownFromTheDecodeAhead)
{
    const Bytes first = keyFrame(0x00);
    const Bytes ahead = keyFrame(kPatternFills[0]);
    const Bytes replacement = keyFrame(kPatternFills[1]);
    // Equal sizes let the replacement overwrite the message in place, and leave the content as the
    // only difference in the round that also keeps time stamp 40.
    ASSERT_EQ(ahead.size(), replacement.size());
    // A later message, and one of the same time stamp and size.
    for (const uint32_t replacementTime : {80u, 40u}) {
        SCOPED_TRACE(testing::Message() << "replacement at " << replacementTime << " ms");
        WorkerHold& hold = newHold();
        VP6VideoDecompressor::workerHook = &WorkerHold::hook;
        WKMessage* slot = videoMessage(vp6Message(ahead), 40);
        queue.messages.push_back(slot);
        ASSERT_TRUE(decode(d, node, vp6Message(first), 0));
        ASSERT_EQ(d->pendingSource, slot);
        // The worker is now known to be in its decode-ahead of the old content, so the rewrite
        // falls between choosing the message and playing it.
        ASSERT_TRUE(hold.inside.waitOpen());
        // The queue frees the message and a new one takes its address: the
        // same record, rewritten under the media lock.
        {
            // This is the mutex the decoder takes through lockActiveQueue, so the rewrite cannot
            // overlap a read made under the media lock.
            std::lock_guard<std::mutex> media(queue.lock);
            const Bytes payload = vp6Message(replacement);
            std::memcpy(slot->data(), payload.data(), payload.size());
            slot->setTimestamp(replacementTime);
        }
        // The worker may now finish the old picture. Playing the rewritten message must drop that
        // result and decode the new bytes.
        hold.release.open();
        queue.messages.clear();
        ASSERT_TRUE(d->decompressMessage(node, slot, false, false));
        expectBitmap(node, reference(replacement), nullptr, 320, 240);
        delete slot;
        VP6VideoDecompressor::workerHook = nullptr;
    }
}

TEST_F(Vp6DecodeAhead, ShortMessagesAreNeverChosenForTheDecodeAhead)
{
    for (const size_t size : {0u, 1u, 2u}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        const Bytes full = vp6Message(keyFrame(kPatternFills[1]));
        // The short message is the only one queued, so a pending copy after the next decode could
        // have come from nowhere else.
        queue.messages.push_back(videoMessage(Bytes(full.begin(), full.begin() + long(size)), 40));
        ASSERT_TRUE(decode(d, node, vp6Message(keyFrame(kPatternFills[0])), 0));
        EXPECT_EQ(d->pendingCopy, nullptr);
        EXPECT_FALSE(d->decompressMessage(node, queue.messages.front(), false, false));
        delete queue.messages.front();
        queue.messages.pop_front();
    }
}

TEST_F(Vp6DecodeAhead, TenThousandFramesWhileASecondThreadChangesTheQueue)
{
    // Small frames, three pictures in turn; each message's picture is known.
    const int32_t frames = 10000;
    // Neighbouring messages always carry different pictures, so showing the frame before or after
    // the right one gives wrong pixels.
    const uint8_t fills[] = {0x00, kPatternFills[0], kPatternFills[1]};
    std::vector<Bytes> payloads;
    std::vector<ReferencePicture> pictures;
    for (const uint8_t fill : fills) {
        // 3 by 4 macroblocks make a picture 64 wide and 48 high, which the pixel loop below relies
        // on.
        const Bytes picture = keyFrame(fill, 3, 4, 240);
        payloads.push_back(vp6Message(picture));
        pictures.push_back(reference(picture));
        ASSERT_EQ(pictures.back().width, 64);
    }
    // The stream takes each message off the queue to play it. Once per
    // frame, while the worker decodes the next message ahead, a second
    // thread frees the played message and appends a new one; every fifth
    // step it also replaces the decoded-ahead message by a copy at another
    // address (which must then be decoded again, not taken from the worker).
    std::mutex stepLock;
    // One condition serves both directions: the producer waits for asked to pass done, and the
    // main thread for done to catch up. Both counters change only under stepLock.
    std::condition_variable stepChanged;
    int32_t asked = 0;
    int32_t done = 0;
    bool quit = false;
    // The played message passes to the producer through this pointer, and the producer then frees
    // it.
    WKMessage* played = nullptr;
    auto make = [&](int32_t i) { return videoMessage(payloads[size_t(i) % payloads.size()], uint32_t(i) * 40); };
    // Two messages are queued at the start and step n appends message n + 2, so while frame i is
    // being played, message i + 1 is always there to decode ahead.
    queue.messages.push_back(make(0));
    queue.messages.push_back(make(1));
    std::thread producer([&] {
        for (;;) {
            std::unique_lock<std::mutex> hold(stepLock);
            stepChanged.wait(hold, [&] { return asked > done || quit; });
            if (quit)
                return;
            const int32_t step = done;
            WKMessage* retired = played;
            played = nullptr;
            // stepLock is let go before the media lock is taken. No thread holds both at once, so
            // their order can never cause a deadlock.
            hold.unlock();
            {
                std::lock_guard<std::mutex> media(queue.lock);
                delete retired;
                if (step % 5 == 0 && !queue.messages.empty()) {
                    // The copy is made while the old message still exists, so it cannot land at
                    // the same address. This happens on steps 0, 5, 10 and so on, 2,000 times in
                    // the run.
                    WKMessage* moved = queue.messages.front()->copyTo(nullptr);
                    delete queue.messages.front();
                    queue.messages.front() = moved;
                }
                queue.messages.push_back(make(step + 2));
            }
            hold.lock();
            ++done;
            stepChanged.notify_all();
        }
    });
    int32_t wrong = 0;
    for (int32_t i = 0; i < frames; ++i) {
        WKMessage* head;
        {
            // The lock is dropped before the message is played, because the decoder locks the same
            // mutex to choose the next one.
            std::lock_guard<std::mutex> media(queue.lock);
            head = queue.messages.front();
            queue.messages.pop_front();
        }
        ASSERT_TRUE(d->decompressMessage(node, head, false, false)) << "frame " << i;
        const ReferencePicture& want = pictures[size_t(i) % pictures.size()];
        // One row stands for the frame: every third pixel of row 7, 22 in all, is compared with
        // the picture that belongs to message i.
        const auto* line = reinterpret_cast<const uint32_t*>(bitmapOf(node)->pixels + 7 * bitmapOf(node)->rowBytes);
        for (int32_t x = 0; x < 64; x += 3)
            wrong += line[x] != expected(want, nullptr, x, 7);
        std::unique_lock<std::mutex> hold(stepLock);
        played = head;
        ++asked;
        stepChanged.notify_all();
        // The main thread waits here while the producer changes the queue, so the change can
        // overlap only the worker's decoding, never a decompressMessage call.
        stepChanged.wait(hold, [&] { return done == asked; });
    }
    {
        std::lock_guard<std::mutex> hold(stepLock);
        // Setting the flag under the lock keeps the producer from testing its condition just
        // before the change and then sleeping through the notification.
        quit = true;
    }
    stepChanged.notify_all();
    producer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(d->presentedFrames, frames);
    EXPECT_EQ(d->threadMode, VP6VideoDecompressor::kWorker);
}

TEST_F(Vp6DecodeAhead, DestructionMidDecodeReturnsWithinTheStopWait)
{
    // The fixture's hold: the worker may pass the hook again after this
    // step, until the decoders are gone.
    WorkerHold& hold = newHold();
    VP6VideoDecompressor::workerHook = &WorkerHold::hook;
    queue.messages.push_back(videoMessage(vp6Message(keyFrame(kPatternFills[1])), 40));
    ASSERT_TRUE(decode(d, node, vp6Message(keyFrame(kPatternFills[0])), 0));
    ASSERT_TRUE(hold.inside.waitOpen()) << "the worker is inside its decode-ahead";
    // The node lets go of the decoder and the list is emptied without releasing, so the fixture's
    // reference is the one dropped below, and TearDown does not drop it twice.
    node->setVideoDecompressor(nullptr);
    held.clear();
    const auto start = std::chrono::steady_clock::now();
    // The gate opens just before the release, so the worker still has its decode to finish when
    // destruction begins. The clock covers both.
    hold.release.open();
    d->release();
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), VP6VideoDecompressor::kStopWaitMs);
    EXPECT_EQ(hold.entered.load(), 1);
}

TEST_F(Vp6Video, MutatedTruncatedAndOversizedFramesAreRefusedOrDecodedInTime)
{
    int32_t iterations = 300;
    // The count never falls below 1: text that is not a number reads as 0 and gives a single
    // iteration.
    if (const char* asked = std::getenv("ZINTH_VIDEO_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(asked));
    // The fixed seed repeats the same sequence on every run, so a failing iteration can be reached
    // again.
    std::mt19937 random(20261220);
    const std::vector<Bytes> seeds = {
        vp6Message(keyFrame(kPatternFills[0], 15, 20, 600)),
        vp6Message(keyFrame(0, 6, 8, 300), 0x48),
        vp6AlphaMessage(keyFrame(kPatternFills[1], 6, 8, 300), keyFrame(kPatternFills[0], 6, 8, 300)),
        vp6Message(mediatest::vp6InterFrame(10, 0, 300), 0, kInterType),
    };
    SObject* node = videoNode();
    // One decoder takes all the messages, so whatever state a damaged frame leaves behind is
    // carried into the next decode.
    VP6VideoDecompressor* d = decoder(node);
    const double bound = 1.0 * testsupport::kSanitizerSlowdown;
    double slowest = 0;
    for (int32_t i = 0; i < iterations; ++i) {
        Bytes payload = seeds[size_t(random()) % seeds.size()];
        switch (i % 4) {
        case 0:
        case 1:
            // One to eight bytes are altered. The XOR value runs from 1 to 255 and never 0, so
            // each flip really changes the byte it hits.
            for (int32_t flips = 1 + int32_t(random() % 8); flips > 0; --flips)
                payload[random() % payload.size()] ^= uint8_t(1 + random() % 255);
            break;
        // The new length runs from 0 to one less than the old, so the message is always shortened
        // and may end up empty.
        case 2: payload.resize(random() % payload.size()); break;
        default:
            // The largest coded sizes, and alpha offsets anywhere.
            payload = vp6Message(keyFrame(uint8_t(random()), 1 + int32_t(random() % 255), 1 + int32_t(random() % 255), 64));
            if (random() % 2)
                payload = mediatest::vp6Payload(kKeyType, 5, 0,
                                                {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0x14, 0x06});
        }
        // Time is measured as this thread's processor time, so other load on the machine does not
        // count against the bound.
        const double start = testsupport::threadCpuSeconds();
        // The result is ignored because both refusal and a picture are acceptable here. What
        // counts is that the call returns, and how long it takes.
        decode(d, node, payload);
        slowest = std::max(slowest, testsupport::threadCpuSeconds() - start);
    }
    EXPECT_LT(slowest, bound);
    // A megabyte frame: a key frame header and a megabyte of payload.
    const Bytes big = vp6Message(keyFrame(kPatternFills[1], 15, 20, size_t(1) << 20));
    const double start = testsupport::threadCpuSeconds();
    decode(d, node, big);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, bound);
}

}  // namespace
