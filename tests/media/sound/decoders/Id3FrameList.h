#pragma once

// Every text frame the tag reader returns for a tag, in order, as
// (frame id, UTF-8 text) pairs.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/sound/decoders/ID3V2.h"

namespace id3test {

using FrameList = std::vector<std::pair<std::string, std::string>>;

inline FrameList readFrames(ID3V2& reader, const std::vector<uint8_t>& bytes, int32_t contentVersion = 10)
{
    FrameList frames;
    if (reader.parseHeader(bytes.data(), int32_t(bytes.size())) < 0 && reader.end < 0)
        return frames;
    const char* id = nullptr;
    const char* text = nullptr;
    while (reader.nextFrame(&id, &text, contentVersion))
        frames.emplace_back(id, text);
    return frames;
}

inline FrameList readFrames(const std::vector<uint8_t>& bytes, int32_t contentVersion = 10)
{
    ID3V2 reader;
    return readFrames(reader, bytes, contentVersion);
}

}  // namespace id3test
