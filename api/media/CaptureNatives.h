// What the Camera and Microphone natives share: the classic player of the
// running content and the copy of a classic list of device names.
#pragma once

#include "player/classic/model/ScriptAtom.h"

class ClassicPlayer;

namespace tolvane {

class ArrayObject;
class Toplevel;

// The classic player of the running content (null without one).
ClassicPlayer* classicPlayerOf(Toplevel* toplevel);
// The classic Array's elements from index 0 while each is a string, as a new
// Array; null when value is no object.
ArrayObject* copyClassicNames(Toplevel* toplevel, ::ScriptAtom value);
// Stores a counted classic object (its address) in field: the new one is
// counted first, then the old one released.
void replaceCountedClassicObject(void** field, void* classicObject);

}  // namespace tolvane
