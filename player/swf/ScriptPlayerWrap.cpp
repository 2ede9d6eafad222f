// Image and MP3 files loaded where a movie is expected. The player keeps no
// second display path for them: each becomes a small SWF movie written in
// memory and read by the movie's own header stage, exactly as if the server
// had sent it. An image becomes a one-frame movie that defines and places
// its bitmap; a whole MP3 file becomes a movie that defines one sound; a
// streaming MP3 load becomes a streaming-sound movie, frame by frame, as its
// blocks arrive.
#include "player/classic/model/SParser.h"
#include "player/foundation/geometry/SRECT.h"
#include "media/sound/decoders/Mp3FrameHeader.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/StreamRing.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/SwfWriter.h"
#include "player/swf/TagCodes.h"
#include "render/software/GIFReader.h"
#include "render/software/JpegReader.h"
#include "render/software/PNGReader.h"
#include "vm/core/ElapsedClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int32_t kTwips = 20;
// 12 frames a second in 8.8 fixed point.
constexpr uint16_t kWrappedFrameRate = 0x0C00;
constexpr int32_t kFrameRateOffset = 17;
constexpr int32_t kFileLengthOffset = 4;
constexpr uint16_t kBitmapId = 1;
constexpr uint16_t kShapeId = 2;
constexpr uint16_t kSoundId = 1;
constexpr uint16_t kDepth = 1;
// MP3, 44 kHz, 16 bits, stereo: the format of every wrapped sound.
constexpr uint8_t kMp3SoundFormat = 0x2F;
constexpr double kOutputRate = 44100;
// A JPEG carried in a bitmap tag of a wrapped movie starts with an empty
// table block: end of image, then the start of the real image.
constexpr uint8_t kJpegPrefix[4] = {0xFF, 0xD9, 0xFF, 0xD8};
// A clipped bitmap fill, smoothed (before version 8) or not.
constexpr uint8_t kClippedBitmapFill = 0x41;
constexpr uint8_t kClippedBitmapFillNotSmoothed = 0x43;
constexpr uint16_t kNoBitmap = 0xFFFF;
// Scale 20.0 on both axes (twips per pixel), no rotation, no translation.
constexpr uint8_t kTwipsScaleMatrix[7] = {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};
// Fill bits 2, line bits 0.
constexpr uint8_t kShapeStyleBits = 0x20;
constexpr int kShapeFillBits = 2;
constexpr uint8_t kPlaceHasCharacter = 0x02;
constexpr int kPlacementTranslateBits = 16;
constexpr uint32_t kAs3FileAttributes = 8;
constexpr uint16_t kStreamFrameCount = 1000;
constexpr int32_t kStreamRectSide = 200;

// The streaming intake: chunks of at most this many bytes go into the ring;
// frames longer than the longest MPEG audio frame it accepts are dropped.
constexpr int32_t kStreamChunk = 5000;
constexpr int32_t kMaxStreamFrame = 1050;
// The ID3 reading sees the newest bytes of the ring once it holds this many.
constexpr int32_t kId3PeekBytes = 128;
constexpr int32_t kWrapMp3HeaderBytes = 4;

// The ID3 reading modes of the classic sound object.
constexpr int32_t kId3StreamBlock = 2;
constexpr int32_t kId3WholeFile = 3;
constexpr int32_t kId3RingTail = 4;

// The version a wrapped movie declares: 6 below 7, then 7, then 8 for 8 and
// above (image movies); a streaming-sound movie is 8 only for exactly 8.
uint8_t imageMovieVersion(int version) {
    return static_cast<uint8_t>(version < 7 ? 6 : version == 7 ? 7 : 8);
}
uint8_t streamMovieVersion(int version) {
    return static_cast<uint8_t>(version == 8 ? 8 : version == 7 ? 7 : 6);
}

void writeFileHeader(SwfWriter& w, uint8_t version) {
    w.writeU8('F');
    w.writeU8('W');
    w.writeU8('S');
    w.writeU8(version);
    // The file length, written last.
    w.writeU32(0);
}

void writeMovieHeader(SwfWriter& w, int32_t width, int32_t height, uint16_t frameCount) {
    w.writeRect(SRECT{0, width, 0, height});
    w.writeU16(kWrappedFrameRate);
    w.writeU16(frameCount);
}

void writeSignedField(SwfWriter& w, int32_t value, int bits) {
    w.writeBits(static_cast<uint32_t>(value), bits);
}

