#include "render/surfaces/shaders/SSMIRShaderState.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "render/surfaces/shaders/ShaderSpans.h"

namespace shaders {

namespace {

ChannelDescriptor span16(const RPixel* pixels, int32_t width)
{
    ChannelDescriptor d;
    d.width = static_cast<int16_t>(width);
    d.height = 1;
    d.format = ChannelDescriptor::kFourShorts;
    d.stride = width * static_cast<int32_t>(sizeof(RPixel));
    d.data = reinterpret_cast<uint8_t*>(const_cast<RPixel*>(pixels));
    return d;
}

std::atomic<int> g_liveStates{0};

}  // namespace

int SSMIRShaderState::liveStates()
{
    return g_liveStates.load(std::memory_order_relaxed);
}

SSMIRShaderState* SSMIRShaderState::create(const ShaderIR& program, const ChannelDescriptors& inputs, bool several)
{
    SSMIR* first = createInterpreters(program, inputs, several);
    if (!first)
        return nullptr;
    if (!first->hasProgram()) {
        destroyInterpreters(first);
        return nullptr;
    }
    SSMIRShaderState* made = nullptr;
    try {
        made = new SSMIRShaderState(first, true);
    } catch (...) {
        destroyInterpreters(first);
        throw;
    }
    g_liveStates.fetch_add(1, std::memory_order_relaxed);
    // From here the state owns the set: a failure while its slots are made
    // takes the state, its slots and the set apart.
    std::unique_ptr<SSMIRShaderState> state(made);
    // The copies are made now, on the thread that makes the state: a slot's
    // state never reads the first interpreter while it runs.
    for (int k = 1; k < kShaderInterpreterSetSize - 1; ++k) {
        if (SSMIR* worker = first->copyToWorker(k))
            state->m_slots[k - 1].reset(new SSMIRShaderState(worker, false));
    }
    return state.release();
}

SSMIRShaderState::~SSMIRShaderState()
{
    for (auto& slot : m_slots)
        slot.reset();
    if (m_ownsSet) {
        destroyInterpreters(m_interpreter);
        g_liveStates.fetch_sub(1, std::memory_order_relaxed);
    }
}

PixelShaderState* SSMIRShaderState::copyForThreadSlot(int32_t slot)
{
    if (slot == 0)
        return this;
    if (slot < 1 || slot >= kShaderInterpreterSetSize - 1 || !m_slots[slot - 1])
        return nullptr;
    SSMIRShaderState* copy = m_slots[slot - 1].get();
    // Set when the fill is prepared, before any thread draws.
    std::memcpy(copy->inputs, inputs, sizeof inputs);
    copy->outputStride = outputStride;
    copy->pixelsPerRun = pixelsPerRun;
    return copy;
}

void SSMIRShaderState::runInterpreter(int32_t count, int32_t step, int32_t groupSize)
{
    if (count <= 0 || !output)
        return;
    if (step == 1) {
        runSpan(count, groupSize, output, 0.0f);
        return;
    }
    // Output pixels step apart: one pixel a call.
    RPixel* const first = output;
    for (int32_t i = 0; i < count; ++i)
        runSpan(1, 1, first + static_cast<intptr_t>(i) * step, static_cast<float>(i));
    output = first;
}

void SSMIRShaderState::runSpan(int32_t count, int32_t groupSize, RPixel* out, float shift)
{
    SSMIR& s = *m_interpreter;
    s.channelCount = kChannelCount;
    s.descriptors[0] = span16(out, count);
    if (background) {
        s.descriptors[1] = span16(background, count);
        const bool constant = (flags & kSourceIsConstant) != 0;
        s.descriptors[2] = span16(foreground, constant ? 1 : count);
        for (int c = 0; c < 3; ++c)
            placeLanes(s.channels[c], shift, 0.0f);
    } else {
        const float dx = positionStep[0];
        const float dy = positionStep[1];
        for (int c = 0; c < kChannelCount; ++c) {
            ChannelRecord& channel = s.channels[c];
            const float* m = c == 0 ? nullptr : inputs[c].scale;
            for (int i = 0; i < 4; ++i) {
                const float x = positionX[i] + shift * dx;
                const float y = positionY[i] + shift * dy;
                channel.x[i] = channel.rowStartX[i] = m ? m[0] * x + m[1] * y : x;
                channel.y[i] = channel.rowStartY[i] = m ? m[2] * x + m[3] * y : y;
            }
            channel.pixelStep[0] = m ? m[0] * dx + m[1] * dy : dx;
            channel.pixelStep[1] = m ? m[2] * dx + m[3] * dy : dy;
            channel.rowStep[0] = 0.0f;
            channel.rowStep[1] = 1.0f;
            channel.samplingOffset[0] = c == 0 ? positionOffset[0] : inputs[c].offsets[0];
            channel.samplingOffset[1] = c == 0 ? positionOffset[1] : inputs[c].offsets[1];
        }
    }
    // The rasteriser's calls cut spans into whole batches; another cut runs
    // as the callers' convention does rather than past the span.
    if (groupSize >= 1 && groupSize <= 4 && count % groupSize == 0)
        s.run(count, 1, groupSize);
    else
        runRect(s, count, 1);
}

void destroyShaderState(PixelShaderState* state)
{
    delete static_cast<SSMIRShaderState*>(state);
}

}  // namespace shaders
