// 10,000 seeks inside a 60 s back buffer: a playing stream that seeks in its
// buffer holds 62 s of a 25 fps Sorenson clip (6 KB frames, a key frame
// every 2 s) with 418-byte audio tags every 26 ms, of which 60 s were played
// into its back buffer; each seek (random targets over the 62 s, the same
// sequence every run) rearranges the queue as a script seek does
// (NetStream::seekInBuffer). Beside it, libavformat's av_seek_frame to the
// same targets over the same clip as an FLV in memory (avio_alloc_context),
// each seek followed by the read of the packet it lands on.
#include "media/streams/NetStream.h"
#include "net/rtmp/NetConnection.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/FakeRtmpPlayer.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSeeks = 10000;
constexpr uint32_t kClipMs = 62000;
// Messages stamped before this time go to the back buffer, and the last 2 s of the clip stay
// queued ahead. Seek targets therefore fall on both sides of the play position.
constexpr uint32_t kPlayedMs = 60000;
constexpr uint32_t kFrameMs = 40;
constexpr uint32_t kAudioMs = 26;

std::vector<uint32_t> seekTargets()
{
    // The fixed seed gives both benchmarks the same targets, since the standard defines the output
    // of mt19937. The modulo keeps them within 0 to 61999 ms.
    std::mt19937 random(60);
    std::vector<uint32_t> targets(kSeeks);
    for (uint32_t& target : targets)
        target = static_cast<uint32_t>(random() % kClipMs);
    return targets;
}

// One tag of the clip: type, time, size, first payload byte.
struct ClipTag {
    uint8_t type;
    uint32_t time;
    uint32_t size;
    uint8_t first;
};

// Audio due at or before a video frame is written ahead of it, so times never go backwards. The
// order starts audio 0, video 0, audio 26, video 40, audio 52, audio 78, video 80. Types 8 and 9
// are FLV's audio and video tags.
std::vector<ClipTag> clipTags()
{
    std::vector<ClipTag> tags;
    uint32_t audio = 0;
    for (uint32_t time = 0; time < kClipMs; time += kFrameMs) {
        for (; audio <= time; audio += kAudioMs)
            tags.push_back({8, audio, 418, 0x2F});
        // Sizes vary from 6000 to 6480 bytes with the time. The high half of the first byte is 1
        // for a key frame and 2 for an inter frame, and the low half, 2, is Sorenson H.263. Time
        // 2000 gives 0x12 and time 2040 gives 0x22.
        tags.push_back({9, time, 6000 + time % 500, static_cast<uint8_t>(time % 2000 == 0 ? 0x12 : 0x22)});
    }
    return tags;
}

class SeekPlayer final : public StreamPlayerServices {
public:
    explicit SeekPlayer(Krgc::GC* gc) : sound(gc) {}
    SoundPlayerServices* streamSoundServices() override { return &sound; }
    VideoPlayerServices* streamVideoServices() override { return nullptr; }
    AudioConsumerStreamList* streamMicrophoneFor(ScriptAtom) override { return nullptr; }
    void streamRequestQuit() override {}
    soundtest::FakeSoundPlayer sound;
};

