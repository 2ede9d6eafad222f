// Small services of the shell: the display scale (kept from its first
// reading).
#pragma once

class CTUtilities {
public:
    // Pixels per point: on the first call 1, or the main screen's scale when
    // the descriptor asks for the high display resolution; later calls
    // answer the stored value.
    static float scale();
    // The active descriptor's display mode is "high".
    static bool isHighResSupported();
    // Forgets the stored scale (a new process); for tests.
    static void resetScale();
};
