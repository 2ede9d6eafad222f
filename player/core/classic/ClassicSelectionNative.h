// The classic Selection object's methods (class 600): the selection and
// caret of the focused text field, the target path of the object that holds
// the keyboard focus, moving the focus to a named object, and setting the
// selection. The "onSetFocus" and "onKillFocus" notifications come from the
// player's focus handling, not from here.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

class SObject;

// The first node of the subtree (the node itself, then each child's subtree
// in child order) that is a button; null when there is none. Walks without
// recursion.
SObject* findFirstButton(SObject* node);

void selectionNative(NativeCallInfo* call);
