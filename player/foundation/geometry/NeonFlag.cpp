#include "player/foundation/geometry/NeonFlag.h"

std::atomic<bool> gNeonEnabled{false};
