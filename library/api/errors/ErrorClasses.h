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

// The compiled class initialiser and constructor of an API error class of
// the ids header's namespace Name: the initialiser names the prototype, the
// constructor is Error's.
#define ZINTH_API_ERROR_CLASS(Name)                                                        \
    Atom Name::cinit(ClassClosure* self, MethodEnv* env)                                   \
    {                                                                                      \
        CompiledFrame frame(env);                                                          \
        ::tolvane::nameErrorPrototype(self, #Name, env);                                   \
        return kUndefinedAtom;                                                             \
    }                                                                                      \
    Atom Name::iinit(ErrorObject* self, String* message, int32_t id, MethodEnv* env)       \
    {                                                                                      \
        CompiledFrame frame(env);                                                          \
        ::tolvane::runApiErrorConstructor(self, message, id, env);                         \
        return kUndefinedAtom;                                                             \
    }
