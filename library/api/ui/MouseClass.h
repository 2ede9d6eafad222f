// The native side of Mouse: the class object whose static natives show and
// hide the pointer and read and set the cursor the script asks for (the
// view of the player chooses the shown cursor from it). new Mouse() is
// refused before any constructor runs.
#pragma once

#include "vm/objects/ClassClosure.h"

namespace tolvane {

class MouseCursorDataObject;
class String;

class MouseClass final : public ClassClosure {
public:
    explicit MouseClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // new Mouse() raises ArgumentError 2012 naming the class.
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives
    void hide();
    void show();
    // Whether the platform shows a cursor.
    bool get_supportsCursor();
    // The script's cursor as a MouseCursor value; a state out of range is
    // reset to "auto".
    String* get_cursor();
    // TypeError 2007 for null, ArgumentError 2008 for a name that is not a
    // MouseCursor value (exact case); the view then chooses the cursor again.
    void set_cursor(String* value);
    // Native cursors are not offered: these change nothing.
    void registerCursor(String*, MouseCursorDataObject*) {}
    void unregisterCursor(String*) {}
    bool get_supportsNativeCursor() { return false; }
};

}  // namespace tolvane