void BM_OursInBufferSeek(benchmark::State& state)
{
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    Krgc::GCHeap::initInstance(config);
    auto* gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
    auto* classic = new TestClassicPlayer(gc);
    auto* rtmp = new FakeRtmpPlayer(*classic, gc);
    auto* players = new SeekPlayer(gc);
    auto* connection = new NetConnection(rtmp);
    connection->serverCapabilities = 0x40;
    const std::vector<uint32_t> targets = seekTargets();
    const std::vector<ClipTag> tags = clipTags();
    uint64_t done = 0;
    for (auto _ : state) {
        // Seeks rearrange the queue, so each iteration fills a new stream to begin from the same
        // state. The filling is kept out of the measured time.
        state.PauseTiming();
        auto* stream = new NetStream(players, connection, nullptr);
        stream->mode = NetStream::kModePlaying;
        stream->setBufferTime(1000, false);
        stream->setInBufferSeek(true);
        // 60000 + 2000 = 62000 ms, the length of the whole clip, which is more than the 60 s put
        // into the back buffer below.
        stream->backBufferTimeMs = kPlayedMs + 2000;
        StreamPlaybackQueue& queue = stream->playback;
        for (const ClipTag& tag : tags) {
            WKMessage* message = WKMessage::create(tag.size);
            message->setType(static_cast<int8_t>(tag.type));
            message->setDataSize(tag.size);
            message->setTimestamp(tag.time);
            // Fills the payload with the low byte of the time. The first byte is written
            // afterwards because this fill would overwrite it.
            std::memset(message->data(), static_cast<int>(tag.time), tag.size);
            message->data()[0] = tag.first;
            queue.append(message, false);
        }
        for (int kind : {WKMessage::kKindAudio, WKMessage::kKindVideo}) {
            // Stops at the first message stamped 60000 or later, or when the list is empty. Audio
            // moves up to 59982 and leaves 60008 at the head; video moves up to 59960 and leaves
            // the key frame at 60000.
            while (queue.lists[kind].head && queue.lists[kind].head->timestamp() < kPlayedMs) {
                WKMessage* played = queue.takeMessage(kind);
                queue.addToBackBuffer(played, false);
                // Deleted only after addToBackBuffer has read it, since takeMessage removed it
                // from the queue's list.
                deleteMessage(played);
            }
        }
        state.ResumeTiming();
        uint32_t current = kPlayedMs;
        for (uint32_t target : targets) {
            // The fourth argument tells whether the target lies at or after the previous position.
            // From 60000, a target of 30000 passes false, and a following 45000 passes true. The
            // results are summed in done, which becomes the inBuffer counter.
            done += stream->seekInBuffer(target, nullptr, 0, target >= current, false);
            // Cleared by hand so that the next seek does not start with the state left by this
            // one.
            stream->clientSeekActive = 0;
            current = target;
        }
        state.PauseTiming();
        // This stream was never added to the connection, so it is deleted directly, and before the
        // players and connection it was built with.
        delete stream;
        state.ResumeTiming();
    }
    // If no seek succeeded, the loop timed only refusals, so the result is reported as an error.
    if (done == 0)
        state.SkipWithError("no seek was done in the buffer");
    benchmark::DoNotOptimize(done);
    state.counters["inBuffer"] = static_cast<double>(done) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSeeks);
    delete connection;
    delete players;
    delete rtmp;
    delete classic;
    delete gc;
    Krgc::GCHeap::destroyInstance();
}
BENCHMARK(BM_OursInBufferSeek)->Unit(benchmark::kMillisecond);

// Writes the lowest count bytes of value, highest first, and drops any bits above them. The value
// 6000 with count 3 becomes 00 17 70.
void pushBigEndian(std::vector<uint8_t>& out, uint32_t value, int count)
{
    for (int k = count - 1; k >= 0; --k)
        out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

std::vector<uint8_t> clipFile()
{
    // The 9-byte FLV header, whose flag byte 5 announces audio and video, followed by the four
    // zero bytes of the size before the first tag.
    std::vector<uint8_t> out = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    for (const ClipTag& tag : clipTags()) {
        out.push_back(tag.type);
        pushBigEndian(out, tag.size, 3);
        // FLV stores the low 24 bits of the time first and the top 8 bits in a byte of their own
        // after them.
        pushBigEndian(out, tag.time & 0xFFFFFF, 3);
        out.push_back(static_cast<uint8_t>(tag.time >> 24));
        pushBigEndian(out, 0, 3);
        const size_t at = out.size();
        out.resize(at + tag.size, static_cast<uint8_t>(tag.time));
        out[at] = tag.first;
        // The trailing size counts the 11-byte tag header as well as the payload: 418 + 11 = 429
        // for an audio tag.
        pushBigEndian(out, tag.size + 11, 4);
    }
    return out;
}

// Borrows the bytes, so the vector must outlive it. The position is shared by readMemory and
// seekMemory, which receive this struct as their opaque pointer.
struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    int64_t at;
};

