// The compiled bodies of the file application block (FileApplication.asd),
// as a compiler would write them. The entry script, in ActionScript:
//
//     var line:String = "Tuesday: caf\u00e9, \u20ac12, notes and more notes.\n";
//     var text:String = line;
//     while (text.length < 1000000) text += text;
//     noteUrl = run(text);
//
//     function run(text:String):String {
//         var store:File = File.applicationStorageDirectory;
//         var note:File = store.resolvePath("notes/today.txt");
//         var stream:FileStream = new FileStream();
//         stream.open(note, "write");
//         stream.writeUTFBytes(text);
//         stream.close();
//         note.addEventListener("complete", onCopied);
//         note.copyToAsync(store.resolvePath("notes/copy.txt"));
//         return note.url;
//     }
//     function onCopied(event:Object):void {
//         var notes:File = File.applicationStorageDirectory.resolvePath("notes");
//         notes.addEventListener("directoryListing", onListed);
//         notes.getDirectoryListingAsync();
//     }
//     function onListed(event:Object):void {
//         var urls:Array = [];
//         for each (var f:Object in event.files) urls.push(f.url);
//         urls.sort();
//         listed = urls.join(",");
//     }
#include "fileapp.ids.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::fileapp {

namespace {

// Writes a large text file, copies it and lists its folder, as a chain in which each asynchronous
// step is started by the event that ends the one before. init() builds the text and calls run(),
// which writes the note and starts the copy; onCopied() then starts the listing, and onListed()
// stores the sorted URLs. No native state links the steps: handlers and results are properties of
// the script object, and the folder is resolved again when needed. Each listener is added before
// its operation starts.
const Multiname* blockName(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

// The two ids must belong together: lazyId selects the global of the script that defines the
// class, and nameId is the class's name on that global. run() pairs run_0 with run_0 and run_1
// with run_1.
Atom definedClass(MethodEnv* env, uint32_t lazyId, uint32_t nameId)
{
    ScriptObject* global = lazyGlobal(env, &kAbcInfo, lazyId);
    return aotGetPropertyOfAtom(env->toplevel(), blockName(nameId), global->toAtom());
}

Atom readName(MethodEnv* env, Atom receiver, uint32_t nameId)
{
    return aotGetPropertyOfAtom(env->toplevel(), blockName(nameId), receiver);
}

Atom text(MethodEnv* env, const char* utf8)
{
    return coreOf(env)->newStringFromUtf8CString(utf8)->toAtom();
}

}  // namespace

// The event is not used. The locals of run() are gone by now, so the storage directory is read
// from the File class again.
void script0::onCopied(ScriptObject* self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom fileClass = definedClass(env, lazy::onCopied_0, multiname::onCopied_0);
    const Atom store = readName(env, fileClass, multiname::onCopied_1);
    const Atom notes = callProperty(env, blockName(multiname::onCopied_2), store, text(env, "notes"));
    // The handler is read from the script object as a property, which yields the function value
    // that addEventListener takes.
    const Atom listener = readName(env, self->toAtom(), multiname::onCopied_4);
    callProperty(env, blockName(multiname::onCopied_3), notes, text(env, "directoryListing"), listener);
    callProperty(env, blockName(multiname::onCopied_5), notes);
}

void script0::onListed(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom files = readName(env, event, multiname::onListed_0);
    ArrayObject* urls = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray();
    // The cast is unchecked, so event.files has to be an Array.
    auto* list = static_cast<ArrayObject*>(atomToObject(files));
    for (uint32_t i = 0; i < list->getLength(); ++i)
        callProperty(env, blockName(multiname::onListed_2), urls->toAtom(),
                     readName(env, list->getUintProperty(i), multiname::onListed_1));
    // Sorts in place, which makes the result independent of the order in which the listing
    // arrives: the URL ending in copy.txt comes before the one ending in today.txt.
    callProperty(env, blockName(multiname::onListed_3), urls->toAtom());
    const Atom joined = callProperty(env, blockName(multiname::onListed_4), urls->toAtom(), text(env, ","));
    aotSetPropertyOfAtomToAtom(env->toplevel(), blockName(multiname::onListed_5), self->toAtom(), joined);
}

String* script0::run(ScriptObject* self, String* content, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom fileClass = definedClass(env, lazy::run_0, multiname::run_0);
    const Atom store = readName(env, fileClass, multiname::run_2);
    const Atom note = callProperty(env, blockName(multiname::run_3), store, text(env, "notes/today.txt"));
    const Atom stream = construct(env, definedClass(env, lazy::run_1, multiname::run_1));
    callProperty(env, blockName(multiname::run_4), stream, note, text(env, "write"));
    callProperty(env, blockName(multiname::run_5), stream, content ? content->toAtom() : kNullStringAtom);
    // Closed before the copy is started, so that the copy finds the complete text in the file.
    callProperty(env, blockName(multiname::run_6), stream);
    const Atom listener = readName(env, self->toAtom(), multiname::run_8);
    callProperty(env, blockName(multiname::run_7), note, text(env, "complete"), listener);
    const Atom copy = callProperty(env, blockName(multiname::run_3), store, text(env, "notes/copy.txt"));
    callProperty(env, blockName(multiname::run_9), note, copy);
    // Returns as soon as the copy has been requested; the URL is that of the source file, not of
    // the copy.
    return coreOf(env)->atomToString(readName(env, note, multiname::run_10));
}

Atom script0::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    AvmCore* core = coreOf(env);
    // The literal is split after \xAC because a hex escape takes in every hex digit that follows,
    // and the 1 and 2 of "12" would become part of it.
    String* line = core->newStringFromUtf8CString("Tuesday: caf\xC3\xA9, \xE2\x82\xAC" "12, notes and more notes.\n");
    String* whole = line;
    // Doubling reaches the size in few steps: the line has 42 characters, 14 doublings give 688128
    // and the 15th gives 1376256, which ends the loop.
    while (whole->length() < 1000000)
        whole = core->concatStringsOrNull(whole, whole);
    // run() is entered directly as a C++ function, so it has to be handed its own MethodEnv, not
    // the one init() received.
    String* url = run(self, whole, (*kAbcInfo.abcEnvCell)->methodForDirectCall(script0::method::run));
    setProperty(env, self->toAtom(), nameOf(env, "noteUrl"), url ? url->toAtom() : kNullStringAtom);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::fileapp
