// The stream's measures: the frame-rate meter over the last 16 frames
// shown, the records a message type selects with their rates for the
// script's information object, the server's interval markers, and the
// frame-rate line written when a stream closes after tracing sampled it.
#include "media/streams/NetStream.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "render/software/VideoDecompressor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using rtmpwire::SectionScope;

namespace {

// Milliseconds after the last frame within which the meter keeps a rate.
constexpr uint32_t kFrameRateHoldMs = 4000;

// Rounds to the nearest hundredth by adding half a hundredth before the floor: 23.976 becomes
// 23.981, then 2398 hundredths, so 23.98.
double twoDecimals(double value)
{
    return std::floor((value + 0.005) * 100) / 100;
}

// The shift by 7 divides by 128, which equals times 8 bits over 1024: 64000 bytes per second give
// 500. The fraction is cut, so a rate below 128 gives 0.
int32_t kilobits(double bytesPerSecond)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytesPerSecond) >> 7);
}

const char* codecText(int32_t codec)
{
    switch (codec) {
    case 2:
        return "sorenson";
    case 3:
        return "homebrew";
    case 4:
        return "vp6";
    default:
        return "???";
    }
}

}  // namespace

bool NetStream::statisticsTracing()
{
    return player && player->streamStatisticsTracing();
}

// With present set, the time goes into the ring and the rate is worked out anew; without it, the
// call only lets the standing rate sink or expire. Ticks that show nothing must therefore call it
// too, or the rate of a stalled stream would stay up.
void NetStream::countFrame(bool present)
{
    const uint32_t time = now();
    const bool tracing = statisticsTracing();
    SectionScope hold(fpsLock);
    if (present) {
        ++frameCount;
        frameTimes[frameCount % kFrameTimes] = time;
        if (frameCount <= kFrameTimes - 1)
            return;
        frameTimeMin = *std::min_element(frameTimes, frameTimes + kFrameTimes);
        frameTimeMax = *std::max_element(frameTimes, frameTimes + kFrameTimes);
        // Sixteen frames within one millisecond give no rate; the last one
        // stands.
        if (frameTimeMax == frameTimeMin)
            return;
        // Sixteen stamps enclose fifteen intervals, hence 15000 ms: frames 40 ms apart span 600 ms
        // and give 25.
        currentFps = 15000.0 / (frameTimeMax - frameTimeMin);
        if (tracing) {
            // Sum and count serve the average in statisticsTraceLine(); rates lowered by idle
            // ticks are not sampled.
            fpsSum += currentFps;
            ++fpsSamples;
        }
        return;
    }
    if (frameCount <= kFrameTimes - 1)
        return;
    if (time - frameTimeMax <= kFrameRateHoldMs) {
        // Here the time since the last frame counts as a sixteenth interval, so the rate sinks
        // gradually: with a 600 ms span, 40 ms of waiting still gives 25, but 1000 ms gives 16000
        // / 1600 = 10.
        if (time != frameTimeMin)
            currentFps = 16000.0 / (time - frameTimeMin);
    } else {
        currentFps = 0;
        // Starting the count again means sixteen new frames must overwrite the whole ring before a
        // rate appears, so stamps from before the gap never enter it.
        frameCount = 0;
    }
}

void NetStream::addStatisticsMarker(uint16_t kind)
{
    SectionScope hold(statisticsLock);
    statistics[kStatAllBytes].addMarker(kind);
}

// The two interval events use their type number as the marker kind; other event types are ignored
// here.
void NetStream::userControlEvent(int type, bool, uint32_t)
{
    if (type == StreamStatisticsRecord::kKindIntervalOpen || type == StreamStatisticsRecord::kKindIntervalClose)
        addStatisticsMarker(static_cast<uint16_t>(type));
}

