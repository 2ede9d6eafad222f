// The compiled bodies of the encodings' application block
// (AmfApplication.asd), as a compiler would write them: the data streams are
// reached through their interfaces. In ActionScript:
//
//     public class SelfWritten implements IExternalizable {
//         public var count:int; public var label:String; public var extra:*;
//         public function writeExternal(output:IDataOutput):void {
//             output.writeInt(count); output.writeUTF(label); output.writeObject(extra);
//         }
//         public function readExternal(input:IDataInput):void {
//             count = input.readInt(); label = input.readUTF(); extra = input.readObject();
//         }
//     }
//     public class RenamingWriter implements IDynamicPropertyWriter {
//         public function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void {
//             output.writeDynamicProperty("renamed", obj.a);
//         }
//     }
#include "amfapp.ids.h"

#include "library/api/events/EventPattern.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/AbcEnv.h"

namespace tolvane::aot::amfapp {

namespace {

// The interface-method numbers of the data streams and of the dynamic
// property output.
constexpr uint32_t kWriteInt = 23;
constexpr uint32_t kWriteUTF = 28;
constexpr uint32_t kWriteObject = 30;
constexpr uint32_t kReadInt = 6;
constexpr uint32_t kReadUTF = 11;
constexpr uint32_t kReadObject = 14;
constexpr uint32_t kWriteDynamicProperty = 40;

}  // namespace

Atom SelfWritten::iinit(ScriptObject* self, MethodEnv* env)
{
    return ::tolvane::aot::api::runOnlyObjectConstructor(self, env);
}

void SelfWritten::writeExternal(ScriptObject* self, ScriptObject* output, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const int32_t count = intOf(env, getProperty(env, self->toAtom(), nameOf(env, "count")));
    callInterface<void>(env, kWriteInt, output, count);
    String* label = stringOf(env, getProperty(env, self->toAtom(), nameOf(env, "label")));
    callInterface<void>(env, kWriteUTF, output, label);
    callInterface<void>(env, kWriteObject, output, getProperty(env, self->toAtom(), nameOf(env, "extra")));
}

void SelfWritten::readExternal(ScriptObject* self, ScriptObject* input, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const int32_t count = callInterface<int32_t>(env, kReadInt, input);
    setProperty(env, self->toAtom(), nameOf(env, "count"), atomOf(env, count));
    String* label = callInterface<String*>(env, kReadUTF, input);
    setProperty(env, self->toAtom(), nameOf(env, "label"), atomOf(env, label));
    setProperty(env, self->toAtom(), nameOf(env, "extra"), callInterface<Atom>(env, kReadObject, input));
}

Atom RenamingWriter::iinit(ScriptObject* self, MethodEnv* env)
{
    return ::tolvane::aot::api::runOnlyObjectConstructor(self, env);
}

void RenamingWriter::writeDynamicProperties(ScriptObject* self, Atom obj, ScriptObject* output, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    callInterface<void>(env, kWriteDynamicProperty, output, static_cast<String*>(nameOf(env, "renamed")),
                        getProperty(env, obj, nameOf(env, "a")));
}

}  // namespace tolvane::aot::amfapp
