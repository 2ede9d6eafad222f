// The compiled side of ProductManager: the constructor, and the download
// request whose file name and path elements must use the 64 characters of
// names before the native is asked (which answers false here).
#include "library/api/events/EventPattern.h"

#include "api/utils/ProductManagerObject.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>

namespace tolvane::aot::api {

namespace {

// 26 lower-case letters, 26 capitals, 10 digits, the hyphen and the underscore. Neither the dot
// nor the slash is among them.
constexpr const char* kNameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890-_";
constexpr int32_t kConvertNullToObject = 1009;

}  // namespace

Atom ProductManager::cinit(::tolvane::ProductManagerClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom ProductManager::iinit(::tolvane::ProductManagerObject* self, ::tolvane::String* name, bool shared, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The dispatcher's constructor runs before the object's own ctor receives the name and the
    // shared flag.
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    self->ctor(name, shared);
    return kUndefinedAtom;
}

::tolvane::String* ProductManager::validate(::tolvane::ProductManagerObject* self, ::tolvane::String* text,
                                             MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // This is also how download refuses a null file name element: it passes null here and lets the
    // TypeError leave the loop.
    if (!text)
        env->toplevel()->throwTypeError(kConvertNullToObject);
    // Every character outside the set (any non-ASCII one included) is
    // refused with an ArgumentError without a message.
    StringUtf8Buffer bytes(text);
    for (int32_t i = 0; i < bytes.length(); ++i) {
        const char c = bytes.c_str()[i];
        // The zero byte needs its own test because strchr also finds the terminator of the set,
        // and would accept it. Bytes are tested one at a time, so "a.b" is refused at its second
        // byte.
        if (c == '\0' || !std::strchr(kNameCharacters, c)) {
            const Atom error = construct(env, env->toplevel()->argumentErrorClass()->toAtom());
            coreOf(env)->throwAtom(error);
        }
    }
    // The text comes back unchanged, so download can append the result directly. An empty string
    // passes, as the loop never runs.
    return text;
}

bool ProductManager::download(::tolvane::ProductManagerObject* self, ::tolvane::String* caption,
                              ::tolvane::String* fileName, ::tolvane::ArrayObject* pathElements, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::String* path = nullptr;
    // With a null file name the path elements are not looked at, so bad ones raise nothing, and
    // the native receives a null path.
    if (fileName) {
        AvmCore* core = coreOf(env);
        MethodEnv* validateEnv = apiDirectEnv(method::validate);
        path = core->kEmptyString;
        const ::tolvane::String* slash = core->internConstantCString("/");
        if (pathElements) {
            const uint32_t count = pathElements->getLength();
            for (uint32_t i = 0; i < count; ++i) {
                // Null and undefined are kept as a null pointer so that validate raises. Converted
                // to text they would read "null" and "undefined", whose letters all pass the
                // character test.
                const Atom element = pathElements->getUintProperty(i);
                ::tolvane::String* text = atomIsNullOrUndefined(element) ? nullptr : core->atomToString(element);
                path = String::concat(path, validate(self, text, validateEnv));
                // The slash is added after validation, which would refuse it. Elements "a" and "b"
                // with file name "c" build "a/", then "a/b/", then "a/b/c"; with no elements the
                // path is just "c".
                path = String::concat(path, const_cast<::tolvane::String*>(slash));
            }
        }
        path = String::concat(path, validate(self, fileName, validateEnv));
    }
    return self->doDownload(caption, path);
}

}  // namespace tolvane::aot::api
