/*
 * Holds the handler of the colour matrix filter, whose values are read and written as one whole
 * array, and the clone method for filter objects of any kind. Cloning needs the source's kind and
 * record but not the record's concrete type.
 */
#include "api/classic/ClassicFilterFrame.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/ClassicHelpers.h"

namespace classicfilters {

namespace {

constexpr uintptr_t kCloneMethod = 1;
constexpr uintptr_t kGetColorMatrix = 1;
constexpr uintptr_t kSetColorMatrix = 2;

}  // namespace

void colorMatrixFilterNative(NativeCallInfo* call)
{
    ScriptObject* self = filterReceiver(call);
    if (!self)
        return;
    if (call->methodIndex == 0) {
        if (call->isConstructor)
            constructFilter(call, self, kColorMatrixKind, [](const ClassicNativeArgs* args) -> SurfaceFilter* {
                return new (std::nothrow) ColorMatrixFilter(args);
            });
        return;
    }
    auto* record = recordOfKind<ColorMatrixFilter>(self, kColorMatrixKind);
    if (!record)
        return;
    if (call->methodIndex == kGetColorMatrix) {
        numbersToScriptArray(&call->result, call->player, record->matrix, ColorMatrixFilter::kValues);
    } else if (call->methodIndex == kSetColorMatrix && call->argc >= 1) {
        scriptArrayToNumbers(call->player, call->argv[0], record->matrix, ColorMatrixFilter::kValues);
        // Has to follow the copy, so that it works from the new values.
        record->prepare();
    }
}

void bitmapFilterNative(NativeCallInfo* call)
{
    if (call->methodIndex != kCloneMethod)
        return;
    ScriptObject* source = filterReceiver(call);
    // Accepts a null source, so the one check below covers a bad receiver as well as an object
    // without a record.
    SurfaceFilter* record = filterRecordOf(source);
    if (!record)
        return;
    call->result.setNewObject(call->player);
    ScriptObject* copy = call->result.isObject() ? call->result.objectValue() : nullptr;
    if (!copy)
        return;
    // The copy needs its own record: deleteNativeObject is set on both objects, and a shared
    // record would be deleted twice.
    SurfaceFilter* cloned = record->clone();
    // Keeps the copy in the source's class, with its inherited methods.
    if (ScriptVariable* proto = source->findVariableByCString("__proto__"))
        copy->setProto(proto->m_value.atom(), 0);
    copy->setKind(source->kind());
    copy->setNativeDataDestructor(deleteNativeObject);
    copy->setNativeData(reinterpret_cast<uintptr_t>(cloned));
}

}  // namespace classicfilters
