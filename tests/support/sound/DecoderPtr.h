#pragma once

// A decoder owned by a test, deleted through its virtual destructor.

#include <memory>

#include "media/sound/decoders/CSoundDecomp.h"

namespace soundtest {

struct DecoderDelete {
    void operator()(CSoundDecomp* decoder) const { delete decoder; }
};
using DecoderPtr = std::unique_ptr<CSoundDecomp, DecoderDelete>;

}  // namespace soundtest
