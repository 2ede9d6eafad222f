// The texts of types, names and methods that the object model's errors put
// into their messages.
#pragma once

namespace tolvane {

class AvmCore;
class MethodInfo;
class Multiname;
class Namespace;
class String;
class Traits;

// The type as messages name it: its printed name, "*" for none.
String* typeNameForError(AvmCore* core, const Traits* traits);
// A multiname in its message form.
String* multinameToErrorString(AvmCore* core, const Multiname& name);
// A multiname in its full form.
String* multinameToString(AvmCore* core, const Multiname& name);
// A method's display name ("null" for none).
String* methodInfoToString(AvmCore* core, const MethodInfo* method);

}  // namespace tolvane
