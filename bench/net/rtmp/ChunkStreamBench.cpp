// Chunk stream throughput beside librtmp, on 64 KiB video messages cut into
// 4096-byte chunks, both sides over a socketpair whose far end a helper
// thread feeds or drains. Our reader and writer use a 64 KiB transport
// buffer, as the connection's receive and send loops do.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <librtmp/log.h>
#include <librtmp/rtmp.h>

#include "net/rtmp/ChunkChannel.h"
#include "net/rtmp/ChunkStreamReader.h"
#include "net/rtmp/ChunkStreamWriter.h"
#include "player/foundation/platform/WKMessage.h"

namespace {

constexpr uint32_t kMessageBytes = 64 * 1024;
// Both sides must agree on this size: a 65536-byte message is then 16 chunks.
// handshakeAndChunkSize() spells the same 4096 out in bytes and has to change with it.
constexpr uint32_t kChunkBytes = 4096;
constexpr uint32_t kTransportBuffer = 64 * 1024;

// The far end of a socketpair: drains everything (for writers) or sends a
// block over and over (for readers), discarding what comes back.
class FarEnd {
public:
    // Takes ownership of fd, which the destructor closes; the benchmark closes just its own end.
    // An empty block makes a pure drain, and a prefix is sent once ahead of the first block. The
    // thread starts in the body, after the members it reads are initialised.
    FarEnd(int fd, std::vector<uint8_t> prefix, std::vector<uint8_t> block)
        : m_fd(fd), m_prefix(std::move(prefix)), m_block(std::move(block))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~FarEnd()
    {
        // The flag and the shutdown end the loop, the shutdown by waking a poll that is waiting.
        // The descriptor is closed after the join, so the thread never polls a number that has
        // been closed or reused.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }

private:
    void run()
    {
        std::vector<uint8_t> sink(1 << 20);
        bool prefixSent = m_prefix.empty();
        size_t at = 0;
        while (!m_stop) {
            const std::vector<uint8_t>& source = prefixSent ? m_block : m_prefix;
            // POLLOUT is requested only when there is something to send. A drain's socket is
            // nearly always writable, so asking for it there would make poll return at once and
            // the loop spin.
            pollfd entry{m_fd, static_cast<short>(POLLIN | (source.empty() ? 0 : POLLOUT)), 0};
            // The 100 ms limit lets the loop look at m_stop again even when the socket stays
            // quiet.
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            if (entry.revents & (POLLHUP | POLLERR))
                return;
            if (entry.revents & POLLIN) {
                // Zero means that the other end has closed. A negative result is passed over, and
                // the next poll decides what happens.
                if (::recv(m_fd, sink.data(), sink.size(), MSG_DONTWAIT) == 0)
                    return;
            }
            if ((entry.revents & POLLOUT) && !source.empty()) {
                const ssize_t put = ::send(m_fd, source.data() + at, source.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (put > 0) {
                    // A send may take part of the source, so the position is kept across rounds.
                    // The block starts again only after its last byte, which keeps the chunk
                    // stream whole from one repeat to the next.
                    at += static_cast<size_t>(put);
                    if (at == source.size()) {
                        at = 0;
                        prefixSent = true;
                    }
                }
            }
        }
    }

    int m_fd;
    std::vector<uint8_t> m_prefix;
    std::vector<uint8_t> m_block;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void put24(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// 16 video messages on chunk stream 6, format 0 then format-3 chunks.
std::vector<uint8_t> videoBlock()
{
    std::vector<uint8_t> out;
    for (uint32_t m = 0; m < 16; ++m) {
        // Each message has a 12-byte first header and 15 one-byte headers: 65536 + 12 + 15 = 65563
        // bytes, or 1049008 for the block. Format 0 carries an absolute timestamp and the full
        // length, so the block can follow itself without depending on earlier headers.
        for (uint32_t done = 0; done < kMessageBytes; done += kChunkBytes) {
            if (done == 0) {
                out.push_back(6);
                put24(out, m * 66);
                put24(out, kMessageBytes);
                out.push_back(9);
                // The message stream id, 1, is the one little-endian field of the header; the
                // timestamp and the length are big-endian.
                out.insert(out.end(), {1, 0, 0, 0});
            } else {
                // Format 3 in the top two bits and chunk stream 6 below them: 3 << 6 | 6 = 0xC6.
                out.push_back(0xC6);
            }
            out.insert(out.end(), kChunkBytes, static_cast<uint8_t>(m));
        }
    }
    return out;
}

// S0, S1, S2, then a Set Chunk Size of 4096.
std::vector<uint8_t> handshakeAndChunkSize()
{
    // One version byte, then S1 and S2 of 1536 bytes each. The control message after them is 12
    // bytes of header (chunk stream 2, length 4, type 1) and the big-endian value 0x1000. It must
    // come before the video, because a reader starts with the protocol's 128-byte chunks.
    std::vector<uint8_t> out(1 + 3072, 0);
    out[0] = 3;
    out.insert(out.end(), {2, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0});
    out.insert(out.end(), {0, 0, 0x10, 0});
    return out;
}

// The transport's receive side: a 64 KiB buffer filled by recv.
struct ReceiveBuffer {
    int fd;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kTransportBuffer);
    size_t at = 0;
    size_t end = 0;

    // Hands out what is buffered and calls recv, which blocks, only when nothing is left. It may
    // return less than asked: with 100 bytes left, a request for 4096 gets 100 and more is false.
    // A closed or failed socket gives 0.
    static uint32_t read(void* context, uint8_t* destination, uint32_t count, bool* more)
    {
        auto* self = static_cast<ReceiveBuffer*>(context);
        if (self->at == self->end) {
            const ssize_t got = ::recv(self->fd, self->bytes.data(), self->bytes.size(), 0);
            self->at = 0;
            self->end = got > 0 ? static_cast<size_t>(got) : 0;
        }
        const auto n = static_cast<uint32_t>(std::min<size_t>(count, self->end - self->at));
        std::memcpy(destination, self->bytes.data() + self->at, n);
        self->at += n;
        *more = self->at < self->end;
        return n;
    }
};

// The transport's send side: a 64 KiB buffer flushed with send when full.
struct SendBuffer {
    int fd;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kTransportBuffer);
    size_t used = 0;

    void flush()
    {
        // send may accept part of the data, so the loop goes on from where it stopped. After an
        // error the rest is dropped and the buffer is empty again.
        size_t sent = 0;
        while (sent < used) {
            const ssize_t put = ::send(fd, bytes.data() + sent, used - sent, MSG_NOSIGNAL);
            if (put <= 0)
                break;
            sent += static_cast<size_t>(put);
        }
        used = 0;
    }
    static uint32_t write(void* context, const uint8_t* source, uint32_t count)
    {
        auto* self = static_cast<SendBuffer*>(context);
        // The flush comes before the copy, so there is always room for at least one byte. With
        // 65000 bytes used, a 4096-byte write takes 536 and returns that; the next call flushes
        // first.
        if (self->used == self->bytes.size())
            self->flush();
        const auto n = static_cast<uint32_t>(std::min<size_t>(count, self->bytes.size() - self->used));
        std::memcpy(self->bytes.data() + self->used, source, n);
        self->used += n;
        return n;
    }
};

void BM_ChunkStreamReader(benchmark::State& state)
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    FarEnd far(fds[1], handshakeAndChunkSize(), videoBlock());
    ReceiveBuffer input{fds[0]};
    ChunkStreamReader reader(nullptr);
    reader.setReadFunction(&ReceiveBuffer::read, &input);
    for (auto _ : state) {
        bool more = false;
        WKMessage* message = nullptr;
        // readMessage gives null until a whole message has been put together, so one iteration
        // covers all 16 chunks. The finished message belongs to the caller, who deletes it.
        while (!(message = reader.readMessage(&more))) {
            if (reader.error()) {
                state.SkipWithError("reader failed");
                break;
            }
        }
        benchmark::DoNotOptimize(message);
        deleteMessage(message);
    }
    // Counts message bodies only, without chunk headers or the handshake, as the other throughput
    // benchmarks here do.
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
    ::close(fds[0]);
}

void BM_LibrtmpReadPacket(benchmark::State& state)
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    FarEnd far(fds[1], {}, videoBlock());
    RTMP_LogSetLevel(RTMP_LOGCRIT);
    RTMP* rtmp = RTMP_Alloc();
    RTMP_Init(rtmp);
    // The socket and the chunk size are set directly in the structure in place of a connect, so
    // this far end sends no handshake and no Set Chunk Size.
    rtmp->m_sb.sb_socket = fds[0];
    rtmp->m_inChunkSize = kChunkBytes;
    for (auto _ : state) {
        RTMPPacket packet;
        std::memset(&packet, 0, sizeof packet);
        for (;;) {
            if (!RTMP_ReadPacket(rtmp, &packet)) {
                state.SkipWithError("librtmp failed");
                break;
            }
            // RTMP_ReadPacket returns after each chunk, so it takes 16 calls per message. IsReady
            // compares bytes read with body size, which is also true of a zeroed packet; the test
            // of m_body rules that out.
            if (packet.m_body && RTMPPacket_IsReady(&packet))
                break;
        }
        benchmark::DoNotOptimize(packet.m_body);
        RTMPPacket_Free(&packet);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
    // The socket is taken back from librtmp before the free, since this function closes it.
    rtmp->m_sb.sb_socket = -1;
    RTMP_Free(rtmp);
    ::close(fds[0]);
}

// The writer calls this whenever the channel needs its next message. The body is left unfilled,
// because the far end discards it unread. The clock is static and runs on from one benchmark run
// to the next, 66 per message as in the librtmp benchmark.
WKMessage* videoSource(void*, int32_t, uint32_t* streamId, uint32_t* time)
{
    static uint32_t clock = 0;
    WKMessage* message = WKMessage::create(kMessageBytes);
    message->setDataSize(kMessageBytes);
    message->setType(9);
    message->setStreamId(1);
    *streamId = 1;
    *time = (clock += 66);
    return message;
}

void BM_ChunkStreamWriter(benchmark::State& state)
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    FarEnd far(fds[1], {}, {});
    SendBuffer output{fds[0]};
    ChunkStreamWriter writer(nullptr);
    writer.setWriteFunction(&SendBuffer::write, &output);
    bool wrote = false;
    // The far end sends nothing, so the handshake is played by hand: a write for our opening part,
    // 1536 zero bytes given as the peer's S1, and another write for the answer. This comes before
    // the chunk size and the video.
    writer.writeNext(&wrote);
    std::vector<uint8_t> s1(1536, 0);
    writer.onPeerS1(s1.data(), 0);
    writer.writeNext(&wrote);
    writer.sendSetChunkSize(kChunkBytes);
    writer.setPeerBandwidth(100000000, 0);
    auto* channel = new ChunkChannel();
    channel->setSource(&videoSource, nullptr);
    writer.addChannel(channel, 1, 1);
    for (auto _ : state) {
        WKMessage* done = nullptr;
        // writeNext returns a message once it is completely written and null until then; wrote
        // tells whether that call made progress.
        while (!(done = writer.writeNext(&wrote))) {
            // Keep the flow-control gate open: the peer acknowledges all.
            if (!wrote) {
                uint8_t ack[4];
                const uint32_t sent = writer.link().bytesSent;
                // The count goes big-endian, as the protocol sends it: 65563 sent bytes become 00
                // 01 00 1B.
                ack[0] = static_cast<uint8_t>(sent >> 24), ack[1] = static_cast<uint8_t>(sent >> 16);
                ack[2] = static_cast<uint8_t>(sent >> 8), ack[3] = static_cast<uint8_t>(sent);
                writer.onAcknowledgement(ack);
            }
        }
        deleteMessage(done);
    }
    // Up to 64 KiB may still be buffered after the last message. It goes out after the timed loop
    // and before the socket is closed.
    output.flush();
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
    ::close(fds[0]);
}

void BM_LibrtmpSendPacket(benchmark::State& state)
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    FarEnd far(fds[1], {}, {});
    RTMP_LogSetLevel(RTMP_LOGCRIT);
    RTMP* rtmp = RTMP_Alloc();
    RTMP_Init(rtmp);
    rtmp->m_sb.sb_socket = fds[0];
    rtmp->m_outChunkSize = kChunkBytes;
    uint32_t clock = 0;
    for (auto _ : state) {
        RTMPPacket packet;
        std::memset(&packet, 0, sizeof packet);
        RTMPPacket_Alloc(&packet, kMessageBytes);
        packet.m_packetType = RTMP_PACKET_TYPE_VIDEO;
        packet.m_nChannel = 6;
        // The large header is format 0 with all its fields, which matches the first chunk of each
        // message in videoBlock().
        packet.m_headerType = RTMP_PACKET_SIZE_LARGE;
        packet.m_nTimeStamp = (clock += 66);
        packet.m_nInfoField2 = 1;
        packet.m_nBodySize = kMessageBytes;
        if (!RTMP_SendPacket(rtmp, &packet, 0))
            state.SkipWithError("librtmp failed");
        RTMPPacket_Free(&packet);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
    rtmp->m_sb.sb_socket = -1;
    RTMP_Free(rtmp);
    ::close(fds[0]);
}

// One-byte messages keep the cost of making and deleting them small beside the channel selection
// being measured.
WKMessage* smallSource(void*, int32_t, uint32_t* streamId, uint32_t* time)
{
    WKMessage* message = WKMessage::create(1);
    message->setDataSize(1);
    *streamId = 1;
    *time = 0;
    return message;
}

void BM_SelectChannelSixChannels(benchmark::State& state)
{
    ChunkStreamWriter writer(nullptr);
    // One weight for each of the five added channels; the writer's own control channel is the
    // sixth.
    const uint32_t weights[5] = {10, 100, 1, 10, 10};
    for (uint32_t weight : weights) {
        auto* channel = new ChunkChannel();
        channel->setSource(&smallSource, nullptr);
        writer.addChannel(channel, weight, 0);
    }
    // The control channel with a message under way keeps it: all six busy.
    WKMessage* held = WKMessage::create(1);
    held->setDataSize(1);
    writer.controlChannel()->message = held;
    for (auto _ : state) {
        bool fetched = false;
        ChunkChannel* chosen = writer.selectChannel(&fetched);
        benchmark::DoNotOptimize(chosen);
        // Selecting a channel fetches a message into it but writes nothing. The message is deleted
        // and the pointer cleared, so that the channel has to fetch again when next chosen. The
        // control channel's message stays, or it would no longer be busy.
        if (chosen != writer.controlChannel()) {
            deleteMessage(chosen->message);
            chosen->message = nullptr;
        }
    }
}

}  // namespace

// The four socket benchmarks use wall-clock time, since much of a transfer may be spent waiting
// for the helper thread, which the CPU time of the benchmark's own thread would leave out. Channel
// selection has no second thread and keeps the default.
BENCHMARK(BM_ChunkStreamReader)->UseRealTime();
BENCHMARK(BM_LibrtmpReadPacket)->UseRealTime();
BENCHMARK(BM_ChunkStreamWriter)->UseRealTime();
BENCHMARK(BM_LibrtmpSendPacket)->UseRealTime();
BENCHMARK(BM_SelectChannelSixChannels);
