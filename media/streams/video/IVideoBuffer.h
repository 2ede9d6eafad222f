// The texture side of a GPU video canvas (Canvas::videoBuffer): a decoder
// uploads each decoded frame's planes through it. The GL display context
// makes such a canvas (the video frame texture) for a decoder whose node is
// drawn by a GPU display list.
#pragma once

#include <cstdint>

struct YUVImage;

class IVideoBuffer {
public:
    virtual ~IVideoBuffer() = default;
    // False when the texture lost its content or can no longer be drawn.
    virtual bool isValid() = 0;
    // Whether the texture can carry an alpha plane.
    virtual bool acceptsAlpha() = 0;
    // An upload: begin with the decoded image (false: nothing is uploaded),
    // the planes with their strides and the canvas height, then end.
    virtual bool begin(const YUVImage* image) = 0;
    virtual void uploadPlanes(const uint8_t* y, int32_t yStride, const uint8_t* u, const uint8_t* v, int32_t uvStride,
                              int32_t height) = 0;
    virtual void end() = 0;
};
