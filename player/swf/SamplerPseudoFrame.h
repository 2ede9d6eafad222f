// Time spent in a stretch of movie work is accounted by the VM core's
// sampler to a label ("[swf]", "[abc-decode]", "[parse-query-string]"): an
// entry of the core's call-stack chain, pushed for the object's lifetime.
// Without a core, without a sampler, or when the sampler never registered
// the label, the entry is inert and nothing is pushed.
#pragma once

#include "vm/core/CallStackEntry.h"

namespace tolvane {
class AvmCore;
}

class SamplerPseudoFrame {
public:
    SamplerPseudoFrame(tolvane::AvmCore* core, const char* label);
    SamplerPseudoFrame(const SamplerPseudoFrame&) = delete;
    SamplerPseudoFrame& operator=(const SamplerPseudoFrame&) = delete;

    // Whether an entry was pushed.
    bool active() const { return m_entry.core != nullptr; }

private:
    tolvane::CallStackEntry m_entry;
};
