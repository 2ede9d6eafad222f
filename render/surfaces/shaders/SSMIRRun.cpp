// Running the program over pixel spans: the channels set up, the constants
// loaded, then one pass per row, the cancel byte read and the progress
// counter moved once per row.
#include <cfenv>
#include <cstring>

#include "render/surfaces/shaders/SSMIR.h"

namespace shaders {

namespace {

// Bytes of one channel value: 1 for 8-bit, 2 for 16-bit, 4 for floats.
int64_t valueBytes(const ChannelDescriptor& d)
{
    return d.kind() == ChannelDescriptor::kKind16Bit ? 2 : d.kind() == ChannelDescriptor::kKindFloat ? 4 : 1;
}

// A descriptor the run can use: bound, not empty, a known kind, four
// channels for the 8-bit and 16-bit kinds. Anything else ends the channel
// list as an unbound one does.
bool usable(const ChannelDescriptor& d)
{
    if (!d.data || d.width <= 0 || d.height <= 0)
        return false;
    switch (d.kind()) {
    case ChannelDescriptor::kKind8Bit:
    case ChannelDescriptor::kKind16Bit:
        return d.channels() == 4;
    case ChannelDescriptor::kKindFloat:
        return d.channels() > 0;
    default:
        return false;
    }
}

// Rounding to nearest even is what the conversions rely on; a thread that
// changed its mode gets the default back for the run.
class NearestRounding {
public:
    NearestRounding() : m_mode(std::fegetround())
    {
        if (m_mode != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    ~NearestRounding()
    {
        if (m_mode != FE_TONEAREST)
            std::fesetround(m_mode);
    }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
    int m_mode;
};

}  // namespace

void SSMIR::run(int span, int rows, int lanes)
{
    if (!program || static_cast<unsigned>(lanes - 1) >= 4)
        return;
    NearestRounding rounding;
    laneCount = endLane = lanes;
    firstLane = 0;
    spanLength = span;
    rowCount = rows;
    m_currentLane = 0;

    for (int i = 0; i < channelCount; ++i) {
        const ChannelDescriptor& d = descriptors[i];
        if (!usable(d)) {
            channelCount = i;
            break;
        }
        ChannelRecord& channel = channels[i];
        channel.batchStep[0] = 4.0f * channel.pixelStep[0];
        channel.batchStep[1] = 4.0f * channel.pixelStep[1];
        channel.data = reinterpret_cast<uintptr_t>(d.data);
        if (i == 0 || (channel.flags & ChannelRecord::kDirectFetch)) {
            const int64_t e = valueBytes(d);
            const int64_t n = d.channels();
            const int64_t skip = static_cast<int64_t>(d.stride) - e * static_cast<int64_t>(span) * n;
            channel.rowSkip = static_cast<int32_t>(skip);
            channel.step = (channel.flags & ChannelRecord::kDataFixed) ? 0 : static_cast<int32_t>(n * e);
        } else {
            channel.step = 0;
            channel.rowSkip = 0;
        }
    }

    for (uint32_t i = 0; i < m_instructionCount; ++i) {
        const Instruction& in = program[i];
        if (in.opcode != kConstant)
            continue;
        for (int l = 0; l < 4; ++l)
            std::memcpy(in.d + 4 * l, &in.word, sizeof in.word);
    }

    m_operationTable->runBegin(*this);
    for (int row = 0; row < rows; ++row) {
        if (cancelFlag && cancelFlag->load(std::memory_order_relaxed) != 0)
            break;
        if (progressCounter)
            progressCounter->fetch_add(1, std::memory_order_relaxed);
        pass();
    }
    m_operationTable->runEnd(*this);
}

void SSMIR::pass()
{
    position = 0;
    const Instruction* instructions = program;
    const uint32_t count = m_instructionCount;
    // While, not until equal: a span that is no multiple of the lanes ends
    // after its last batch instead of running on past the row.
    while (position < spanLength) {
        m_currentLane = 0;
        uint32_t i = 0;
        while (i < count) {
            i = instructions[i].operation(*this, instructions[i], i);
            if (i == kEndPass) {
                // The row's rest and its row end are skipped; the condition
                // state of a block cut short does not reach the next row.
                conditionDepth = 0;
                conditionMask = 0;
                m_switchedOff = 0;
                firstLane = 0;
                endLane = laneCount;
                return;
            }
        }
    }
    rowEnd();
}

void SSMIR::endBatch()
{
    position += laneCount;
    for (int i = 0; i < channelCount; ++i) {
        ChannelRecord& channel = channels[i];
        if (channel.flags & ChannelRecord::kDataMoves)
            channel.data += static_cast<uintptr_t>(static_cast<intptr_t>(channel.step) * laneCount);
        if (!(channel.flags & ChannelRecord::kCoordinatesInUse))
            continue;
        const bool grid = (channel.flags & ChannelRecord::kDirectFetch) != 0;
        for (int l = 0; l < laneCount; ++l) {
            channel.x[l] += channel.batchStep[0];
            if (!grid)
                channel.y[l] += channel.batchStep[1];
        }
    }
}

// Every caller that runs several rows steps (0, 1) a row: the row start
// moves by one per-row step, for grid channels as for the others.
void SSMIR::rowEnd()
{
    for (int i = 0; i < channelCount; ++i) {
        ChannelRecord& channel = channels[i];
        const bool grid = (channel.flags & ChannelRecord::kDirectFetch) != 0;
        if (i == 0 || grid)
            channel.data += static_cast<uintptr_t>(static_cast<intptr_t>(channel.rowSkip));
        if (!(channel.flags & ChannelRecord::kCoordinatesInUse))
            continue;
        for (int l = 0; l < 4; ++l) {
            channel.rowStartX[l] += channel.rowStep[0];
            channel.rowStartY[l] += channel.rowStep[1];
            channel.x[l] = channel.rowStartX[l];
            channel.y[l] = channel.rowStartY[l];
        }
    }
}

}  // namespace shaders
