// The process's image loader: PNG and JPEG bytes decoded by the player's own
// readers (the ones that decode a movie's bitmaps), so that the launch
// images and the player share one decoder. The shell's run installs it for
// the length of the run.
#pragma once

#include "host/cg/ImageLoader.h"

#include <memory>

class CTImageLoader final : public host::ImageLoader {
public:
    // Premultiplied 32-bit pixels of the scale; none for bytes that are
    // neither a PNG nor a JPEG image the readers take.
    std::shared_ptr<const host::Image> decode(std::span<const uint8_t> bytes, float scale) override;

    // Installs a loader for its lifetime, then puts back the one before.
    class Installation {
    public:
        Installation();
        ~Installation();
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;

    private:
        std::shared_ptr<host::ImageLoader> m_previous;
    };
};
