// The compiled bodies of the picker application block (PickerApplication.asd),
// as a compiler would write them. The entry script, in ActionScript:
//
//     run();
//
//     function run():void {
//         trace("supported " + CameraRoll.supportsBrowseForImage + " " +
//               CameraRoll.supportsAddBitmapData + " " + CameraUI.isSupported);
//         roll = new CameraRoll();
//         roll.addEventListener("select", onSelect);
//         roll.addEventListener("complete", onSaved);
//         roll.addEventListener("cancel", onCancel);
//         roll.addEventListener("error", onError);
//         roll.browseForImage();
//         trace("browsing");
//     }
//     function onSelect(event:Object):void {
//         trace("select " + event.data.mediaType);
//         openStream(event.data);
//     }
//     function openStream(promise:Object):void {      // inlined in both callers
//         stream = promise.open();
//         stream.addEventListener("progress", onProgress);
//         stream.addEventListener("complete", onRead);
//     }
//     function onProgress(event:Object):void {
//         trace("progress " + event.bytesLoaded + "/" + event.bytesTotal);
//     }
//     function onRead(event:Object):void {
//         var bytes:ByteArray = new ByteArray();
//         stream.readBytes(bytes);
//         trace("read " + bytes.length + " " + stream.bytesAvailable);
//         stream.close();
//         stream = null;
//         if (++reads == 1) {
//             roll.addBitmapData(new BitmapData(100, 100, false, 0x336699));
//             trace("saving");
//         }
//     }
//     function onSaved(event:Object):void { trace("saved"); launchCamera(); }
//     function onCancel(event:Object):void { trace("cancel"); launchCamera(); }
//     function launchCamera():void {                  // inlined in both callers
//         ui = new CameraUI();
//         ui.addEventListener("complete", onPicked);
//         ui.addEventListener("error", onError);
//         ui.launch("image");
//         trace("launched");
//     }
//     function onPicked(event:Object):void {
//         trace("picked " + event.data.mediaType);
//         openStream(event.data);
//     }
//     function onError(event:Object):void {
//         trace("error " + event.text + " " + event.errorID);
//     }
//
// trace writes its text and a line feed to the core's console. The bytes of
// every read also go to pickedBytes, which the test decodes.
#include "pickerapp.ids.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <initializer_list>
#include <vector>

