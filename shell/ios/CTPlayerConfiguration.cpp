#include "shell/ios/CTPlayerConfiguration.h"

#include "host/found/UserDefaults.h"
#include "shell/ios/CTAppDescriptor.h"

int32_t CTPlayerConfiguration::renderingEngineType()
{
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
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
