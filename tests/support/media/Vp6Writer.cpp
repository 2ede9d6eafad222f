/*
 * Assembles VP6 frames and their wrappers byte by byte, with one repeated byte in place of coded
 * picture data. A key frame carries its dimensions, an inter frame only the frame byte. Either
 * result can go into vp6AlphaFrame or vp6Payload, which put their own bytes in front and copy the
 * data unchanged.
 */
#include "tests/support/media/Vp6Writer.h"

namespace mediatest {

namespace {

// Bit 7 set: an inter frame. Bits 6-1: the quantiser. Bit 0 clear: the
// coefficients are not in a separate partition.
uint8_t frameByte(bool inter, int32_t quantiser)
{
    // The mask keeps the quantiser out of bit 7. Quantiser 10 gives 0x14 for a key frame and 0x94
    // for an inter frame.
    return uint8_t((inter ? 0x80 : 0) | (quantiser & 0x3F) << 1);
}

}  // namespace

std::vector<uint8_t> vp6KeyFrame(const Vp6KeyFrame& frame)
{
    std::vector<uint8_t> out;
    out.push_back(frameByte(false, frame.quantiser));
    // Version 0, profile 3 (no coefficient offset field), progressive.
    out.push_back(0x06);
    // Coded and displayed sizes are equal, and each count is cut to one byte.
    out.push_back(uint8_t(frame.rowsMb));
    out.push_back(uint8_t(frame.columnsMb));
    out.push_back(uint8_t(frame.rowsMb));
    out.push_back(uint8_t(frame.columnsMb));
    out.resize(out.size() + frame.payloadBytes, frame.fill);
    return out;
}

std::vector<uint8_t> vp6InterFrame(int32_t quantiser, uint8_t fill, size_t payloadBytes)
{
    std::vector<uint8_t> out;
    out.push_back(frameByte(true, quantiser));
    out.resize(out.size() + payloadBytes, fill);
    return out;
}

std::vector<uint8_t> vp6AlphaFrame(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& alpha)
{
    std::vector<uint8_t> out;
    const size_t n = picture.size();
    // Only the low 24 bits are kept; a default key frame of 2006 bytes gives 00 07 D6.
    out.push_back(uint8_t(n >> 16));
    out.push_back(uint8_t(n >> 8));
    out.push_back(uint8_t(n));
    out.insert(out.end(), picture.begin(), picture.end());
    out.insert(out.end(), alpha.begin(), alpha.end());
    return out;
}

std::vector<uint8_t> vp6Payload(int32_t frameType, int32_t codec, uint8_t adjustment, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    out.push_back(uint8_t((frameType & 0x0F) << 4 | (codec & 0x0F)));
    out.push_back(adjustment);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace mediatest
