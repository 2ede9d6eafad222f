// The compiled members of Clipboard: what a format name means, which typed
// native accessor each system format reaches, application formats stored
// as an object reference and (when serialisable) a serialised copy, the
// transfer modes that pick between the two, and the liveness and
// permission checks before anything touches the native side.
//
// The format map is the table below, in the order the map is built; the
// class's two private Dictionaries are made empty beside it (nothing
// outside the class can see them) and the table is what the members read.
#include "library/api/events/EventPattern.h"

#include "api/desktop/ClipboardObject.h"
#include "api/filesystem/FileObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <string>

#include <cstring>

namespace tolvane::aot::api {

namespace {

// Routes clipboard data by format name. A name found in kFormatMap goes through that entry's typed
// writer or reader, while a name without a system prefix is stored under prefixed names, one for
// the object reference and one for serialised bytes. setData and setDataHandler check write access
// before storing; getData and hasFormat check read access first. getData tries the bare name, then
// lets the transfer mode choose between getOriginal and getClone, which both return to
// convertNativeFormat with a prefixed name. The contents live in the native object, not in fields
// here.
constexpr const char* kZinthPrefix = "zinth:";
constexpr const char* kOxuPrefix = "oxu:";
// This and the next prefix both begin with kOxuPrefix, so names built from them count as system
// formats. setData with "oxu:reference:foo" finds no table entry and returns false, while
// convertNativeFormat does read that name.
constexpr const char* kReferencePrefix = "oxu:reference:";
constexpr const char* kSerializationPrefix = "oxu:serialization:";
// This must stay equal to the last name in kFormatMap, since setData and setDataHandler compare
// against it to test for file promise support before any table lookup.
constexpr const char* kFilePromiseListFormat = "oxu:file promise list";

constexpr const char* kLifetimeError = "Attempt to access a dead clipboard";
constexpr const char* kReadAccessError = "Reading from clipboard not permitted in this context";
constexpr const char* kWriteAccessError = "Writing to clipboard not permitted in this context";
// "Parameter %1 must be non-null."
constexpr int32_t kNullArgument = 2007;

// The class ids the members construct or test.
constexpr int32_t kIFilePromiseClassId = 122;
// putFilePromiseList builds objects of this class, and getFilePromiseList accepts no other
// elements.
constexpr int32_t kFilePromiseWrapperClassId = 252;

using Object = ::tolvane::ClipboardObject;

// The seven system formats and their typed accessors.
struct FormatEntry {
    const char* format;
    // The atom arrives as the caller gave it, and each writer converts it to the type its native
    // accessor takes.
    void (*write)(Object*, MethodEnv*, Atom data);
    Atom (*read)(Object*, MethodEnv*);
};

// An atom that is not a non-null object becomes nullptr. Like objectAtom below, this uses
// reinterpret_cast, which does not adjust the pointer, so it holds only for types whose
// ScriptObject part sits at the start of the object.
template <class T>
T* objectArgument(Atom data)
{
    return isNonNullObject(data) ? reinterpret_cast<T*>(atomToObject(data)) : nullptr;
}

// Null and undefined are kept away from atomToString, so a missing value reaches the native side
// as a null pointer and not as text.
String* stringArgument(MethodEnv* env, Atom data)
{
    return atomIsNullOrUndefined(data) ? nullptr : coreOf(env)->atomToString(data);
}

// toAtom is called through the pointer, so a null string has to be mapped to the null atom by
// hand.
Atom atomOf(String* text)
{
    return text ? text->toAtom() : kNullObjectAtom;
}

template <class T>
Atom objectAtom(T* object)
{
    return object ? reinterpret_cast<ScriptObject*>(object)->toAtom() : kNullObjectAtom;
}

// A system format works only if it has an entry here; setData and setDataHandler refuse other
// names that carry a system prefix. The two list formats go through Clipboard's own methods
// because their elements must be checked and converted one by one.
const FormatEntry kFormatMap[] = {
        {"oxu:text", [](Object* c, MethodEnv* env, Atom d) { c->putString(stringArgument(env, d)); },
         [](Object* c, MethodEnv*) { return atomOf(c->getString()); }},
        {"oxu:html", [](Object* c, MethodEnv* env, Atom d) { c->putHTML(stringArgument(env, d)); },
         [](Object* c, MethodEnv*) { return atomOf(c->getHTML()); }},
        {"oxu:rtf", [](Object* c, MethodEnv*, Atom d) { c->putRTF(objectArgument<ByteArrayObject>(d)); },
         [](Object* c, MethodEnv*) { return objectAtom(c->getRTF()); }},
        {"oxu:url", [](Object* c, MethodEnv* env, Atom d) { c->putURL(stringArgument(env, d)); },
         [](Object* c, MethodEnv*) { return atomOf(c->getURL()); }},
        {"oxu:bitmap", [](Object* c, MethodEnv*, Atom d) { c->putBitmapData(objectArgument<BitmapDataObject>(d)); },
         [](Object* c, MethodEnv*) { return objectAtom(c->getBitmapData()); }},
        {"oxu:file list",
         [](Object* c, MethodEnv* env, Atom d) { Clipboard::putFileList(c, objectArgument<ArrayObject>(d), env); },
         [](Object* c, MethodEnv*) { return objectAtom(c->getFileList()); }},
        {"oxu:file promise list",
         [](Object* c, MethodEnv* env, Atom d) {
             Clipboard::putFilePromiseList(c, objectArgument<ArrayObject>(d), env);
         },
         [](Object* c, MethodEnv* env) { return objectAtom(Clipboard::getFilePromiseList(c, env)); }},
};

// The whole name has to match, so "oxu:text2" finds nothing although it begins with "oxu:text". A
// null format is allowed and gives nullptr. The result points into the static table and is not to
// be freed.
const FormatEntry* formatEntry(String* format)
{
    if (!format)
        return nullptr;
    for (const FormatEntry& entry : kFormatMap) {
        if (format->equalsLatin1(entry.format))
            return &entry;
    }
    return nullptr;
}

// The text must not be null. The length test comes first so that the substring stays within the
// text: "oxu" with 3 characters fails at once against the 4 of "oxu:".
bool startsWith(String* text, const char* prefix)
{
    const auto length = static_cast<int32_t>(std::strlen(prefix));
    return text->length() >= length && text->substringByIndex(0, length)->equalsLatin1(prefix);
}

// With kReferencePrefix, the format "foo" becomes "oxu:reference:foo".
String* prefixed(MethodEnv* env, const char* prefix, String* format)
{
    return String::concat(coreOf(env)->newStringFromUtf8CString(prefix), format);
}

// A promised file's path inside the receiver's folder: not null, no ".."
// step, not absolute, no NUL (the receiver writes the promised file there).
bool isAcceptedRelativePath(String* path)
{
    if (!path)
        return false;
    // The length is passed on explicitly, so a NUL inside the path reaches the check instead of
    // cutting the string short before it.
    StringUtf8Buffer text(path);
    return ::tolvane::ClipboardObject::isAcceptedRelativePath(
            std::string(text.c_str(), static_cast<size_t>(text.length())));
}

// With withId the error's constructor receives the message and an id of 0, otherwise the message
// alone. Callers need no return after this call, because it does not come back.
[[noreturn]] void throwWithMessage(MethodEnv* env, ClassClosure* cls, const char* message, bool withId)
{
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ScriptObject* error = withId ? top->constructWithSignature(cls, "si", message, 0)
                                 : top->constructWithSignature(cls, "s", message);
    // If the error object could not be made, null is thrown in its place, so control still leaves
    // the caller.
    coreOf(env)->throwAtom(error ? error->toAtom() : kNullObjectAtom);
    __builtin_unreachable();
}

// The name fills the message's placeholder: "format" gives "Parameter format must be non-null."
[[noreturn]] void throwNullArgument(MethodEnv* env, const char* name)
{
    ErrorClass::throwError(env->toplevel()->typeErrorClass(), kNullArgument, coreOf(env)->newStringFromUtf8CString(name));
    __builtin_unreachable();
}

ClassClosure* apiClassOf(MethodEnv* env, int32_t id)
{
    return PlayerToplevel::of(env->toplevel())->apiClass(id);
}

// Only undefined is changed; false, 0 and other values pass through as they are.
Atom nullForUndefined(Atom value)
{
    return value == kUndefinedAtom ? kNullObjectAtom : value;
}

}  // namespace

// ---- The class

void Clipboard::initFormatMap(::tolvane::ClipboardClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The constructor calls this for each new clipboard, and the flag turns the later calls into a
    // quick return.
    if (self->slots._wasFormatMapInitialized)
        return;
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ClassClosure* dictionaries = top->resolveClassById(static_cast<int32_t>(Dictionary::kClassIndex));
    // If the Dictionary class cannot be resolved, the two slots are left alone. The flag is raised
    // all the same, so it is not tried again.
    if (dictionaries) {
        for (const uint32_t slotId : {staticSlot::_fromZinth, staticSlot::_toZinth}) {
            ScriptObject* made = top->constructWithSignature(dictionaries, "");
            storeSlot(self, slotId, made ? made->toAtom() : kNullObjectAtom);
        }
    }
    storeSlot(self, staticSlot::_wasFormatMapInitialized, kTrueAtom);
}

void Clipboard::addFormatMapping(::tolvane::ClipboardClass* self, ::tolvane::String* format,
                                 ::tolvane::FunctionObject* writer, ::tolvane::FunctionObject* reader, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The fixed table above is the map: an entry added here is kept in the
    // class's Dictionaries only.
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    // A null format is ignored without an error here, whereas isSystemFormat throws a TypeError
    // for it.
    if (!format)
        return;
    StringUtf8Buffer name(format);
    const Atom from = slotValue(self, staticSlot::_fromZinth);
    const Atom to = slotValue(self, staticSlot::_toZinth);
    // Writers are filed in _fromZinth and readers in _toZinth. Each is tested separately, because
    // initFormatMap may have left either slot without an object.
    if (isNonNullObject(from))
        top->setPublicProperty(atomToObject(from), name.c_str(), objectAtom(writer));
    if (isNonNullObject(to))
        top->setPublicProperty(atomToObject(to), name.c_str(), objectAtom(reader));
}

// Only the prefix counts, not the table: "oxu:foo" answers true here although setData refuses it.
bool Clipboard::isSystemFormat(::tolvane::ClipboardClass* self, ::tolvane::String* format, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!format)
        env->toplevel()->throwTypeError(1009);
    return startsWith(format, kZinthPrefix) || startsWith(format, kOxuPrefix);
}

