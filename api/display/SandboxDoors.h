// The doors of the sandbox bridges: code of another sandbox that reads a
// LoaderInfo's bridge gets a door of its own toplevel onto the bridged
// object, never the object itself. The door class lives with the desktop
// classes, above the display classes, and installs its maker here when it
// is linked in (null until then: such a read then answers null).
#pragma once

namespace tolvane {

class ScriptObject;
class Toplevel;

struct SandboxDoors {
    // A new door of the calling toplevel onto the target.
    ScriptObject* (*make)(Toplevel* calling, ScriptObject* target);

    static const SandboxDoors*& installed()
    {
        static const SandboxDoors* table = nullptr;
        return table;
    }
};

}  // namespace tolvane
