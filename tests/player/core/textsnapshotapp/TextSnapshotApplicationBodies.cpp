// The compiled bodies of the text-snapshot test's movie block
// (TextSnapshotApplication.asd), as a compiler would write them. In
// ActionScript:
//
//     public class Reader extends MovieClip {
//         public function Reader() {
//             super();
//             var snapshot:TextSnapshot = textSnapshot;
//             trace("count " + snapshot.charCount);
//             trace("text " + snapshot.getText(0, 2));
//             trace("find " + snapshot.findText(0, "BA", true));
//             snapshot.setSelectColor(0x00FF00);
//             snapshot.setSelected(0, 1, true);
//             trace("selected " + snapshot.getSelectedText());
//             var runs:Array = snapshot.getTextRunInfo(0, 1);
//             trace("runs " + runs.length + " " + runs[0].font + " " + runs[1].selected);
//         }
//     }
//
// trace writes its text and a line feed to the core's console.
#include "coretextsnap.ids.h"

#include "api/display/MovieClipObject.h"
#include "api/text/TextSnapshotObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringBuffer.h"

#include <string>

namespace tolvane::aot::coretextsnap {

namespace {

void traceSnapshotLine(MethodEnv* env, const std::string& line)
{
    coreOf(env)->console.writeCString((line + "\n").c_str());
}

std::string snapshotTextOf(MethodEnv* env, String* value)
{
    if (!value)
        return "null";
    StringBuffer text(coreOf(env));
    text.writeString(value);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// super(): the base class's constructor on the same receiver.
void constructSnapshotBase(ScriptObject* self, MethodEnv* env)
{
    VTable* base = env->vtable()->baseVTable;
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
}

}  // namespace

Atom Reader::iinit(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructSnapshotBase(self, env);
    TextSnapshotObject* snapshot = self->get_textSnapshot();
    if (!snapshot)
        throwNullReceiverError(env->toplevel());
    traceSnapshotLine(env, "count " + std::to_string(snapshot->get_charCount()));
    traceSnapshotLine(env, "text " + snapshotTextOf(env, snapshot->getText(0, 2, false)));
    traceSnapshotLine(env,
                      "find " + std::to_string(snapshot->findText(0, lazyString(env, &kAbcInfo, lazy::iinit_0), true)));
    snapshot->setSelectColor(0x00FF00);
    snapshot->setSelected(0, 1, true);
    traceSnapshotLine(env, "selected " + snapshotTextOf(env, snapshot->getSelectedText(false)));
    ArrayObject* runs = snapshot->getTextRunInfo(0, 1);
    if (!runs)
        throwNullReceiverError(env->toplevel());
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    AvmCore* core = coreOf(env);
    const Atom font = top->getPublicProperty(atomToObject(runs->getUintProperty(0)), "font");
    const Atom selected = top->getPublicProperty(atomToObject(runs->getUintProperty(1)), "selected");
    traceSnapshotLine(env, "runs " + std::to_string(runs->getLength()) + " " +
                               snapshotTextOf(env, core->atomToString(font)) + " " +
                               snapshotTextOf(env, core->atomToString(selected)));
    return kUndefinedAtom;
}

Atom Reader::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::coretextsnap
