// The compiled methods of ByteArray: its constructor and class initialiser,
// and the methods that choose a compression format and forward to the
// natives of ByteArrayObject. CompressionAlgorithm and the two data
// interfaces have only generated bodies.
#include "library/core/CoreBodies.h"

#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"

namespace tolvane::aot::builtin {

namespace {

// The receiver of an instance method: TypeError 1009 for null.
::tolvane::ByteArrayObject* receiver(::tolvane::ByteArrayObject* self, MethodEnv* env)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self;
}

}  // namespace

Atom ByteArray::cinit(::tolvane::ByteArrayClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

Atom ByteArray::iinit(::tolvane::ByteArrayObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The bytes are made with the object by its class; only Object's
    // constructor is left to run.
    runObjectConstructor(receiver(self, env)->toAtom());
    return kUndefinedAtom;
}

void ByteArray::compress(::tolvane::ByteArrayObject* self, ::tolvane::String* algorithm, MethodEnv* env)
{
    CompiledFrame frame(env);
    receiver(self, env)->_compress(algorithm);
}

void ByteArray::uncompress(::tolvane::ByteArrayObject* self, ::tolvane::String* algorithm, MethodEnv* env)
{
    CompiledFrame frame(env);
    receiver(self, env)->_uncompress(algorithm);
}

void ByteArray::deflate(::tolvane::ByteArrayObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    receiver(self, env)->_compress(lazyString(env, &kAbcInfo, lazy::deflate_0));
}

void ByteArray::inflate(::tolvane::ByteArrayObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    receiver(self, env)->_uncompress(lazyString(env, &kAbcInfo, lazy::inflate_0));
}

::tolvane::String* ByteArray::toString(::tolvane::ByteArrayObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return receiver(self, env)->_toString();
}

}  // namespace tolvane::aot::builtin
