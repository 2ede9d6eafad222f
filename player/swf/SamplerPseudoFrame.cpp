#include "player/swf/SamplerPseudoFrame.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Sampler.h"

namespace {

// The sampler's interned label, or null (an inert entry).
tolvane::String* samplerLabel(tolvane::AvmCore* core, const char* label) {
    return core && core->sampler ? core->sampler->lookupInternedName(label) : nullptr;
}

}  // namespace

SamplerPseudoFrame::SamplerPseudoFrame(tolvane::AvmCore* core, const char* label)
    : m_entry(core, samplerLabel(core, label)) {}
