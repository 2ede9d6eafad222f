/*
 * Chooses a camera backend by name and builds its inputs. Listing and creating both resolve the
 * name through videoInputBackend, so they agree as long as the argument and the environment stay
 * the same.
 */
#include "host/video/VideoInput.h"

#include <cstdlib>

#include "host/video/SyntheticVideoInput.h"
#include "host/video/V4l2VideoInput.h"

namespace host {

std::string videoInputBackend(const char* backend)
{
    if (backend && *backend)
        return backend;
    const char* chosen = std::getenv("ZINTH_VIDEO");
    return chosen && *chosen ? chosen : "v4l2";
}

std::vector<std::string> listVideoInputs(const char* backend)
{
    std::string kind = videoInputBackend(backend);
    if (kind == "synthetic")
        return {kSyntheticCameraName};
    std::vector<std::string> names;
    if (kind == "v4l2") {
        // The device is opened again for its name; one that vanished in between leaves an empty
        // name in its place.
        for (const std::string& path : V4l2VideoInput::devicePaths())
            names.push_back(V4l2VideoInput::probe(path));
    }
    return names;
}

std::unique_ptr<VideoInput> createVideoInput(int32_t index, const char* backend)
{
    std::string kind = videoInputBackend(backend);
    if (kind == "synthetic")
        return index == 0 ? std::make_unique<SyntheticVideoInput>() : nullptr;
    if (kind == "v4l2") {
        // The devices are enumerated afresh, so index fits an earlier list only if no device came
        // or went since.
        std::vector<std::string> paths = V4l2VideoInput::devicePaths();
        if (index >= 0 && static_cast<size_t>(index) < paths.size())
            return std::make_unique<V4l2VideoInput>(paths[static_cast<size_t>(index)]);
    }
    return nullptr;
}

}  // namespace host