// Returns fewer bytes than asked near the end: with 100 left and 65536 wanted, it copies 100. The
// next call returns AVERROR_EOF, which is how libavformat expects the end to be signalled.
int readMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* file = static_cast<MemoryFile*>(opaque);
    const int64_t left = static_cast<int64_t>(file->bytes->size()) - file->at;
    if (left <= 0)
        return AVERROR_EOF;
    const int n = static_cast<int>(std::min<int64_t>(left, size));
    std::memcpy(buffer, file->bytes->data() + file->at, static_cast<size_t>(n));
    file->at += n;
    return n;
}

int64_t seekMemory(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(opaque);
    const int64_t size = static_cast<int64_t>(file->bytes->size());
    // AVSEEK_FORCE is a flag that may be combined with the mode, so it is masked off first.
    // AVSEEK_SIZE only asks for the length and must not move the position.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        file->at = offset;
        break;
    case SEEK_CUR:
        file->at += offset;
        break;
    case SEEK_END:
        file->at = size + offset;
        break;
    default:
        return -1;
    }
    // Positions outside the file are pulled to its ends, so readMemory never computes an address
    // before the data. In a 1000-byte file, seeking to 5000 stops at 1000 and the next read
    // reports the end.
    file->at = std::clamp<int64_t>(file->at, 0, size);
    return file->at;
}

void BM_LibavformatSeekFrame(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = clipFile();
    const std::vector<uint32_t> targets = seekTargets();
    constexpr int kBuffer = 64 << 10;
    // The clip's payloads are filler: the demuxer's complaints are not
    // the measure.
    av_log_set_level(AV_LOG_QUIET);
    uint64_t landed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MemoryFile file{&bytes, 0};
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
        AVIOContext* io = avio_alloc_context(buffer, kBuffer, 0, &file, &readMemory, nullptr, &seekMemory);
        AVFormatContext* context = avformat_alloc_context();
        // Set before opening, so that libavformat reads through the callbacks; no file name is
        // then needed.
        context->pb = io;
        if (avformat_open_input(&context, nullptr, av_find_input_format("flv"), nullptr) != 0) {
            state.SkipWithError("libavformat could not open the clip");
            break;
        }
        AVPacket* packet = av_packet_alloc();
        // The clip read once to its end, as ours was received and played:
        // the demuxer's index then holds its key frames.
        while (av_read_frame(context, packet) >= 0)
            av_packet_unref(packet);
        state.ResumeTiming();
        for (uint32_t target : targets) {
            // Stream -1 means the time is in AV_TIME_BASE units, so milliseconds are multiplied by
            // 1000: 30500 becomes 30,500,000. The backward flag asks for a key frame at or before
            // the target. The read runs only if the seek succeeded.
            if (av_seek_frame(context, -1, static_cast<int64_t>(target) * (AV_TIME_BASE / 1000), AVSEEK_FLAG_BACKWARD) >= 0 &&
                av_read_frame(context, packet) >= 0) {
                ++landed;
                av_packet_unref(packet);
            }
        }
        state.PauseTiming();
        av_packet_free(&packet);
        avformat_close_input(&context);
        // The buffer is freed through io because libavformat may have replaced the one first
        // allocated. Closing the context does not free a caller's own AVIOContext, so both are
        // released here, the buffer first.
        av_freep(&io->buffer);
        avio_context_free(&io);
        state.ResumeTiming();
    }
    if (landed == 0)
        state.SkipWithError("no seek landed");
    state.counters["landed"] = static_cast<double>(landed) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSeeks);
}
BENCHMARK(BM_LibavformatSeekFrame)->Unit(benchmark::kMillisecond);

}  // namespace