// DefineShape: a rectangle of w x h twips filled with the bitmap, clipped,
// at twenty twips to the pixel.
void writeBitmapShape(SwfWriter& w, int32_t width, int32_t height, uint8_t version) {
    w.beginTag(swftag::kDefineShape, true);
    w.writeU16(kShapeId);
    w.writeRect(SRECT{0, width, 0, height});
    w.writeU8(2);
    const uint8_t fillType = version >= 8 ? kClippedBitmapFillNotSmoothed : kClippedBitmapFill;
    for (uint16_t bitmap : {kNoBitmap, kBitmapId}) {
        w.writeU8(fillType);
        w.writeU16(bitmap);
        w.writeBytes(kTwipsScaleMatrix, sizeof kTwipsScaleMatrix);
    }
    w.writeU8(0);
    w.writeU8(kShapeStyleBits);
    // A style change: move to (w, h), fill style 1 = 2.
    w.writeBits(0, 1);
    w.writeBits(0b00101, 5);
    const int moveBits = std::max(SwfWriter::signedFieldBits(width), SwfWriter::signedFieldBits(height));
    w.writeBits(static_cast<uint32_t>(moveBits), 5);
    writeSignedField(w, width, moveBits);
    writeSignedField(w, height, moveBits);
    w.writeBits(2, kShapeFillBits);
    w.writeStraightEdge(-width, false);
    w.writeStraightEdge(-height, true);
    w.writeStraightEdge(width, false);
    w.writeStraightEdge(height, true);
    // End of shape.
    w.writeBits(0, 6);
    w.flushBits();
    w.endTag();
}

// PlaceObject2 of the shape at depth 1. The MATRIX after it is not
// announced by the flags, so the reader leaves it unread and the shape sits
// at (0, 0).
void writeShapePlacement(SwfWriter& w, int32_t width, int32_t height) {
    w.beginTag(swftag::kPlaceObject2, false);
    w.writeU8(kPlaceHasCharacter);
    w.writeU16(kDepth);
    w.writeU16(kShapeId);
    w.writeBits(0, 1);
    w.writeBits(0, 1);
    w.writeBits(kPlacementTranslateBits, 5);
    writeSignedField(w, -width / 2, kPlacementTranslateBits);
    writeSignedField(w, -height / 2, kPlacementTranslateBits);
    w.flushBits();
    w.endTag();
}

void writeShowFrame(SwfWriter& w) {
    w.beginTag(swftag::kShowFrame, false);
    w.endTag();
}

// The frame header at data, when one is there and parses.
bool mp3FrameAt(const uint8_t* data, int64_t remaining, Mp3FrameInfo* info) {
    return remaining >= kWrapMp3HeaderBytes && data[0] == 0xFF && parseMp3FrameHeader(data, info) &&
           info->frameBits >= 8 * kWrapMp3HeaderBytes;
}

// The offset of the first MPEG audio frame: a header whose frame fills the
// data exactly, or is followed by another header; -1 when there is none.
int32_t findFirstMp3Frame(const uint8_t* data, int32_t length) {
    for (int32_t pos = 0; length - pos >= kWrapMp3HeaderBytes; ++pos) {
        Mp3FrameInfo info;
        if (!mp3FrameAt(data + pos, length - pos, &info)) {
            continue;
        }
        const int64_t size = info.frameBits / 8;
        const int64_t remaining = length - pos;
        Mp3FrameInfo next;
        if (size == remaining || (size + kWrapMp3HeaderBytes <= remaining && mp3FrameAt(data + pos + size, remaining - size, &next))) {
            return pos;
        }
    }
    return -1;
}

}  // namespace

