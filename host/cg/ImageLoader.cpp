/*
 * Finds, reads and decodes images through one process-wide loader, and keeps the named ones in a
 * map. A named lookup tries the map, then the bundle's files, and stores what it decoded. One
 * mutex guards both loader and map; it is released while files are read and decoded.
 */
#include "host/cg/ImageLoader.h"

#include "host/found/Bundle.h"
#include "host/found/FileBytes.h"

#include <map>
#include <tuple>
#include <mutex>
#include <utility>

namespace host {

namespace {

struct LoaderState {
    std::mutex lock;
    std::shared_ptr<ImageLoader> loader;
    // (bundle path, name, scale) → image.
    std::map<std::tuple<std::string, std::string, float>, std::shared_ptr<const Image>> named;
};

LoaderState& loaderState() {
    // Never deleted, so the state stays usable while other static objects are destroyed at exit.
    static LoaderState* const state = new LoaderState;
    return *state;
}

// The name split into its stem and extension; a name without one is a PNG.
std::pair<std::string, std::string> stemAndType(std::string_view name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot counts only after the last slash and not as the first character: "a.b/icon" and
    // ".icon" stay whole with type "png", while "icon.jpg" splits into "icon" and "jpg".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) || dot == 0) {
        return {std::string(name), "png"};
    }
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

}  // namespace

void ImageLoader::install(std::shared_ptr<ImageLoader> loader) {
    LoaderState& state = loaderState();
    std::lock_guard<std::mutex> hold(state.lock);
    state.loader = std::move(loader);
    state.named.clear();
}

std::shared_ptr<ImageLoader> ImageLoader::installed() {
    LoaderState& state = loaderState();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.loader;
}

std::shared_ptr<const Image> ImageLoader::imageWithContentsOfFile(const std::string& path, float scale) {
    // This copy keeps the loader alive through the decode even if another thread installs a new
    // one.
    const std::shared_ptr<ImageLoader> loader = installed();
    if (!loader) {
        return nullptr;
    }
    const std::optional<std::string> bytes = readWholeFile(path, kMaximumFileBytes, nullptr);
    if (!bytes) {
        return nullptr;
    }
    return loader->decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), scale);
}

std::shared_ptr<const Image> ImageLoader::imageNamed(std::string_view name, float screenScale) {
    const std::shared_ptr<Bundle> bundle = Bundle::main();
    if (!bundle || name.empty() || !installed()) {
        return nullptr;
    }
    // The scale in the key is the screen's, not the image's: a plain file found for scale 2 is
    // kept under 2 with image scale 1.
    const auto key = std::make_tuple(bundle->path(), std::string(name), screenScale);
    {
        // The block ends the lock before decoding, because installed() takes the same
        // non-recursive mutex.
        LoaderState& state = loaderState();
        std::lock_guard<std::mutex> hold(state.lock);
        const auto found = state.named.find(key);
        if (found != state.named.end()) {
            return found->second;
        }
    }
    const auto [stem, type] = stemAndType(name);
    std::shared_ptr<const Image> image;
    if (screenScale >= 2) {
        if (const auto path = bundle->pathForResource(stem + "@2x", type)) {
            image = imageWithContentsOfFile(*path, 2);
        }
    }
    // Also reached when the "@2x" file exists but does not decode.
    if (!image) {
        if (const auto path = bundle->pathForResource(stem, type)) {
            image = imageWithContentsOfFile(*path, 1);
        }
    }
    // Failures are not kept, so a later call searches again.
    if (image) {
        LoaderState& state = loaderState();
        std::lock_guard<std::mutex> hold(state.lock);
        state.named.emplace(key, image);
    }
    return image;
}

void ImageLoader::clearNamedImages() {
    LoaderState& state = loaderState();
    std::lock_guard<std::mutex> hold(state.lock);
    state.named.clear();
}

}  // namespace host
