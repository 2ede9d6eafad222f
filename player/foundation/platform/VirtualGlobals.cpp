#include "player/foundation/platform/VirtualGlobals.h"

void VirtualGlobals::handleOemKey(const char*, const char*, int32_t) {}