// ---- Instances

Atom Clipboard::iinit(::tolvane::ClipboardObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The map's slots belong to the class, not the instance, so the class closure is looked up
    // first. If the lookup gives no ClipboardClass, construction goes on without the map step.
    auto* cls = dynamic_cast<::tolvane::ClipboardClass*>(apiClassOf(env, ::tolvane::ClipboardObject::kClipboardClassId));
    if (cls)
        initFormatMap(cls, apiDirectEnv(staticMethod::initFormatMap));
    return kUndefinedAtom;
}

// Liveness is tested first and whatever the two flags say, so a dead clipboard reports an
// IllegalOperationError even when access would also be denied. Missing permission raises a
// security error, for reading before writing.
void Clipboard::checkAccess(::tolvane::ClipboardObject* self, bool read, bool write, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    if (!self->get_alive()) {
        ClassClosure* errors = top->resolveClassById(static_cast<int32_t>(IllegalOperationError::kClassIndex));
        throwWithMessage(env, errors, kLifetimeError, true);
    }
    if (read && !self->get_canReadContents())
        throwWithMessage(env, env->toplevel()->securityErrorClass(), kReadAccessError, false);
    if (write && !self->get_canWriteContents())
        throwWithMessage(env, env->toplevel()->securityErrorClass(), kWriteAccessError, false);
}

