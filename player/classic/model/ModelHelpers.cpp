/*
 * Maps small integer codes to other codes without keeping any state.
 */
#include "player/classic/model/ModelHelpers.h"

int versionClass(int version) {
    if (version < 10) {
        return 0;
    }
    return version == 10 ? 1 : 2;
}

int fontStyleFor(int style, int operation) {
    switch (operation) {
    case 1:
        // Style 0 gives 2, 1 and 2 give 3, and 3 gives 1.
        return style == 1 || style == 2 ? 3 : style == 3 ? 1 : 2;
    case 2:
        return style == 1 || style == 3 ? 2 : style == 2 ? 1 : 3;
    case 0:
        return style >= 1 && style <= 3 ? 0 : 1;
    default:
        return style;
    }
}
