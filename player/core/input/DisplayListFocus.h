// DisplayListFocus: the keyboard focus of one display list, as the core
// player manages it. Each display list keeps one focused node (a button, a
// sprite or an editable text field); this class moves it by script, by the
// pointer, by the Tab key and by the arrow keys, keeps the text-editing
// focus of text fields in step with it, keeps the focus rectangle, and
// raises the focus notifications of both object models (the classic
// "onKillFocus", "onSetFocus" and "Selection" calls, and the focusOut and
// focusIn events).
//
// The display list holds the focused node; the rest of the state (the tab
// focus node with its rectangle, the text-editing focus, the focus saved
// across deactivation) is the player's record for the list. The object is a
// short-lived handle: make one where a focus operation is needed.
#pragma once

#include "player/core/CorePlayer.h"

#include <cstdint>
#include <vector>

class DisplayList;
class SObject;

class DisplayListFocus {
public:
    // Reasons of a focus change.
    static constexpr uint8_t kReasonScript = 0;
    static constexpr uint8_t kReasonPointer = 1;
    static constexpr uint8_t kReasonKey = 2;
    static constexpr uint8_t kReasonRestore = 3;
    static constexpr uint8_t kReasonDeactivate = 4;
    static constexpr uint8_t kReasonActivate = 5;
    // Key codes of the moves offered to script.
    static constexpr uint32_t kTabKeyCode = 9;
    // Arrow directions: 0 up, 1 down, 2 right, 3 left.
    static constexpr uint32_t kArrowKeyCodes[4] = {38, 40, 39, 37};

    using TabStop = CorePlayer::TabOrderEntry;

    DisplayListFocus(CorePlayer* player, DisplayList* list);

    // The full focus change.
    void setFocus(SObject* node, uint8_t reason, bool redraw, uint32_t keyCode);
    // Moves the text-editing focus; true when the caret went into a field
    // that was not already editing.
    bool setTextFocus(SObject* field, bool beginEditing);
    // Puts the focus state (kind 0 focused, 1 pressed) on a node.
    void setFocusNode(SObject* node, uint8_t kind, uint8_t reason, bool redraw);
    // Stores the new focus and raises the notifications.
    void sendFocusChange(SObject* newNode, uint32_t keyCode);
    // Activates the focused node from the keyboard.
    bool clickFocus();
    // Moves to the next (previous) tab stop; a wrap report, when asked for,
    // is set to 1 (-1) instead of wrapping.
    bool tabFocus(bool backwards, int* wrapReport = nullptr);
    // Moves to the nearest candidate in a direction.
    bool arrowFocus(int direction);
    // A cancelable change offered to script; true when it was cancelled.
    bool offerFocusChange(SObject* newNode, uint8_t reason, uint32_t keyCode);
    // The tab stops ordered by key.
    std::vector<TabStop> collectTabStops();
    // The nearest focusable node in each arrow direction.
    void findArrowCandidates(TabStop out[4]);

    SObject* focusNode() const;
    SObject* tabFocusNode() const;
    SRECT tabFocusRect() const;
    // The field that has the caret (null: none).
    SObject* textFocus() const;
    // Deactivation: the tab focus is saved, then the focus cleared.
    void saveFocus();
    CorePlayer::FocusRecord* record() const { return m_record; }

private:
    int version() const;
    // A Tab or arrow move to a stop: offered to script first when it may
    // cancel it.
    bool moveByKey(const TabStop& stop, uint32_t keyCode, bool scriptOffers);
    CorePlayer* m_player;
    DisplayList* m_list;
    CorePlayer::FocusRecord* m_record;
};
