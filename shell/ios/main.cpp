// The product executable. Until the application movie plays, it says plainly
// what this build can and cannot do yet: the README's list "What runs
// today", made into text at build time (StatusText.h), so that the two
// always say the same.
#include "StatusText.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: cosvela\n\nPrints what this build can do.\n");
            return 0;
        }
    }
    std::fputs(kStatusText, stdout);
    return 0;
}
