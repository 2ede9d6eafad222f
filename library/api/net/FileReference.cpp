// The compiled members of FileReference: the constructor (the dispatcher's
// with no target), load and save over the internal natives that run the
// transfers, and the extension of the file's name.
#include "library/api/events/EventPattern.h"

#include "api/net/FileReferenceObject.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/xml/XMLObject.h"

namespace tolvane::aot::api {

namespace {

ByteArrayObject* newSaveBytes(MethodEnv* env)
{
    return static_cast<ByteArrayClass*>(env->toplevel()->byteArrayClass())->newByteArray();
}

// The ArgumentError of save for data it cannot take: the message "data"
// and no error number.
[[noreturn]] void throwSaveDataError(MethodEnv* env)
{
    const Atom error = construct(env, env->toplevel()->argumentErrorClass()->toAtom(), nameOf(env, "data")->toAtom());
    aotThrow(coreOf(env), error);
}

}  // namespace

Atom FileReference::iinit(::tolvane::FileReferenceObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

void FileReference::load(::tolvane::FileReferenceObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->_load(newSaveBytes(env));
}

void FileReference::save(::tolvane::FileReferenceObject* self, Atom data, ::tolvane::String* defaultFileName,
                         MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ByteArrayObject* bytes = newSaveBytes(env);
    if (atomIsNull(data) || isUndefinedAtom(data))
        throwSaveDataError(env);
    ScriptObject* object = isNonNullObject(data) ? atomToObject(data) : nullptr;
    if (isStringAtom(data)) {
        bytes->writeUTFBytes(coreOf(env)->atomToString(data));
    } else if (auto* xml = dynamic_cast<::tolvane::XMLObject*>(object)) {
        bytes->writeUTFBytes(xml->toXMLString());
    } else if (auto* source = dynamic_cast<ByteArrayObject*>(object)) {
        // Whole, wherever its position stands.
        bytes->writeBytes(source, 0, 0);
    } else {
        // Any other value by its text; an Error of the conversion becomes
        // the "data" error, anything else thrown goes on unchanged.
        Traits* errorTraits = env->toplevel()->errorClass()->ivtable()->traits;
        bool failed = false;
        CompiledTry::run(
            env, errorTraits, [&] { bytes->writeUTFBytes(coreOf(env)->atomToString(data)); },
            [&](Atom) { failed = true; });
        if (failed)
            throwSaveDataError(env);
    }
    bytes->set_position(0);
    self->_save(bytes, defaultFileName ? defaultFileName : coreOf(env)->kEmptyString);
}

::tolvane::String* FileReference::get_extension(::tolvane::FileReferenceObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::String* name = self->get_name();
    if (!name || name->length() == 0)
        return nullptr;
    const int32_t dot = name->lastIndexOf(nameOf(env, "."), 0x7FFFFFFF);
    if (dot < 0)
        return nullptr;
    return name->substringByIndex(dot + 1, name->length());
}

}  // namespace tolvane::aot::api
