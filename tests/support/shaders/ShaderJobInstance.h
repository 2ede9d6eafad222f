// A shader job's program instance over the interpreter, as the tests'
// instance maker hands it out (this system builds no program from shader
// byte code, so only tests make programs). The job manager runs blocks of
// rows from several threads at once: each block takes a free interpreter of
// the set (17: the first and its 16 copies, made with the instance so that
// no block reads another's records), runs the block's rows on it in output
// coordinates and gives it back.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "api/display/ShaderProgramInstance.h"
#include "render/surfaces/shaders/SSMIR.h"
#include "render/surfaces/shaders/ShaderSpans.h"

namespace shader_test {

class ShaderJobInstance final : public tolvane::ShaderProgramInstance {
public:
    // inputs: the images the program samples (channel 0 is each block's
    // output). Null when the program is refused.
    static ShaderJobInstance* create(std::vector<uint8_t> program, const shaders::ChannelDescriptors& inputs,
                                     int32_t channels)
    {
        auto* instance = new ShaderJobInstance(std::move(program), inputs, channels);
        if (!instance->m_first || !instance->m_first->hasProgram()) {
            instance->release();
            return nullptr;
        }
        return instance;
    }

    int32_t outputChannels() const override { return m_channels; }

    bool run(const tolvane::ShaderRunBlock& block) override
    {
        if (!m_first || !block.output)
            return false;
        const int k = acquire();
        shaders::ShaderBand band;
        band.image = block.rows - static_cast<intptr_t>(block.firstRow) * block.output->rowBytes;
        band.stride = block.output->rowBytes;
        band.format = block.output->format;
        band.firstRow = block.firstRow;
        band.rowCount = block.rowCount;
        band.firstColumn = block.firstColumn;
        band.columnCount = block.columnCount;
        band.rowsDone = block.rowsDone;
        band.cancelled = block.cancelled;
        const bool done = shaders::runShaderBand(*m_set[k], 0, band);
        m_busy.fetch_and(~(1u << k), std::memory_order_release);
        return done;
    }

private:
    ShaderJobInstance(std::vector<uint8_t> program, const shaders::ChannelDescriptors& inputs, int32_t channels)
        : m_program(std::move(program)), m_channels(channels)
    {
        m_first = shaders::createInterpreters({m_program.data(), m_program.size()}, inputs, true);
        if (!m_first)
            return;
        m_set[0] = m_first;
        for (int k = 1; k < kShaderInterpreterSetSize; ++k)
            m_set[k] = m_first->workers()[k];
        // Copies 1 to 15 take the first one's inputs now; the sixteenth
        // (never handed to a render worker) is made with the same inputs.
        for (int k = 1; k < kShaderInterpreterSetSize - 1; ++k)
            m_first->copyToWorker(k);
    }
    ~ShaderJobInstance() override { shaders::destroyInterpreters(m_first); }

    // A free interpreter of the set; a block never waits long: the job
    // manager runs at most 16 blocks at a time.
    int acquire()
    {
        for (;;) {
            uint32_t busy = m_busy.load(std::memory_order_relaxed);
            for (int k = 0; k < kShaderInterpreterSetSize; ++k) {
                if (!(busy & (1u << k)) &&
                    m_busy.compare_exchange_weak(busy, busy | (1u << k), std::memory_order_acquire))
                    return k;
            }
            std::this_thread::yield();
        }
    }

    std::vector<uint8_t> m_program;
    int32_t m_channels;
    shaders::SSMIR* m_first = nullptr;
    shaders::SSMIR* m_set[kShaderInterpreterSetSize] = {};
    std::atomic<uint32_t> m_busy{0};
};

}  // namespace shader_test
