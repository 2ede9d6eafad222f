// What the error classes of the API block share: the constructor is Error's
// on the same receiver, and each class's prototype carries the class's own
// name as its dynamic property "name", so that an instance's name and the
// first part of its string form are the class name.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class ClassClosure;
class ErrorObject;
class MethodEnv;
class String;

void runApiErrorConstructor(ErrorObject* self, String* message, int32_t id, MethodEnv* env);
void nameErrorPrototype(ClassClosure* self, const char* name, MethodEnv* env);

}  // namespace tolvane
