/*
 * Cuts a rectangle of shader pixels into interpreter calls and points each call at its image
 * bytes. runShaderBand fills descriptor 0 and the channel records, then hands over to runRect,
 * which needs both set for the rectangle's first pixel. The progress counter and cancel flag are
 * lent to the interpreter for one band only.
 */
#include "render/surfaces/shaders/ShaderSpans.h"

#include <cstring>

namespace shaders {

// With x0 = 8 and dx = 1 the lanes sit at x = 8.5, 9.5, 10.5 and 11.5, the centres of pixels 8 to
// 11.
void placeLanes(ChannelRecord& channel, float x0, float y0, float dx, float dy, float rowDx, float rowDy)
{
    for (int i = 0; i < 4; ++i) {
        channel.x[i] = channel.rowStartX[i] = x0 + 0.5f + static_cast<float>(i) * dx;
        channel.y[i] = channel.rowStartY[i] = y0 + 0.5f + static_cast<float>(i) * dy;
    }
    channel.pixelStep[0] = dx;
    channel.pixelStep[1] = dy;
    channel.rowStep[0] = rowDx;
    channel.rowStep[1] = rowDy;
}

int32_t pixelBytesOf(uint8_t format)
{
    switch (format & 0xF) {
    case ChannelDescriptor::kKind8Bit:
        return 4;
    case ChannelDescriptor::kKind16Bit:
        return 8;
    default:
        return 4 * (format >> 4);
    }
}

void runRect(SSMIR& s, int width, int rows)
{
    if (width <= 0 || rows <= 0)
        return;
    // Clearing the low two bits rounds down to a multiple of 4: width 10 gives grouped 8 and rest
    // 2, width 3 gives 0 and 3.
    const int grouped = width & ~3;
    const int rest = width - grouped;
    // The records as the caller set them, for the short call's start.
    ChannelRecord start[kChannelCount];
    if (rest && grouped)
        std::memcpy(start, s.channels, sizeof start);
    if (grouped)
        s.run(grouped, rows, 4);
    if (!rest)
        return;
    if (grouped) {
        std::memcpy(s.channels, start, sizeof start);
        for (ChannelRecord& c : s.channels) {
            // With grouped 8 and a step of 1, lanes at 0.5 to 3.5 move to 8.5 to 11.5.
            const float mx = static_cast<float>(grouped) * c.pixelStep[0];
            const float my = static_cast<float>(grouped) * c.pixelStep[1];
            for (int i = 0; i < 4; ++i) {
                c.x[i] = c.rowStartX[i] = c.x[i] + mx;
                c.y[i] = c.rowStartY[i] = c.y[i] + my;
            }
        }
    }
    ChannelDescriptor& out = s.descriptors[0];
    uint8_t* const given = out.data;
    if (given)
        out.data = given + static_cast<intptr_t>(grouped) * pixelBytesOf(out.format);
    // Each row counts once: the short call's rows were counted by the first.
    std::atomic<uint32_t>* const counter = s.progressCounter;
    if (grouped)
        s.progressCounter = nullptr;
    s.run(rest, rows, rest);
    s.progressCounter = counter;
    out.data = given;
}

bool runShaderBand(SSMIR& first, int k, const ShaderBand& band)
{
    SSMIR* s = first.copyToWorker(k);
    if (!s || !s->hasProgram())
        return false;
    // Tested after the program check, so an empty band still answers false when the interpreter
    // could not have run it.
    if (band.rowCount <= 0 || band.columnCount <= 0)
        return true;
    ChannelDescriptor& out = s->descriptors[0];
    out.width = static_cast<int16_t>(band.columnCount);
    out.height = static_cast<int16_t>(band.rowCount);
    out.format = band.format;
    out.stride = band.stride;
    // With stride 400, first row 2, first column 3 and 4-byte pixels, the output starts 812 bytes
    // past image.
    out.data = band.image + static_cast<intptr_t>(band.firstRow) * band.stride +
               static_cast<intptr_t>(band.firstColumn) * pixelBytesOf(band.format);
    for (ChannelRecord& c : s->channels)
        placeLanes(c, static_cast<float>(band.firstColumn), static_cast<float>(band.firstRow));
    s->progressCounter = band.rowsDone;
    s->cancelFlag = band.cancelled;
    s->channelCount = kChannelCount;
    runRect(*s, band.columnCount, band.rowCount);
    // The caller owns both atomics, so the interpreter must not hold on to them after the band.
    s->progressCounter = nullptr;
    s->cancelFlag = nullptr;
    return true;
}

}  // namespace shaders
