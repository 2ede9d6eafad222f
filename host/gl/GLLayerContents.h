// The contents of a layer that shows GL drawing.
//
// The GPU renderer draws into framebuffer objects of a surfaceless context
// and presents; what it presented last is read back into an image, which a
// layer holding these contents shows (the front ends composite it like an
// image, in a window and headless alike). The GL drawable the renderer draws
// through implements this.
#pragma once

#include "host/cg/Image.h"

#include <cstdint>
#include <memory>

namespace host {

class GLLayerContents {
public:
    virtual ~GLLayerContents() = default;
    // The last presented frame, none before the first present.
    virtual std::shared_ptr<const Image> presentedImage() const = 0;
    // Presents so far.
    virtual uint64_t presentCount() const = 0;
};

}  // namespace host