bool Clipboard::setData(::tolvane::ClipboardObject* self, ::tolvane::String* format, Atom data, bool serializable,
                        MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const bool noData = atomIsNullOrUndefined(data);
    // Above version 9 a missing format or missing data throws, and the format is the one named
    // when both are absent. Up to version 9 a null format answers false, while null data goes on
    // to be stored like any other value.
    if (!format || noData) {
        if (self->get_swfVersion() > 9)
            throwNullArgument(env, !format ? "format" : "data");
        if (!format)
            return false;
    }
    // This comes before checkAccess, so where file promises are unsupported the answer is false
    // even on a dead clipboard.
    if (format->equalsLatin1(kFilePromiseListFormat) && !self->get_supportsFilePromise())
        return false;
    checkAccess(self, false, true, apiDirectEnv(method::checkAccess));
    return convertZinthFormat(self, format, data, serializable, apiDirectEnv(method::convertZinthFormat));
}

// The format must not be null, which setData has ensured before calling. For a system format, true
// means that the entry's writer ran, not that the native side reported success.
bool Clipboard::convertZinthFormat(::tolvane::ClipboardObject* self, ::tolvane::String* format, Atom data,
                                   bool serializable, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (startsWith(format, kZinthPrefix) || startsWith(format, kOxuPrefix)) {
        // A system format outside the map is refused.
        const FormatEntry* entry = formatEntry(format);
        if (!entry)
            return false;
        entry->write(self, env, data);
        return true;
    }
    // The reference is stored whether or not the data is serialisable. For "foo" with serializable
    // set, the entries are "oxu:reference:foo" and "oxu:serialization:foo"; without it only the
    // first is made, and this call stores nothing for getClone to find.
    self->putObjectReference(prefixed(env, kReferencePrefix, format), data);
    if (serializable)
        putSerialization(self, prefixed(env, kSerializationPrefix, format), data, apiDirectEnv(method::putSerialization));
    return true;
}

