// The two value formats of ExternalInterface: the XML format that carries
// values both ways between the runtime and its container, and the
// script-text format that the runtime writes into expressions for the
// container's script engine.
//
// Values nest as deep as content or the container makes them, so every walk
// here keeps its own stack instead of recursing: a ten-thousand-deep answer
// from a container decodes like a flat one. A value met again on the path
// being written (an object that holds itself) is written as null, so that a
// cycle ends.
#pragma once

#include "vm/core/Atom.h"

#include <string>

namespace tolvane {

class ArrayObject;
class E4XNode;
class MethodEnv;
class String;

namespace external {

// The names the script-text form writes for an object (the class's
// _getPropNames).
using ExternalInterfaceNames = ArrayObject* (*)(MethodEnv* env, Atom object);

// "&", "<", ">", the double quote and the apostrophe as entities; TypeError
// 1009 for null.
String* escapeXML(MethodEnv* env, String* text);
// The element of a value (see ExternalInterface.asd for the table).
String* toXML(MethodEnv* env, Atom value, bool marshallExceptions);
// "<arguments>" and each element's encoding.
String* argumentsToXML(MethodEnv* env, ArrayObject* args, bool marshallExceptions);
// The script expression of a value.
String* toJS(ExternalInterfaceNames names, MethodEnv* env, Atom value, bool marshallExceptions);

// The value of one element. An "exception" element while
// marshallExceptions holds raises an Error carrying its text.
Atom toAS(MethodEnv* env, E4XNode* element, bool marshallExceptions);
// Each child of the nodes' children decoded and appended (the arguments of
// a request).
ArrayObject* argumentsToAS(MethodEnv* env, E4XNode* const* parents, uint32_t count, bool marshallExceptions);

}  // namespace external
}  // namespace tolvane