void ScriptPlayer::wrapContent(const uint8_t* data, int32_t length, int32_t kind) {
    SwfPlayerServices* player = services();
    if (!data || length <= 0) {
        return;
    }
    const int version = m_version != 0 ? m_version : getVersion();
    const uint8_t movieVersion = imageMovieVersion(version);
    SwfWriter w;
    writeFileHeader(w, movieVersion);
    int64_t width = kTwips;
    int64_t height = kTwips;

    switch (kind) {
    case kWrapJpeg: {
        SParser parser;
        parser.attachData(const_cast<uint8_t*>(data), 0, length);
        JpegReader reader;
        bool fatal = false;
        // A tables-only stream has no size: no image to show.
        if (!reader.begin(&parser, &fatal) || reader.imageWidth() <= 0 || reader.imageHeight() <= 0) {
            return;
        }
        const int32_t maxWidth = player ? player->maxBitmapWidth() : reader.imageWidth();
        const int32_t maxHeight = player ? player->maxBitmapHeight() : reader.imageHeight();
        width = int64_t{std::min(reader.imageWidth(), maxWidth)} * kTwips;
        height = int64_t{std::min(reader.imageHeight(), maxHeight)} * kTwips;
        break;
    }
    case kWrapPng: {
        PNGReader reader(data, length, nullptr, nullptr);
        if (!reader.readHeader()) {
            return;
        }
        width = int64_t{reader.width} * kTwips;
        height = int64_t{reader.height} * kTwips;
        break;
    }
    case kWrapGif: {
        GIFReader reader(data, length, nullptr);
        if (!reader.readHeader()) {
            return;
        }
        width = int64_t{reader.screenWidth} * kTwips;
        height = int64_t{reader.screenHeight} * kTwips;
        break;
    }
    case kWrapMp3:
        break;
    default:
        return;
    }

    if (kind == kWrapMp3) {
        int32_t first = findFirstMp3Frame(data, length);
        uint32_t sampleCount = 0;
        if (first < 0) {
            // No recognisable frame: all of the data, no samples.
            first = 0;
        } else {
            Mp3FrameInfo firstInfo;
            mp3FrameAt(data + first, length - first, &firstInfo);
            int64_t samples = 0;
            Mp3FrameInfo info;
            for (int64_t pos = first; mp3FrameAt(data + pos, length - pos, &info); pos += info.frameBits / 8) {
                samples += info.frameSamples;
            }
            if (firstInfo.sampleRate > 0) {
                sampleCount = static_cast<uint32_t>(static_cast<double>(samples) * kOutputRate / firstInfo.sampleRate + 0.5);
            }
        }
        writeMovieHeader(w, kTwips, kTwips, 1);
        w.beginTag(swftag::kDefineSoundInternal, true);
        w.writeU16(kSoundId);
        w.writeU8(kMp3SoundFormat);
        w.writeU32(sampleCount);
        w.writeU16(0);
        w.writeBytes(data + first, length - first);
        w.endTag();
    } else {
        // Sides beyond a 32-bit twip count are cut to it (content of that
        // size is refused by the bitmap store later).
        const auto w32 = static_cast<int32_t>(std::min<int64_t>(width, std::numeric_limits<int32_t>::max()));
        const auto h32 = static_cast<int32_t>(std::min<int64_t>(height, std::numeric_limits<int32_t>::max()));
        writeMovieHeader(w, w32, h32, 1);
        const bool jpeg = kind == kWrapJpeg;
        if (!m_loader) {
            w.beginTag(swftag::kDefineBitsJpeg2, true);
            w.writeU16(kBitmapId);
            if (jpeg) {
                w.writeBytes(kJpegPrefix, sizeof kJpegPrefix);
            }
            w.writeBytes(data, length);
            w.endTag();
            writeBitmapShape(w, w32, h32, movieVersion);
            writeShapePlacement(w, w32, h32);
        } else {
            w.beginTag(swftag::kFileAttributes, true);
            w.writeU32(kAs3FileAttributes);
            w.endTag();
            w.beginTag(swftag::kDefineBitsJpeg4, true);
            w.writeU16(kBitmapId);
            // The offset of the alpha data: the image with its prefix, plus
            // the deblocking word.
            const int64_t imageBytes = int64_t{length} + (jpeg ? sizeof kJpegPrefix : 0);
            w.writeU32(static_cast<uint32_t>(imageBytes + 2));
            const double deblocking = player ? player->loaderJpegDeblocking(m_loader) : 0;
            w.writeU16(static_cast<uint16_t>(std::lround(deblocking * 256)));
            if (jpeg) {
                w.writeBytes(kJpegPrefix, sizeof kJpegPrefix);
            }
            w.writeBytes(data, length);
            w.endTag();
            w.beginTag(swftag::kPlaceBitmap, false);
            w.writeU16(kBitmapId);
            w.writeU16(kDepth);
            w.writeRect(SRECT{0, w32, 0, h32});
            w.endTag();
        }
        writeShowFrame(w);
    }

    w.patchU32(kFileLengthOffset, static_cast<uint32_t>(w.length()));
    processHeader(w.data(), w.length(), nullptr);
    if (m_soundObject && player) {
        player->readSoundObjectId3(m_soundObject, data, length, kId3WholeFile);
    }
}

