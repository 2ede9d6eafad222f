// Opening a one-hour FLV file (Sorenson video at 25 fps with a key frame
// every second, MP3 audio), building its seek index and then seeking 100
// times, each seek followed by the first message it produces: the file
// source's reader driven pass by pass, beside libavformat's FLV demuxer
// with av_seek_frame on the same file (each seek followed by one packet).
// ffmpeg writes the file once at start-up into a temporary folder.
#include "media/streams/FileStream.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/security/UrlResolution.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kSeeks = 100;
constexpr int64_t kHourMs = 3600000;

class HourFile {
public:
    static HourFile& instance()
    {
        static HourFile file;
        return file;
    }
    const std::string& path() const { return m_path; }
    bool ready() const { return m_ready; }
    ~HourFile()
    {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }

private:
    HourFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "filesource-bench.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        m_folder = pattern;
        m_path = m_folder + "/hour.flv";
        const std::string cd = "cd '" + m_folder + "' && ";
        // About 35 s of ffmpeg's time (90,000 frames and an hour of MP3).
        const std::string hour =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
            "sine=sample_rate=22050 -t 3600 -c:v flv -g 25 -c:a libmp3lame -b:a 32k hour.flv";
        m_ready = std::system((cd + hour).c_str()) == 0;
    }

    std::string m_folder;
    std::string m_path;
    bool m_ready = false;
};

// The seek targets: spread over the hour, in a fixed order.
int64_t targetMs(int k)
{
    return (int64_t(k) * 7919 * 1000 + 1234) % (kHourMs - 10000);
}

void drainRing(filesource::FileStream& source)
{
    while (WKMessage* message = source.popMessage())
        deleteMessage(message);
}

// Passes until one of bits shows (the ring drained after each).
bool passUntil(filesource::FileStream& source, uint32_t bits)
{
    for (int k = 0; k < 10000000; ++k) {
        if (!source.runPass())
            return false;
        drainRing(source);
        if (source.currentFlags() & bits)
            return true;
    }
    return false;
}

void BM_FileSourceOpenIndexAndSeek(benchmark::State& state)
{
    HourFile& file = HourFile::instance();
    if (!file.ready()) {
        state.SkipWithError("ffmpeg could not write the file");
        return;
    }
    UrlResolution url;
    url.set(("file://" + file.path()).c_str(), nullptr, false);
    const uint32_t done = filesource::FileStream::seekNotified | filesource::FileStream::seekInvalidTime;
    for (auto _ : state) {
        filesource::FileStream source(nullptr, 11, nullptr, false);
        source.play(url);
        // Seeking to the end builds the index of the whole file.
        source.requestSeek(int32_t(kHourMs - 2000));
        if (!passUntil(source, done) || !(source.currentFlags() & filesource::FileStream::seekNotified)) {
            state.SkipWithError("the index was not built");
            break;
        }
        for (int k = 0; k < kSeeks; ++k) {
            source.clearFlags(done);
            source.requestSeek(int32_t(targetMs(k)));
            if (!passUntil(source, done) || !(source.currentFlags() & filesource::FileStream::seekNotified)) {
                state.SkipWithError("a seek did not end");
                break;
            }
            source.runPass();
            drainRing(source);
        }
    }
}
BENCHMARK(BM_FileSourceOpenIndexAndSeek)->Unit(benchmark::kMillisecond);

void BM_LibavformatOpenAndSeek(benchmark::State& state)
{
    HourFile& file = HourFile::instance();
    if (!file.ready()) {
        state.SkipWithError("ffmpeg could not write the file");
        return;
    }
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, file.path().c_str(), nullptr, nullptr) != 0 ||
            avformat_find_stream_info(context, nullptr) < 0) {
            state.SkipWithError("libavformat could not open the file");
            break;
        }
        av_seek_frame(context, -1, (kHourMs - 2000) * 1000, AVSEEK_FLAG_BACKWARD);
        for (int k = 0; k < kSeeks; ++k) {
            av_seek_frame(context, -1, targetMs(k) * 1000, AVSEEK_FLAG_BACKWARD);
            if (av_read_frame(context, packet) >= 0)
                av_packet_unref(packet);
        }
        avformat_close_input(&context);
    }
    av_packet_free(&packet);
}
BENCHMARK(BM_LibavformatOpenAndSeek)->Unit(benchmark::kMillisecond);

}  // namespace
