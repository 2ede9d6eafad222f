// One record of a generated native-method table: ties a native ABC method,
// by its method index, to its handler and to the argument thunk of its
// signature. A table lists its records in ascending method index and ends
// with the record whose method id is kEndMethodId.
//
// On this host the handler is a plain function pointer: a generated free
// function that makes the ordinary (virtual, where needed) member call. The
// adjustment word keeps its meaning of twice the receiver offset; it is even
// (no vtable-offset handlers here) and 0 in every generated table.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <type_traits>

namespace tolvane {

class MethodEnv;

// The handler: its exact prototype follows the method's signature; the
// thunk casts it back to that prototype.
using NativeHandler = void (*)();

// The argument thunk: (environment, supplied argument count, argument area
// of 8-byte slots: the receiver, then the declared parameters in native form,
// then the extra arguments as Atoms) -> the handler's result as one word.
// Thunks of methods that return Number have the NativeNumberThunk form and
// are stored cast to this type.
using NativeThunk = uintptr_t (*)(MethodEnv* env, int32_t argc, uint64_t* args);
using NativeNumberThunk = double (*)(MethodEnv* env, int32_t argc, uint64_t* args);

// The result of a handler whose method is declared `*`: the member call's
// Atom, or undefined when the member returns nothing (a setter declared
// with a result, such as Function's prototype setter).
template <typename Call>
inline Atom atomHandlerResult(Call&& call)
{
    if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
        call();
        return kUndefinedAtom;
    } else {
        return call();
    }
}

struct NativeMethodEntry {
    static constexpr int32_t kEndMethodId = -1;

    NativeHandler handler;
    int32_t adjustment;
    NativeThunk thunk;
    int32_t methodId;

    bool isEnd() const { return methodId == kEndMethodId; }
};

}  // namespace tolvane