void ScriptPlayer::streamMp3(const uint8_t* data, int32_t length) {
    if (length <= 0 || !data) {
        return;
    }
    if (!m_streamRing) {
        m_streamRing = StreamRing::create(StreamRing::kStreamCapacity);
        if (!m_streamRing) {
            return;
        }
    }
    SwfPlayerServices* player = services();
    if (m_soundObject && player) {
        player->readSoundObjectId3(m_soundObject, data, length, kId3StreamBlock);
    }
    StreamRing* ring = m_streamRing;
    SwfWriter w;
    bool headerWrittenHere = false;
    int32_t framesHere = 0;
    double durationHere = 0;
    // One frame and the header after it.
    uint8_t frame[kMaxStreamFrame + kWrapMp3HeaderBytes];

    int32_t consumed = 0;
    while (consumed < length) {
        const int32_t chunk = std::min(kStreamChunk, length - consumed);
        if (chunk < ring->freeSpace()) {
            ring->write(data + consumed, chunk);
        }
        consumed += chunk;
        const bool moreInput = consumed < length;

        if (ring->held() >= kId3PeekBytes && m_soundObject && player) {
            uint8_t tail[kId3PeekBytes];
            ring->peekNewest(tail, kId3PeekBytes);
            player->readSoundObjectId3(m_soundObject, tail, kId3PeekBytes, kId3RingTail);
        }

        for (;;) {
            const int32_t held = ring->held();
            if (held < kWrapMp3HeaderBytes) {
                break;
            }
            readRing(ring, frame, kWrapMp3HeaderBytes, false);
            Mp3FrameInfo info;
            if (!mp3FrameAt(frame, kWrapMp3HeaderBytes, &info)) {
                ring->drop(1);
                continue;
            }
            const int32_t size = info.frameBits / 8;
            if (size > kMaxStreamFrame) {
                // Longer than any frame the stream takes: dropped, and the
                // next input is awaited.
                ring->drop(kMaxStreamFrame);
                break;
            }
            if (held < size) {
                break;
            }
            if (held < size + kWrapMp3HeaderBytes) {
                // At the very end of the input a frame that fills the ring
                // exactly is taken; otherwise more bytes must come.
                if (moreInput || held != size) {
                    break;
                }
            } else {
                readRing(ring, frame, size + kWrapMp3HeaderBytes, false);
                Mp3FrameInfo next;
                if (!mp3FrameAt(frame + size, kWrapMp3HeaderBytes, &next)) {
                    ring->drop(1);
                    continue;
                }
            }
            readRing(ring, frame, size, true);
            if (info.sampleRate <= 0) {
                continue;
            }
            // The frame's samples at 44.1 kHz; what the division leaves is
            // carried to the next frame.
            const int64_t scaled = int64_t{info.frameSamples} * 44100 + m_streamSampleRemainder;
            const auto samples = static_cast<uint16_t>(scaled / info.sampleRate);
            m_streamSampleRemainder = static_cast<int32_t>(scaled % info.sampleRate);

            const bool firstFrame = !m_streamHeaderWritten;
            if (firstFrame) {
                m_frameCount = 0;
                const int version = m_version != 0 ? m_version : getVersion();
                writeFileHeader(w, streamMovieVersion(version));
                writeMovieHeader(w, kStreamRectSide, kStreamRectSide, kStreamFrameCount);
                m_streamStallTime = getElapsedMilliseconds();
                w.beginTag(swftag::kSoundStreamHead, true);
                w.writeU8(kMp3SoundFormat);
                w.writeU8(kMp3SoundFormat);
                w.writeU16(samples);
                w.writeU16(0);
                w.endTag();
                m_streamFrameDuration = info.durationMs;
                headerWrittenHere = true;
            }
            writeShowFrame(w);
            if (firstFrame) {
                w.beginTag(swftag::kSoundStreamBlock, true);
                for (int32_t i = 0; i < size; ++i) {
                    w.writeU8(0);
                }
                w.endTag();
            }
            w.beginTag(swftag::kSoundStreamBlock, true);
            w.writeU16(samples);
            w.writeU16(samples);
            w.writeBytes(frame, size);
            w.endTag();
            m_streamHeaderWritten = 1;
            ++m_frameCount;
            ++framesHere;
            durationHere += info.durationMs;
        }
    }

    m_streamDuration += durationHere;
    if (framesHere > 0) {
        m_frameInterval = durationHere / framesHere;
    }
    if (w.length() == 0) {
        return;
    }
    if (headerWrittenHere && durationHere > 0) {
        const auto rate = static_cast<uint32_t>(static_cast<int64_t>(framesHere * 1000.0 / durationHere));
        w.patchU16(kFrameRateOffset, static_cast<uint16_t>((rate & 0xFF) << 8));
    }
    processHeader(w.data(), w.length(), nullptr);
}