bool Clipboard::putSerialization(::tolvane::ClipboardObject* self, ::tolvane::String* format, Atom data,
                                 MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* bytes = static_cast<ByteArrayClass*>(env->toplevel()->byteArrayClass())->newByteArray();
    // The object is serialised at this moment, so later changes to it do not reach the copy.
    // Writing leaves the position at the end of the bytes, which is why getDeserialization rewinds
    // before it reads.
    bytes->writeObject(data);
    self->putByteArray(format, bytes);
    return true;
}

bool Clipboard::setDataHandler(::tolvane::ClipboardObject* self, ::tolvane::String* format,
                               ::tolvane::FunctionObject* handler_, bool serializable, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Up to version 9 a null handler is passed on to the native side. A null format still throws a
    // TypeError just below, unlike in setData, which answers false there.
    if (self->get_swfVersion() > 9) {
        if (!format)
            throwNullArgument(env, "format");
        if (!handler_)
            throwNullArgument(env, "handler");
    }
    if (!format)
        env->toplevel()->throwTypeError(1009);
    if (format->equalsLatin1(kFilePromiseListFormat) && !self->get_supportsFilePromise())
        return false;
    checkAccess(self, false, true, apiDirectEnv(method::checkAccess));
    // The platform clipboard keeps the handler and, when the format is first
    // read, hands its answer back to this clipboard's setData with the
    // handler-storing flag raised (ClipboardObject::supplyFromHandler).
    if (startsWith(format, kZinthPrefix) || startsWith(format, kOxuPrefix)) {
        // A system name outside the table is refused before the native side sees the handler,
        // matching what setData does with data.
        if (!formatEntry(format))
            return false;
        self->nativeSetHandler(format, handler_);
        return true;
    }
    // The same handler is registered under both prefixed names when serializable is set, so a read
    // of either the original or the clone can call on it.
    self->nativeSetHandler(prefixed(env, kReferencePrefix, format), handler_);
    if (serializable)
        self->nativeSetHandler(prefixed(env, kSerializationPrefix, format), handler_);
    return true;
}