namespace tolvane::aot::pickerapp {

// Grows by one entry each time onRead runs, in the order of the reads: when the movie test browses
// and then uses the camera, index 0 is the browsed picture and index 1 the camera's. It lives at
// namespace scope and so outlasts a player; the fixture clears it before and after each test.
std::vector<std::vector<uint8_t>> pickedBytes;

namespace {

namespace m = script0::multiname;
namespace lazy = script0::lazy;

// The number after run_ is the only tie between an alias and its name. All are plain uint32_t, so
// swapping two still compiles and then looks up a different property. The handlers use these ids
// too, not just run.
constexpr uint32_t kCameraRoll = m::run_0;
constexpr uint32_t kCameraUI = m::run_1;
constexpr uint32_t kByteArray = m::run_2;
constexpr uint32_t kBitmapData = m::run_3;
constexpr uint32_t kSupportsBrowse = m::run_4;
constexpr uint32_t kSupportsAdd = m::run_5;
constexpr uint32_t kIsSupported = m::run_6;
constexpr uint32_t kAddEventListener = m::run_7;
constexpr uint32_t kBrowseForImage = m::run_8;
constexpr uint32_t kOnSelect = m::run_9;
constexpr uint32_t kOnSaved = m::run_10;
constexpr uint32_t kOnCancel = m::run_11;
constexpr uint32_t kOnError = m::run_12;
constexpr uint32_t kData = m::run_13;
constexpr uint32_t kMediaType = m::run_14;
constexpr uint32_t kOpen = m::run_15;
constexpr uint32_t kOnProgress = m::run_16;
constexpr uint32_t kOnRead = m::run_17;
constexpr uint32_t kBytesLoaded = m::run_18;
constexpr uint32_t kBytesTotal = m::run_19;
constexpr uint32_t kReadBytes = m::run_20;
constexpr uint32_t kLength = m::run_21;
constexpr uint32_t kBytesAvailable = m::run_22;
constexpr uint32_t kAddBitmapData = m::run_23;
constexpr uint32_t kLaunch = m::run_24;
constexpr uint32_t kOnPicked = m::run_25;
constexpr uint32_t kErrorID = m::run_26;
constexpr uint32_t kText = m::run_27;
constexpr uint32_t kClose = m::run_28;

// The id indexes the block's name cells with no range check, so pass only the constants above.
const Multiname* blockName(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

// Late-bound read on any atom: it serves class statics, event fields and the script's own
// functions alike.
Atom readName(MethodEnv* env, Atom receiver, uint32_t nameId)
{
    return aotGetPropertyOfAtom(env->toplevel(), blockName(nameId), receiver);
}

// Works in two steps: lazyId finds the global object that holds the class, then nameId reads the
// class from it. Both ids must mean the same class, as in lazy::run_2 with kByteArray.
Atom classOf(MethodEnv* env, uint32_t lazyId, uint32_t nameId)
{
    return readName(env, lazyGlobal(env, &kAbcInfo, lazyId)->toAtom(), nameId);
}

Atom text(MethodEnv* env, const char* value)
{
    return nameOf(env, value)->toAtom();
}

// The script's variables (roll, stream, reads) are looked up by spelling, not through the ids
// above, so the string here must match the one given to setProperty exactly.
Atom global(MethodEnv* env, ScriptObject* self, const char* name)
{
    return getProperty(env, self->toAtom(), nameOf(env, name));
}

// trace() of the parts joined, each as String() converts it.
void traceJoined(MethodEnv* env, std::initializer_list<Atom> parts)
{
    AvmCore* core = coreOf(env);
    String* out = core->kEmptyString;
    for (Atom part : parts)
        out = core->concatStringsOrNull(out, core->atomToString(part));
    // The line feed ends the entry: the test splits the console text at line feeds and ignores an
    // unfinished last line.
    core->console.writeNullableString(out).writeCString("\n");
}

// object.addEventListener(type, <the script's function of that name>).
void listen(MethodEnv* env, ScriptObject* self, Atom object, const char* type, uint32_t handlerName)
{
    callProperty(env, blockName(kAddEventListener), object, text(env, type), readName(env, self->toAtom(), handlerName));
}

// Shared by the browse and camera paths, so both pictures are read by the same two handlers.
void openStream(MethodEnv* env, ScriptObject* self, Atom promise)
{
    const Atom stream = callProperty(env, blockName(kOpen), promise);
    // onRead takes the stream from this property, not from its event, so the script follows one
    // stream at a time; another open replaces the value.
    setProperty(env, self->toAtom(), nameOf(env, "stream"), stream);
    listen(env, self, stream, "progress", kOnProgress);
    listen(env, self, stream, "complete", kOnRead);
}

// trace(label + event.data.mediaType); openStream(event.data);
void announceAndOpen(MethodEnv* env, ScriptObject* self, Atom event, const char* label)
{
    // The label line is printed before the stream is opened, so "select image" comes ahead of the
    // first progress line, an order the test compares.
    const Atom promise = readName(env, event, kData);
    traceJoined(env, {text(env, label), readName(env, promise, kMediaType)});
    openStream(env, self, promise);
}

void launchCamera(MethodEnv* env, ScriptObject* self)
{
    const Atom ui = construct(env, classOf(env, lazy::run_1, kCameraUI));
    setProperty(env, self->toAtom(), nameOf(env, "ui"), ui);
    listen(env, self, ui, "complete", kOnPicked);
    // This listener must be in place before launch: with the camera UI unsupported the error is
    // raised inside the launch call, which gives "error unavailable 2014" and then "launched".
    listen(env, self, ui, "error", kOnError);
    callProperty(env, blockName(kLaunch), ui, text(env, "image"));
    traceJoined(env, {text(env, "launched")});
}

// Body shared by run and init. It ends once the browse is started; the rest happens in the
// handlers.
void runBody(ScriptObject* self, MethodEnv* env)
{
    const Atom sp = text(env, " ");
    const Atom rollClass = classOf(env, lazy::run_0, kCameraRoll);
    const Atom uiClass = classOf(env, lazy::run_1, kCameraUI);
    traceJoined(env, {text(env, "supported "), readName(env, rollClass, kSupportsBrowse), sp,
                      readName(env, rollClass, kSupportsAdd), sp, readName(env, uiClass, kIsSupported)});
    const Atom roll = construct(env, rollClass);
    setProperty(env, self->toAtom(), nameOf(env, "roll"), roll);
    listen(env, self, roll, "select", kOnSelect);
    listen(env, self, roll, "complete", kOnSaved);
    listen(env, self, roll, "cancel", kOnCancel);
    listen(env, self, roll, "error", kOnError);
    callProperty(env, blockName(kBrowseForImage), roll);
    // Printed while the picker is still up, since browseForImage returns before the person
    // answers.
    traceJoined(env, {text(env, "browsing")});
}

// What every body starts with.
void enter(ScriptObject* self, MethodEnv* env)
{
    // Each body calls this after its CompiledFrame is built and before it uses self, so the error
    // is raised with the frame in place and self->toAtom() never sees null.
    if (!self)
        throwNullReceiverError(env->toplevel());
}

}  // namespace

void script0::onSelect(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    announceAndOpen(env, self, event, "select ");
}

void script0::onProgress(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    traceJoined(env, {text(env, "progress "), readName(env, event, kBytesLoaded), text(env, "/"),
                      readName(env, event, kBytesTotal)});
}

// Ends a read: drains the stream, prints the totals, closes it, records the bytes and, after the
// first read only, starts the save.
void script0::onRead(ScriptObject* self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    const Atom bytes = construct(env, classOf(env, lazy::run_2, kByteArray));
    const Atom stream = global(env, self, "stream");
    // Without an offset or length, readBytes takes all that is available, so a 20000-byte picture
    // prints "read 20000 0". The totals are read before the close below.
    callProperty(env, blockName(kReadBytes), stream, bytes);
    traceJoined(env, {text(env, "read "), readName(env, bytes, kLength), text(env, " "),
                      readName(env, stream, kBytesAvailable)});
    callProperty(env, blockName(kClose), stream);
    setProperty(env, self->toAtom(), nameOf(env, "stream"), kNullObjectAtom);
    if (isNonNullObject(bytes)) {
        ByteArray& array = static_cast<ByteArrayObject*>(atomToObject(bytes))->byteArray();
        const uint8_t* data = array.writableBuffer();
        // Copies the bytes, so the entry does not depend on the script's array staying alive.
        pickedBytes.emplace_back(data, data + array.length());
    }
    const int32_t reads = intOf(env, global(env, self, "reads")) + 1;
    setProperty(env, self->toAtom(), nameOf(env, "reads"), atomOf(env, reads));
    // The first read makes the count 1 and saves. The camera's read after it makes 2 and stops
    // here; without this test, each save would launch the camera, whose picture would be read and
    // saved again.
    if (reads == 1) {
        const Atom bitmap = construct(env, classOf(env, lazy::run_3, kBitmapData), atomOf(env, 100), atomOf(env, 100),
                                      atomOf(env, false), atomOf(env, 0x336699));
        // This is the roll that runBody gave its listeners, so its "complete" reaches onSaved. The
        // opaque 0x336699 fill is what the test looks for in the saved JPEG: blue near 0x99, red
        // near 0x33.
        callProperty(env, blockName(kAddBitmapData), global(env, self, "roll"), bitmap);
        traceJoined(env, {text(env, "saving")});
    }
}

void script0::onSaved(ScriptObject* self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    traceJoined(env, {text(env, "saved")});
    launchCamera(env, self);
}

// A cancelled browse skips the read and the save and goes straight to the camera.
void script0::onCancel(ScriptObject* self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    traceJoined(env, {text(env, "cancel")});
    launchCamera(env, self);
}

void script0::onPicked(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    announceAndOpen(env, self, event, "picked ");
}

// Serves both the roll and the camera UI. It only prints, so an error starts no further step.
void script0::onError(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    traceJoined(env, {text(env, "error "), readName(env, event, kText), text(env, " "),
                      readName(env, event, kErrorID)});
}

void script0::run(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    runBody(self, env);
}

// Calls runBody directly instead of going through run, so the work happens under a single frame.
Atom script0::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    runBody(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::pickerapp
