#include "player/foundation/geometry/PathCommands.h"

namespace {

bool draws(int32_t command) {
    return command == kPathCommandLineTo || command == kPathCommandCurveTo || command == kPathCommandWideLineTo;
}

}  // namespace

bool pathStartsWithDrawCommands(const int32_t* first, const int32_t* end) {
    return end - first >= 2 && draws(first[0]) && draws(first[1]);
}

bool pathCommandFits(const float* coords, const float* coordsEnd, int32_t command) {
    if (command < 0 || command > kLastPathCommand) {
        return false;
    }
    return coordsEnd - coords >= 2 * kPathCommandPairs[command];
}
