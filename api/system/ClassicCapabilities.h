// Capabilities read from the classic object model: the member of a name of
// the object System.capabilities of the classic global object, converted by
// one of four readers that share a single walk to the member.
#pragma once

class ScriptAtom;

namespace tolvane {

class ArrayObject;
class ClassClosure;
class String;

// A classic value as a capability number: an integer or a double gives its
// value, any other value (string, object, undefined, ...) 0.
double classicCapabilityValue(const ScriptAtom& value);

// The readers below all take the class object of zinth.system.Capabilities,
// whose player is asked, and read with the running code's security context
// active (left again on every way out). A missing classic global object,
// System or capabilities object, a missing member or a member of another
// kind gives the reader's default.

// The capability as a Number; default 0.
double readClassicCapability(ClassClosure* capabilitiesClass, const char* name);
// A Boolean member's value; default false.
bool readClassicCapabilityBoolean(ClassClosure* capabilitiesClass, const char* name);
// A string member as a new string of the same UTF-16 text; default null.
String* readClassicCapabilityString(ClassClosure* capabilitiesClass, const char* name);
// A classic Array member as a new Array of its string elements in index
// order, packed without holes (other elements are left out); default null.
ArrayObject* readClassicCapabilityArray(ClassClosure* capabilitiesClass, const char* name);

}  // namespace tolvane
