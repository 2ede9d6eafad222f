// Images from encoded bytes and from the application bundle.
//
// The host has no image decoder of its own: the shell installs one that
// calls the player's PNG reader, so that one decoder serves the player and
// the launch images alike. Without an installed loader nothing is decoded.
//
// imageNamed finds a resource of the main bundle as the view framework
// does: a name without an extension is taken as a PNG file; on a screen of
// scale 2 the "@2x" form of the name ("Default@2x.png") is tried first and
// gives an image of scale 2. Images found are kept by name and scale, so
// asking again answers the same image.
#pragma once

#include "host/cg/Image.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace host {

class ImageLoader {
public:
    // Encoded bytes larger than this are not read.
    static constexpr size_t kMaximumFileBytes = 64u << 20;

    virtual ~ImageLoader() = default;
    // The decoded image, with `scale` as its scale; none for bytes that are
    // not an image this loader reads.
    virtual std::shared_ptr<const Image> decode(std::span<const uint8_t> bytes, float scale) = 0;

    // The process's loader (none until installed). Installing another one
    // empties the cache of named images.
    static void install(std::shared_ptr<ImageLoader> loader);
    static std::shared_ptr<ImageLoader> installed();

    // The decoded file at a path; none when it cannot be read or decoded.
    static std::shared_ptr<const Image> imageWithContentsOfFile(const std::string& path, float scale = 1);
    // A resource image of the main bundle (see above); none without a loader,
    // without a main bundle, or when no file of the name decodes.
    static std::shared_ptr<const Image> imageNamed(std::string_view name, float screenScale);
    static void clearNamedImages();
};

}  // namespace host
