// Late-bound property access of compiled code: reads and writes by a
// multiname, by an index, by a run-time name, by a run-time key of any kind
// and by a run-time namespace, for the accesses the compiler could not bind
// to a slot or a method.
//
// A template is a pre-parsed multiname record of the block whose name or
// namespace is filled at run time: a routine copies it to its stack and
// fills the copy, never the template. The "Fixed" members use one particular
// template of their own instead: a public name given at run time (the
// indexed and late-named members) or the name "extension" with its
// namespace given at run time.
//
// Receivers given as Atoms are checked (TypeError 1010 for undefined, 1009
// for null); typed receivers are checked only by the members that say so.
// Indices take the receiver's getUintProperty/setUintProperty when they are
// non-negative (below 2^31 for unsigned ones, integral for Numbers) and the
// receiver is an object; any other index is read as its name.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class MethodEnv;
class Multiname;
class Namespace;
class ScriptObject;
class String;
class Toplevel;

// ---- Reads

Atom aotGetPropertyOfAtom(Toplevel* toplevel, const Multiname* name, Atom receiver);
// The value converted with ECMAScript ToInt32.
int32_t aotGetPropertyAsInt(Toplevel* toplevel, const Multiname* name, Atom receiver);
Atom aotGetIndexedProperty(MethodEnv* env, const Multiname* templ, int32_t index, Atom receiver);
Atom aotGetIndexedPropertyUint(MethodEnv* env, const Multiname* templ, uint32_t index, Atom receiver);
// A null receiver raises TypeError 1009.
Atom aotGetIndexedPropertyUintOnObject(MethodEnv* env, const Multiname* templ, uint32_t index,
                                       ArrayObject* receiver);
// Meant for callers that proved the receiver non-null; a null one still
// raises TypeError 1009 rather than being read through.
Atom aotGetIndexedPropertyUintOnObjectNoCheck(MethodEnv* env, const Multiname* templ, uint32_t index,
                                              ArrayObject* receiver);
Atom aotGetIndexedPropertyNumberOnObject(MethodEnv* env, const Multiname* templ, double index,
                                         ArrayObject* receiver);
// The object read (tag removed).
ScriptObject* aotGetIndexedObjectProperty(MethodEnv* env, const Multiname* templ, int32_t index,
                                          ScriptObject* receiver);
ScriptObject* aotGetIndexedObjectPropertyFixed(MethodEnv* env, uint32_t index, ScriptObject* receiver);
// Vector receivers check the index against their length (RangeError 1125
// with the index and the length as decimal text) before reading; any other
// receiver reads as aotGetIndexedProperty does.
Atom aotGetVectorElement(MethodEnv* env, const Multiname* templ, int32_t index, ScriptObject* receiver);
Atom aotGetVectorElementUint(MethodEnv* env, const Multiname* templ, uint32_t index, ScriptObject* receiver);
// A null name reads the property "null" through the run-time-name path.
Atom aotGetPropertyLate(MethodEnv* env, const Multiname* templ, String* name, Atom receiver);
Atom aotGetPropertyLateFixed(MethodEnv* env, String* name, Atom receiver);
Atom aotGetPropertyLateOnObject(MethodEnv* env, const Multiname* templ, String* name, ScriptObject* receiver);
// A null receiver raises TypeError 1009.
Atom aotGetPropertyLateOnObjectChecked(MethodEnv* env, const Multiname* templ, String* name,
                                       ScriptObject* receiver);
Atom aotGetPropertyByAtomKey(MethodEnv* env, const Multiname* templ, Atom key, Atom receiver);
// A null namespace raises TypeError 1080.
Atom aotGetPropertyWithNamespace(MethodEnv* env, const Multiname* templ, Namespace* ns, ScriptObject* receiver);
// Also raises TypeError 1009 for a null receiver.
Atom aotGetPropertyWithNamespaceFixed(MethodEnv* env, Namespace* ns, ScriptObject* receiver);

// ---- Writes

void aotSetPropertyOfAtomToAtom(Toplevel* toplevel, const Multiname* name, Atom receiver, Atom value);
void aotSetPropertyOfAtom(Toplevel* toplevel, const Multiname* name, Atom receiver, String* value);
void aotSetPropertyOfAtomToObject(Toplevel* toplevel, const Multiname* name, Atom receiver, ScriptObject* value);
void aotSetIndexedPropertyUint(MethodEnv* env, const Multiname* templ, uint32_t index, Atom receiver, Atom value);
void aotSetIndexedPropertyNumberFixed(MethodEnv* env, double index, Atom receiver, Atom value);
void aotSetIndexedObjectPropertyFixed(MethodEnv* env, int32_t index, ScriptObject* receiver, ScriptObject* value);
void aotSetPropertyByAtomKey(MethodEnv* env, const Multiname* templ, Atom key, Atom receiver, Atom value);
void aotSetPropertyByObjectKeyFixed(MethodEnv* env, ScriptObject* key, Atom receiver, ScriptObject* value);
void aotSetPropertyLate(MethodEnv* env, const Multiname* templ, String* name, Atom receiver, Atom value);
void aotSetPropertyLateToObject(MethodEnv* env, const Multiname* templ, String* name, Atom receiver,
                                ScriptObject* value);
void aotSetPropertyLateFixed(MethodEnv* env, String* name, Atom receiver, String* value);
void aotSetPropertyLateOnObject(MethodEnv* env, const Multiname* templ, String* name, ScriptObject* receiver,
                                String* value);
// A null receiver raises TypeError 1009.
void aotSetPropertyLateOnObjectFixed(MethodEnv* env, String* name, ScriptObject* receiver, ScriptObject* value);
// The initialisation write of class and script initialisers: a constant is
// written only from its declaring Traits' initialiser (ReferenceError 1074
// from any other method); a null receiver raises TypeError 1009.
void setPropertyChecked(MethodEnv* env, const Multiname* name, ScriptObject* receiver, Atom value);

}  // namespace tolvane
