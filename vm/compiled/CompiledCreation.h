// Creation operations of compiled code: class definitions, function
// closures, activation objects, array and object literals with values in
// native form, and one step of a for-in or for-each loop.
//
// Class and function definitions prepare, on their first run in the
// process, the type information a loader would have taken from method
// bodies (scope type chains, resolved signatures) and record it in the
// block's writable cells: a class's class-Traits and instance-Traits cells,
// a nested function's cell. Later runs only make objects: every definition
// run makes a new class object or function object.
//
// Scope-type lists name the static types of the scopes a class or function
// is defined in, outermost first: each entry is the address of a class's
// instance-Traits cell, or null for a scope of no known type. Their copies
// live on the machine stack up to ArgumentArea::kStackBytes bytes and on
// the collector's temporary stack above.
#pragma once

#include "vm/core/Atom.h"

#include <cstdarg>
#include <cstdint>

namespace tolvane {

class ArrayObject;
class ClassClosure;
class FunctionObject;
class MethodEnv;
class Multiname;
class ScriptObject;
class Traits;

// Whether a list of count scope types is copied on the machine stack.
bool scopeTypesOnStack(uint32_t count);

// Defines class classIndex of env's pool: prepares its Traits on the first
// run (the cells still 0) and answers a new class object built by
// MethodEnv::newClass with env's scope chain and the scope values. A base
// class that is no class object raises TypeError 1034.
ClassClosure* aotNewClass(MethodEnv* env, Traits** classCell, Traits** instanceCell, Traits** const* scopeTypes,
                          uint32_t scopeCount, const Atom* scopeValues, ClassClosure* base, uint32_t classIndex);
// The class object held in slot of the global that defines name (a class
// of an earlier script, read back by a script initialiser to create a class
// over it). A class whose script has not defined it yet reads as undefined:
// creating a class on it meets a null receiver (TypeError 1009).
ClassClosure* aotDefinedClass(MethodEnv* env, const Multiname* name, uint32_t slot);
// A new function closure of method methodIndex of env's pool, whose
// declaring scope (the last withCount scopes being with-scopes) is set on
// the first run, recorded by the function cell.
FunctionObject* aotNewFunction(MethodEnv* env, Traits** functionCell, Traits** const* scopeTypes,
                               uint32_t scopeCount, uint32_t withCount, const Atom* scopeValues,
                               uint32_t methodIndex);
// The activation object of env's method; its initialiser, when its VTable
// has one, is registered in the block environment and run on it.
ScriptObject* aotNewActivation(MethodEnv* env);

// Array literals: the described values (no receiver: every code is an
// element) converted to Atoms, in order.
ArrayObject* aotNewArray(MethodEnv* env, uint32_t descriptor, ...);
ArrayObject* aotNewArrayTyped(MethodEnv* env, const uint8_t* typeString, ...);
// Object literals: name, value, name, value ... (names interned), entered
// from the last pair to the first; the object as an Atom.
Atom aotNewObject(MethodEnv* env, uint32_t descriptor, ...);
Atom aotNewObjectTyped(MethodEnv* env, const uint8_t* typeString, ...);

// One step of for-in and for-each: advances to the next enumerable
// property of object and its prototypes and stores the object and index
// reached; 1 when one was found. A negative index answers 0 at once and
// stores it back unchanged.
int32_t aotHasNext2(MethodEnv* env, Atom object, int32_t index, int32_t* indexOut, Atom* objectOut);

}  // namespace tolvane