Atom Clipboard::getData(::tolvane::ClipboardObject* self, ::tolvane::String* format, ::tolvane::String* transferMode,
                        MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    checkAccess(self, true, false, apiDirectEnv(method::checkAccess));
    // The bare name finds table formats and names that already carry a storage prefix. An
    // application format such as "foo" gives null here and goes on to the transfer modes.
    const Atom direct = convertNativeFormat(self, format, apiDirectEnv(method::convertNativeFormat));
    // This tests for truth, not for null, so an empty text is not returned here and falls through
    // to the transfer modes.
    if (coreOf(env)->atomToBoolean(direct))
        return direct;
    // A null transferMode matches no mode, so it ends at the error below.
    auto is = [&](const char* mode) { return transferMode && transferMode->equalsLatin1(mode); };
    MethodEnv* originalEnv = apiDirectEnv(method::getOriginal);
    MethodEnv* cloneEnv = apiDirectEnv(method::getClone);
    if (is("originalPreferred")) {
        const Atom original = getOriginal(self, format, originalEnv);
        // Only null or undefined brings in the clone; a stored false or 0 is returned as the
        // original.
        return atomIsNullOrUndefined(original) ? getClone(self, format, cloneEnv) : original;
    }
    if (is("originalOnly"))
        return getOriginal(self, format, originalEnv);
    if (is("clonePreferred")) {
        // The mirror of originalPreferred: the serialised copy is tried first, and the reference
        // is read only when there is none.
        const Atom clone = getClone(self, format, cloneEnv);
        return atomIsNullOrUndefined(clone) ? getOriginal(self, format, originalEnv) : clone;
    }
    if (is("cloneOnly"))
        return getClone(self, format, cloneEnv);
    // This is reached only when the direct read gave nothing, so an unknown mode goes unnoticed
    // while a system format has data. A null mode is reported as "Illegal value for transferMode:
    // null".
    AvmCore* core = coreOf(env);
    String* message = String::concat(core->newStringFromUtf8CString("Illegal value for transferMode: "),
                                     transferMode ? transferMode : core->newStringFromUtf8CString("null"));
    ScriptObject* error = PlayerToplevel::of(env->toplevel())->constructWithSignature(env->toplevel()->errorClass(),
                                                                                      "S", message);
    core->throwAtom(error ? error->toAtom() : kNullObjectAtom);
    // throwAtom does not return; this line only satisfies the return type.
    return kNullObjectAtom;
}

Atom Clipboard::convertNativeFormat(::tolvane::ClipboardObject* self, ::tolvane::String* format, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The table comes first, and formatEntry copes with a null format. The null test below must
    // stay ahead of startsWith, which reads the text's length.
    if (const FormatEntry* entry = formatEntry(format))
        return nullForUndefined(entry->read(self, env));
    if (!format)
        return kNullObjectAtom;
    if (startsWith(format, kReferencePrefix))
        return self->getObjectReference(format);
    if (startsWith(format, kSerializationPrefix))
        return getDeserialization(self, format, apiDirectEnv(method::getDeserialization));
    // Bare application names end here, and the null answer is what sends getData on to its
    // transfer modes.
    return kNullObjectAtom;
}

Atom Clipboard::getOriginal(::tolvane::ClipboardObject* self, ::tolvane::String* format, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Going back through convertNativeFormat with the prefixed name leads to getObjectReference,
    // so the caller receives the stored object itself rather than a copy.
    return convertNativeFormat(self, prefixed(env, kReferencePrefix, format), apiDirectEnv(method::convertNativeFormat));
}

Atom Clipboard::getClone(::tolvane::ClipboardObject* self, ::tolvane::String* format, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The prefix leads convertNativeFormat to getDeserialization, so the result is an object
    // rebuilt from the stored bytes.
    return convertNativeFormat(self, prefixed(env, kSerializationPrefix, format),
                               apiDirectEnv(method::convertNativeFormat));
}

Atom Clipboard::getDeserialization(::tolvane::ClipboardObject* self, ::tolvane::String* format, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The format is the full prefixed name, just as putSerialization stored it.
    ByteArrayObject* bytes = self->getByteArray(format);
    if (!bytes)
        return kNullObjectAtom;
    // The stored bytes are read from their start on every read, so that
    // each read makes a copy of its own.
    bytes->set_position(0);
    return nullForUndefined(bytes->readObject());
}

