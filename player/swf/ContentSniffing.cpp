/*
 * Checks the leading bytes of loaded data against known signatures and searches sound data for
 * MPEG frames. The signature tests give false for null or short data before they read a byte.
 * holdsMp3Frames keeps its place in *resume between calls, so sound that arrives in pieces is not
 * searched again from the start.
 */
#include "player/swf/ContentSniffing.h"

#include "media/sound/decoders/Mp3FrameHeader.h"

#include <cstring>

namespace {

uint8_t upperAscii(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Folds the data and not the text, so text must be given in capitals.
bool startsWithCaseBlind(const uint8_t* data, int32_t length, const char* text) {
    const int32_t n = static_cast<int32_t>(std::strlen(text));
    if (!data || length < n) {
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (upperAscii(data[i]) != static_cast<uint8_t>(text[i])) {
            return false;
        }
    }
    return true;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int32_t kMp3HeaderBytes = 4;

}  // namespace

bool isSwfSignature(const uint8_t* data, int32_t length) {
    return startsWithCaseBlind(data, length, "FWS") || startsWithCaseBlind(data, length, "CWS");
}

bool isXmlPrologue(const uint8_t* data, int32_t length) {
    return data && length >= 3 && data[0] == '<' && data[1] == '?';
}

bool isGifSignature(const uint8_t* data, int32_t length) {
    return data && length >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool isPngSignature(const uint8_t* data, int32_t length) {
    return data && length >= 8 && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

bool isRiffSignature(const uint8_t* data, int32_t length) {
    return startsWithCaseBlind(data, length, "RIFF");
}

bool holdsMp3Frames(const uint8_t* data, int32_t length, int32_t* resume) {
    int32_t undecided = -1;
    int32_t p = *resume < 0 ? 0 : *resume;
    for (; length - p >= kMp3HeaderBytes; ++p) {
        Mp3FrameInfo frame{};
        if (data[p] != 0xFF || !parseMp3FrameHeader(data + p, &frame)) {
            continue;
        }
        const int64_t size = frame.frameBits / 8;
        const int64_t left = length - p;
        if (size == left) {
            return true;
        }
        // A 417-byte frame needs 421 bytes here, to include the next header. With 420 left it
        // stays undecided, while with exactly 417 it was accepted above.
        if (size + kMp3HeaderBytes <= left) {
            Mp3FrameInfo second{};
            if (parseMp3FrameHeader(data + p + size, &second)) {
                return true;
            }
            continue;
        }
        // The frame runs past the data: more bytes may decide it.
        if (undecided < 0) {
            // The first such position is kept, as a later scan must start there. The loop goes on
            // because a later position may settle the matter now.
            undecided = p;
        }
    }
    *resume = undecided >= 0 ? undecided : p;
    return false;
}
