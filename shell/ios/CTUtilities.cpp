#include "shell/ios/CTUtilities.h"

#include "host/ui/Screen.h"
#include "shell/ios/CTAppDescriptor.h"

#include <optional>

namespace {

std::optional<float> s_scale;

}  // namespace

float CTUtilities::scale()
{
    if (!s_scale)
        s_scale = isHighResSupported() ? host::Screen::main().scale() : 1.0f;
    return *s_scale;
}

bool CTUtilities::isHighResSupported()
{
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
    return descriptor && descriptor->displayMode() == "high";
}

void CTUtilities::resetScale()
{
    s_scale.reset();
}