// The result points into the stream's own statistics array and is null for a type without a
// record, which the callers turn into a rate or count of 0.
StreamStatisticsRecord* NetStream::recordForType(int32_t type)
{
    switch (type) {
    case 0:
        return &statistics[kStatAllBytes];
    case WKMessage::kTypeAudio:
        return &statistics[kStatAudioBytes];
    case WKMessage::kTypeVideo:
        return &statistics[kStatVideoBytes];
    case kDataFlag:
        return &statistics[kStatDataBytes];
    case kVideoMessageFlag:
        return &statistics[kStatVideoMessages];
    default:
        return nullptr;
    }
}

double NetStream::byteCountForType(int32_t type)
{
    const StreamStatisticsRecord* record = recordForType(type);
    return record ? record->totalBytes : 0;
}

double NetStream::currentBytesPerSecondForType(int32_t type)
{
    const StreamStatisticsRecord* record = recordForType(type);
    return record ? record->currentRate() : 0;
}

double NetStream::maxBytesPerSecond()
{
    return statistics[kStatAllBytes].averageRate();
}

double NetStream::playbackBytesPerSecond()
{
    return statistics[kStatDecodedVideoBytes].windowRate() + statistics[kStatPlayedAudioBytes].windowRate();
}

double NetStream::lossRate(int32_t type) const
{
    // No peer flows exist: the rates the receive path last stored.
    if (type == WKMessage::kTypeAudio)
        return lastAudioLossRate;
    if (type == WKMessage::kTypeVideo)
        return lastVideoLossRate;
    return 0;
}

void NetStream::setLastLossRate(int32_t type, double value)
{
    if (type == WKMessage::kTypeAudio)
        lastAudioLossRate = value;
    else if (type == WKMessage::kTypeVideo)
        lastVideoLossRate = value;
}

// The line comes out empty unless tracing has sampled at least one rate, and traceStatistics()
// then writes nothing. That early return also keeps the average below from dividing by zero.
std::string NetStream::statisticsTraceLine()
{
    if (fpsSamples == 0)
        return std::string();
    char part[256];
    std::string line;
    const auto dropped = static_cast<uint32_t>(droppedFrames);
    // Without a decompressor there is no codec or rendering rate to name, and encodedFPS is taken
    // from the played audio record instead.
    if (!decompressor) {
        std::snprintf(part, sizeof part, "encodedFPS=%f,droppedFrames=%d",
                      twoDecimals(statistics[kStatPlayedAudioBytes].spanEventRate()), static_cast<int>(dropped));
        line += part;
    } else {
        std::snprintf(part, sizeof part, "encodedFPS=%f,renderingFPS=%f,droppedFrames=%d,codec=%s",
                      twoDecimals(statistics[kStatDecodedVideoBytes].spanEventRate()),
                      twoDecimals(fpsSum / fpsSamples), static_cast<int>(dropped),
                      codecText(decompressor->codecId(0)));
        line += part;
        if (const double rate = statistics[kStatDecodedVideoBytes].spanRate(); rate != 0) {
            std::snprintf(part, sizeof part, ",encodedVideoBitrate=%dk", kilobits(rate));
            line += part;
        }
        if (const double rate = statistics[kStatRenderedVideo].spanRate(); rate != 0) {
            std::snprintf(part, sizeof part, ",renderingVideoBitrate=%dk", kilobits(rate));
            line += part;
        }
    }
    if (const double rate = statistics[kStatPlayedAudioBytes].spanRate(); rate != 0) {
        std::snprintf(part, sizeof part, ",encodedAudioBitrate=%dk", kilobits(rate));
        line += part;
    }
    line += ",hardwareAccel=";
    line += hasHardwareSurface() ? "yes" : "no";
    if (connection && connection->url.buffer()) {
        // The address is appended straight to the string because its length is not bounded by the
        // size of part.
        line += ",url=";
        line += connection->url.buffer();
    }
    line += "\r\n";
    return line;
}

void NetStream::traceStatistics()
{
    const std::string line = statisticsTraceLine();
    if (!line.empty() && player)
        player->streamTrace(line.c_str());
}
