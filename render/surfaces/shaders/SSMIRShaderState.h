// The rasteriser's pixel-shader state run by the software interpreter: blend
// mode 15 and shader fills hand it spans of 8-byte pixels (16-bit channels
// on the 0..255 scale).
//
// Channels: 0 the output span. A blend shader (background set) reads the
// background span on channel 1 and the foreground on channel 2 (one pixel
// for all when the source is constant), each lane at the centre of its
// pixel of the span. A shader fill (no background) places channel 0's lanes
// at the fill positions the rasteriser sets (positionX/Y, stepping
// positionStep a pixel), and every input channel i at the same positions
// through input slot i's 2 x 2 scale and sampling offsets; its inputs are the
// images bound when the state was made.
#pragma once

#include <memory>

#include "render/software/PixelShaderState.h"
#include "render/surfaces/shaders/SSMIR.h"

namespace shaders {

class SSMIRShaderState final : public PixelShaderState {
public:
    // A state over a new interpreter set for the program; inputs binds the
    // fill's images (channel 0 is the output and is set by every run).
    // several: thread slots 1 to 15 get states over the worker copies. Null
    // when the interpreters cannot be made or the program is refused.
    static SSMIRShaderState* create(const ShaderIR& program, const ChannelDescriptors& inputs, bool several);
    ~SSMIRShaderState();

    void runInterpreter(int32_t count, int32_t step, int32_t groupSize) override;
    // Slot 0: this state; 1 to 15: the state over worker copy k (made with
    // the set; the input slots are this state's); null for any other slot
    // or without worker copies.
    PixelShaderState* copyForThreadSlot(int32_t slot) override;

    SSMIR* interpreter() const { return m_interpreter; }

    // The states create() made that are not destroyed yet, over the process
    // (each owns an interpreter set): what shows a state leaked or freed twice.
    static int liveStates();

private:
    explicit SSMIRShaderState(SSMIR* interpreter, bool owner) : m_interpreter(interpreter), m_ownsSet(owner) {}
    void runSpan(int32_t count, int32_t groupSize, RPixel* output, float shift);

    SSMIR* m_interpreter;
    bool m_ownsSet;
    std::unique_ptr<SSMIRShaderState> m_slots[kShaderInterpreterSetSize - 1];
};

// Destroys a state made by SSMIRShaderState::create (the player's blend
// shaders are), its interpreters with it; null does nothing.
void destroyShaderState(PixelShaderState* state);

}  // namespace shaders
