// The text part of the core player: what the classic text fields reach the
// player through (their services, the full path of a bound variable, a
// field node's device matrix), their drawing and stage-rectangle report,
// their font lookup and variable bindings, and a field for measuring text.
// Defined in text/.
#pragma once

#include "player/core/sound/SoundPart.h"

class CoreTextPart : public CoreSoundPart {
public:
    using CoreSoundPart::CoreSoundPart;

    // ---- classic text fields (CorePlayerRichEdit.cpp): the services a
    // node's RichEdit reaches the player through, the full path of a bound
    // variable ("_level0" before a path starting with "/", then ":" and the
    // name; new, Krgc::systemAlloc) and a field node's matrix to device
    // pixels.
    RichEditAnswers* richEditAnswers();
    char* fullVariablePath(ScriptThread* scope, const char* name);
    void fieldDeviceMatrix(SObject* node, bool embeddedFonts, MATRIX* out);
    // "scroll" (first visible line + 1) and "maxscroll" (largest scroll line
    // + 1) of an object whose bound name leads to a text field; false for
    // other names and objects.
    bool boundFieldScrollMember(ScriptObject* obj, ScriptAtom name, ScriptAtom* out);
    // A field without a node for measuring text in a format (the caller
    // deletes it).
    RichEdit* newMeasuringRichEdit(const ECharFormat* format);
    // The fields' cache of resolved device fonts, which the device text of
    // static text shares.
    DeviceFontCache& deviceFontCache();

    // ---- classic text fields' drawing and their stage-rectangle report
    // (CorePlayerTextDraw.cpp): the fields' RichEditStageHooks answered by
    // this player (the API version word, the window's text focus with the
    // host's native text input shown, the node's stage bounds handed to the
    // host view through setTextInputBounds). The host view says whether its
    // native text input is shown.
    RichEditStageHooks* richEditStageAnswers();
    void setNativeTextInputShown(bool shown) { m_nativeTextInputShown = shown; }
    bool nativeTextInputShown() const { return m_nativeTextInputShown; }

    // ---- classic text fields' font lookup and bindings (CorePlayerTextLookups.cpp)
    // The embedded font of a name and style (bits 0 bold, 1 italic) for a
    // field, searched in the movie that defined the field (a script-made
    // field: its timeline's movie); null when none.
    SCharacter* lookupFontForText(RichEdit* field, const char* name, uint8_t style);
    // Every edit-text node of the subtree (top included) registers its
    // variable binding again, under the scope it has now.
    void refreshTextBindings(SObject* top);

    // ---- The focused text field kept across a timeline rewind
    // (CorePlayerTextFocusKeep.cpp): the outermost rebuild saves its state
    // before the replay, a field placed again at its depth with its
    // variable name takes the state and the focus back once, and the state
    // goes when the rebuild ends (beginRebuild and endRebuild answer the
    // SWF layer).
    void saveFocusedTextField(DisplayList* list);
};
