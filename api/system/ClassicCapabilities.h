// Numeric capabilities read from the classic object model: the member of a
// name of the object System.capabilities of the classic global object.
#pragma once

class ScriptAtom;

namespace tolvane {

class ClassClosure;

// A classic value as a capability number: an integer or a double gives its
// value, any other value (string, object, undefined, ...) 0.
double classicCapabilityValue(const ScriptAtom& value);

// The capability of the name as a Number, read with the running code's
// security context active (left again on every way out): 0 when there is
// no classic global object, no System or capabilities object, no member of
// the name, or a member that is not a number. capabilitiesClass is the class
// object of zinth.system.Capabilities, whose player is asked.
double readClassicCapability(ClassClosure* capabilitiesClass, const char* name);

}  // namespace tolvane
