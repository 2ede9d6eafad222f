// Demuxing 200 MB of FLV: the byte input of data generation mode with its
// FLV demuxer, fed in 64 KB appends (each complete tag becomes a message,
// which is then freed), beside libavformat's FLV demuxer reading the same
// bytes from memory through avio_alloc_context (each tag a packet, then
// unreferenced). The file is built in memory once: a 25 fps video track of
// 6 KB Sorenson frames (a key frame every second) and 44.1 kHz MP3-sized
// audio tags.
#include "media/streams/ByteStreamInput.h"
#include "player/foundation/platform/WKMessage.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// 200 MB is 209,715,200 bytes, a lower bound for the file, which ends with the first whole pair of
// tags to reach it. Pieces are 65,536 bytes.
constexpr size_t kFileBytes = 200u << 20;
constexpr size_t kPiece = 64u << 10;

void pushBigEndian(std::vector<uint8_t>& out, uint32_t value, int count)
{
    for (int k = count - 1; k >= 0; --k)
        out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// Adds 15 bytes around the payload: an 11-byte header and a 4-byte trailing size. The size must be
// at least 1, because the first payload byte is overwritten after the fill.
void pushTag(std::vector<uint8_t>& out, uint8_t type, uint32_t time, uint32_t size, uint8_t first)
{
    out.push_back(type);
    pushBigEndian(out, size, 3);
    pushBigEndian(out, time & 0xFFFFFF, 3);
    out.push_back(static_cast<uint8_t>(time >> 24));
    pushBigEndian(out, 0, 3);
    const size_t at = out.size();
    out.resize(at + size, static_cast<uint8_t>(time));
    out[at] = first;
    pushBigEndian(out, size + 11, 4);
}

const std::vector<uint8_t>& flvFile()
{
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> out = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
        // The last pair of tags can pass the target by less than 7 KB, so the extra 16 KB avoids
        // any reallocation while building.
        out.reserve(kFileBytes + 16384);
        for (uint32_t frame = 0; out.size() < kFileBytes; ++frame) {
            // At 40 ms a frame, frame 25 falls at 1000 ms and is the next key frame after frame 0.
            // Each audio tag carries the time of the video tag before it.
            const uint32_t time = frame * 40;
            pushTag(out, 9, time, 6000 + frame % 500, frame % 25 == 0 ? 0x12 : 0x22);
            pushTag(out, 8, time, 418, 0x2F);
        }
        return out;
    }();
    return file;
}

void BM_AppendedFlvDemux(benchmark::State& state)
{
    const std::vector<uint8_t>& file = flvFile();
    uint64_t tags = 0;
    for (auto _ : state) {
        ByteStreamInput input;
        input.setOnlyFormat(new ByteStreamFormatFLV(&input, nullptr));
        // Pieces are cut without regard to tag borders, so a tag may begin in one append and end
        // in the next. The last piece is only as long as what remains.
        for (size_t at = 0; at < file.size(); at += kPiece)
            input.append(file.data() + at, static_cast<uint32_t>(std::min(kPiece, file.size() - at)));
        // Both conditions are needed for a full read: the consumed count equals the file's length
        // and no partial tag is left waiting.
        if (input.consumed != file.size() || input.available() != 0) {
            state.SkipWithError("the demuxer did not read the whole file");
            break;
        }
        // Adds bytes consumed rather than a number of tags. The sum serves only to keep the result
        // in use.
        tags += input.consumed;
    }
    benchmark::DoNotOptimize(tags);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_AppendedFlvDemux)->Unit(benchmark::kMillisecond);

struct MemoryReader {
    const std::vector<uint8_t>* file;
    size_t at;
};

// The position never passes the file's size, because each read is limited to what is left, so the
// unsigned subtraction cannot wrap.
int readMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<MemoryReader*>(opaque);
    const size_t left = reader->file->size() - reader->at;
    if (left == 0)
        return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, reader->file->data() + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

void BM_LibavformatFlvDemux(benchmark::State& state)
{
    const std::vector<uint8_t>& file = flvFile();
    uint64_t packets = 0;
    for (auto _ : state) {
        MemoryReader reader{&file, 0};
        auto* buffer = static_cast<uint8_t*>(av_malloc(kPiece));
        // With no seek callback, libavformat must read the bytes as a forward-only stream, which
        // matches the appends of the other benchmark.
        AVIOContext* io = avio_alloc_context(buffer, static_cast<int>(kPiece), 0, &reader, &readMemory, nullptr, nullptr);
        AVFormatContext* context = avformat_alloc_context();
        context->pb = io;
        if (avformat_open_input(&context, nullptr, av_find_input_format("flv"), nullptr) != 0) {
            state.SkipWithError("libavformat could not open the bytes");
            break;
        }
        AVPacket* packet = av_packet_alloc();
        // The loop ends on any negative result, normally the end of the file. Each packet is
        // unreferenced before the next read so that its data is released.
        while (av_read_frame(context, packet) >= 0) {
            ++packets;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&context);
        // Freed through io, since libavformat may have exchanged the buffer while probing the
        // format.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    benchmark::DoNotOptimize(packets);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_LibavformatFlvDemux)->Unit(benchmark::kMillisecond);

}  // namespace
