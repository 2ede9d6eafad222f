// What the compiled halves of SQLConnection and SQLStatement share: the
// errors they raise by id, the application-sandbox check of their
// constructors, and the reader through which the connection's natives call
// a Responder's functions.
//
// Included by the compiled class library, which sees the generated ids.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class MethodEnv;
class String;

namespace sql_classes {

// IllegalOperationError, ArgumentError and TypeError of the id, the
// optional text taking the place of %1.
[[noreturn]] void throwIllegalOperation(MethodEnv* env, int32_t id, const char* argument = nullptr);
[[noreturn]] void throwArgumentError(MethodEnv* env, int32_t id, const char* argument = nullptr);

// Security.sandboxType compared with "application" (loose equality): any
// other value raises SecurityError 3205.
void requireApplicationSandbox(MethodEnv* env);

// Lets the connection's natives reach a Responder's result and status
// functions (installed once; a reader installed earlier stays).
void installResponderReader();

// The text with every carriage return replaced by a line feed (the same
// string when it holds none).
String* carriageReturnsAsLineFeeds(MethodEnv* env, String* text);

// The array itself, or a new empty Array in place of null.
Atom arrayOrEmpty(MethodEnv* env, ArrayObject* array);

// Loose equality of a String argument (null allowed) with a text.
bool textEquals(const String* value, const char* text);

}  // namespace sql_classes
}  // namespace tolvane
