/*
 * Works out each answer on demand from the running front end, the active application descriptor or
 * the user defaults. Since no result is cached here, a change in one of those sources shows at the
 * next call, and callers that need a steady answer must keep their own copy.
 */
#include "shell/ios/CTPlayerConfiguration.h"

#include "host/found/UserDefaults.h"
#include "host/frontend/Frontend.h"
#include "shell/ios/CTAppDescriptor.h"

int32_t CTPlayerConfiguration::renderingEngineType()
{
    // The product's --render option stands over the descriptor, so that one
    // bundle can be played by either renderer.
    if (const host::Frontend* frontend = host::Frontend::current()) {
        switch (frontend->options().renderMode) {
        case host::RenderMode::Cpu:
            return kCpuEngine;
        case host::RenderMode::Gpu:
            return kGpuEngine;
        case host::RenderMode::Default:
            break;
        }
    }
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
    // The null test comes first, so having no active descriptor gives kCpuEngine, the same as a
    // mode other than "gpu".
    return descriptor && descriptor->renderMode() == "gpu" ? kGpuEngine : kCpuEngine;
}

bool CTPlayerConfiguration::textureUploadTracking()
{
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
    return descriptor && descriptor->wantsTextureUploadTracking() != 0;
}

bool CTPlayerConfiguration::isCoreSurfaceEnabled()
{
    return host::UserDefaults::standard().boolForKey(kCoreSurfaceKey);
}

bool CTPlayerConfiguration::isAccelerometerMuted()
{
    return host::UserDefaults::standard().boolForKey(kAccelerometerMutedKey);
}