bool Clipboard::hasFormat(::tolvane::ClipboardObject* self, ::tolvane::String* format, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Asking whether a format exists needs the same read permission as getData, and throws in the
    // same cases.
    checkAccess(self, true, false, apiDirectEnv(method::checkAccess));
    ArrayObject* formats = self->get_formats();
    if (!formats)
        env->toplevel()->throwTypeError(1009);
    for (uint32_t i = 0; i < formats->getLength(); ++i) {
        const Atom value = formats->getUintProperty(i);
        // Elements that are not strings are skipped, and a null format matches nothing, so it
        // answers false.
        if (isStringAtom(value) && format && String::equals(static_cast<String*>(atomPointer(value)), format))
            return true;
    }
    return false;
}

void Clipboard::putFileList(::tolvane::ClipboardObject* self, ::tolvane::ArrayObject* files, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ArrayObject* paths = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray();
    // A null list counts as empty, so the native side still receives an array, one with no paths.
    const uint32_t count = files ? files->getLength() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A null or missing element fails this cast just as a foreign object does, so gaps in the
        // array are refused too.
        auto* file = dynamic_cast<FileObject*>(objectArgument<ScriptObject>(files->getUintProperty(i)));
        if (!file)
            throwWithMessage(env, env->toplevel()->typeErrorClass(), "Data for file list format must be an array of Files",
                             false);
        // The path is read now, so a File that is pointed elsewhere later does not change what was
        // put on the clipboard.
        Atom path = propertyOf(env, file, "nativePath");
        paths->push(&path, 1);
    }
    // The native call comes after the loop, so one bad element throws before any path is handed
    // over.
    self->nativePutFileList(paths);
}

void Clipboard::putFilePromiseList(::tolvane::ClipboardObject* self, ::tolvane::ArrayObject* promises, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ArrayObject* wrappers = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray();
    ClassClosure* wrapperClass = apiClassOf(env, kFilePromiseWrapperClassId);
    const uint32_t count = promises ? promises->getLength() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Atom value = promises->getUintProperty(i);
        // The null test has to come first, because only a real object can be asked for its class.
        if (!isNonNullObject(value) || !top->isInstanceOfClassId(value, kIFilePromiseClassId))
            throwWithMessage(env, env->toplevel()->typeErrorClass(),
                             "Data for file promise list format must be an array of IFilePromises", false);
        ScriptObject* promise = atomToObject(value);
        String* path = stringArgument(env, propertyOf(env, promise, "relativePath"));
        if (!isAcceptedRelativePath(path))
            throwWithMessage(env, env->toplevel()->argumentErrorClass(), "Invalid relativePath", false);
        (void)propertyOf(env, promise, "isAsync");
        // Without the wrapper class a null is pushed, so the list keeps its length and order.
        ScriptObject* wrapper = wrapperClass ? top->constructWithSignature(wrapperClass, "o", promise) : nullptr;
        Atom wrapped = wrapper ? wrapper->toAtom() : kNullObjectAtom;
        wrappers->push(&wrapped, 1);
    }
    // As in putFileList, the list is handed over only once each element has passed its checks.
    self->nativePutFilePromiseList(wrappers);
}

::tolvane::ArrayObject* Clipboard::getFilePromiseList(::tolvane::ClipboardObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    // A fresh array is filled on each call, so callers may change the result without touching the
    // native list. With no native list the answer is an empty array, not null. getData takes that
    // as an answer and does not consult the transfer mode.
    ArrayObject* promises = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray();
    ArrayObject* wrappers = self->nativeGetFilePromiseList();
    const uint32_t count = wrappers ? wrappers->getLength() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Atom value = wrappers->getUintProperty(i);
        // A single element that is not a wrapper fails the whole read; no partial list is
        // returned.
        if (!isNonNullObject(value) || !top->isInstanceOfClassId(value, kFilePromiseWrapperClassId))
            throwWithMessage(env, env->toplevel()->typeErrorClass(),
                             "An unexpected error occurred while retrieving file promise clipboard data.", false);
        // The promise is taken out of its wrapper again, so content gets back the objects it
        // passed to putFilePromiseList.
        Atom promise = propertyOf(env, atomToObject(value), "filePromise");
        promises->push(&promise, 1);
    }
    return promises;
}

}  // namespace tolvane::aot::api
