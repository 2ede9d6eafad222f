// The product executable. Until the application movie plays, it says plainly
// what this build can and cannot do yet.
#include <cstdio>
#include <cstring>

namespace {

const char kStatus[] =
    "cosvela: content runtime for the interactive movie cosvela_qdx\n"
    "\n"
    "This build does not play the application yet.\n"
    "\n"
    "What exists so far:\n"
    "  - the build, test and benchmark harness\n"
    "  - the garbage collector: page heap, heap limits, out-of-memory abort,\n"
    "    fixed-size memory, incremental mark and sweep, deferred reference\n"
    "    counting, write barriers, roots and weak references\n"
    "  - the virtual machine's values: UTF conversion, numbers, strings with\n"
    "    search and case mapping, lists, hashtables and text output\n"
    "  - the virtual machine's core object: interning, API versions,\n"
    "    namespaces, multinames and the name tables and caches, atom\n"
    "    conversions, equality, exceptions and error messages\n"
    "  - ABC loading: pools, methods, metadata, classes, scripts, traits,\n"
    "    bindings and slot layout, domains\n"
    "  - the ABC toolchain that writes the system's ActionScript byte-code blocks\n"
    "  - the player's clocks, numeric helpers, geometry, 8-bit strings,\n"
    "    text conversion and hash tables\n"
    "\n"
    "Not yet built: the rest of the ActionScript virtual machine,\n"
    "the compiled class libraries, the SWF player, the renderers, text,\n"
    "sound, video, network, storage and the application shell.\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: cosvela\n\nPrints what this build can do.\n");
            return 0;
        }
    }
    std::fputs(kStatus, stdout);
    return 0;
}
