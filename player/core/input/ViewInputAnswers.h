// What the view's notifications need of the display classes: the stage's
// soft-keyboard rectangle and the input-method client of an interactive
// object live above the core player, so the view asks through this table,
// which the display classes install when they are linked in (null until
// then: the rectangle is kept by the view alone and a composition without a
// classic field goes nowhere).
#pragma once

#include <cstdint>

struct TextBuffer;

namespace tolvane {
class ScriptObject;
}

struct ViewInputAnswers {
    // The stage's softKeyboardRect becomes a new Rectangle of the values
    // (stage pixels); nothing when the object is no stage.
    void (*setSoftKeyboardRect)(tolvane::ScriptObject* stage, int32_t x, int32_t y, int32_t width, int32_t height);
    // The object's input-method client takes the composition's text
    // (confirmComposition with the flag as its preserve-selection flag);
    // nothing when the object is no interactive object.
    void (*confirmComposition)(tolvane::ScriptObject* object, const TextBuffer& text, bool preserveSelection);

    static const ViewInputAnswers*& installed()
    {
        static const ViewInputAnswers* table = nullptr;
        return table;
    }
};

// Installs the display classes' answers (defined with them, run when they
// are loaded).
void installViewInputAnswers();
