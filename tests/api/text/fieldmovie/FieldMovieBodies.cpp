// The compiled bodies of the text-field real-use movie's block
// (FieldMovie.asd), as a compiler would write them. In ActionScript:
//
//     function frame1():void {
//         if (caja_nivel.text != String(1))
//             caja_nivel.text = String(1);
//         caja_testofinal.text = "Trata de hacerlo sin fallos ni reinicios.";
//         var f:TextField = new TextField();
//         f.embedFonts = true;
//         f.defaultTextFormat = new TextFormat("Digits", 20, 0xFF0000);
//         f.x = 10;
//         f.y = 200;
//         addChild(f);
//         f.text = "0";
//         marcador = f;
//         trace((caja_nivel is TextField) + " " + caja_nivel.text + " " + (f.textWidth > 0) + " " + f.numLines);
//     }
//
// The constructor (the frame-script registration) is generated.
#include "fieldmovie.ids.h"

#include "api/display/MovieClipObject.h"
#include "tests/api/text/BlockBodyAccess.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <string>

namespace tolvane::aot::fieldmovie {

namespace {

// Runs the frame script through name lookups on atoms and ends by writing one line to the console,
// which shows what the fields hold. Properties go through the blockbody helpers with ids from the
// block, and literals and classes through its lazy entries. This helper prepares a field's text
// for that line: a null or non-string atom becomes "null", and so never reaches the String cast.
std::string movieTextOf(MethodEnv* env, Atom value)
{
    if (!isStringAtom(value) || atomIsNull(value))
        return "null";
    return blockbody::stringText(coreOf(env), static_cast<String*>(atomPointer(value)));
}

}  // namespace

void MainTimeline::frame1(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    AvmCore* core = coreOf(env);
    auto get = [&](Atom object, uint32_t name) { return blockbody::get(env, kAbcInfo, object, name); };
    auto set = [&](Atom object, uint32_t name, Atom value) { blockbody::set(env, kAbcInfo, object, name, value); };
    // Read once and used for the comparison, the assignment, the type check and the printed text,
    // so all four concern the same object.
    const Atom level = get(self->toAtom(), multiname::frame1_2);
    const Atom one = core->intToAtom(1);
    // One converted string serves both the comparison and the assignment.
    String* oneText = core->atomToString(one);
    // The comparison returns an atom, so it is tested against the true atom. A field that already
    // holds "1" is not written again.
    if (core->looseEquals(get(level, multiname::frame1_4), oneText->toAtom()) != kTrueAtom)
        set(level, multiname::frame1_4, oneText->toAtom());
    set(get(self->toAtom(), multiname::frame1_3), multiname::frame1_4,
        lazyString(env, &kAbcInfo, lazy::frame1_0)->toAtom());

    const Atom fields = blockbody::classOf(env, kAbcInfo, lazy::frame1_3, multiname::frame1_0);
    const Atom formats = blockbody::classOf(env, kAbcInfo, lazy::frame1_4, multiname::frame1_1);
    const Atom made = construct(env, fields);
    set(made, multiname::frame1_5, kTrueAtom);
    // The default format is set before the text because it applies to text put in afterwards; set
    // later, it would leave the "0" in the old format.
    const Atom format = construct(env, formats, lazyString(env, &kAbcInfo, lazy::frame1_1)->toAtom(),
                                  core->intToAtom(20), core->uintToAtom(0xFF0000));
    set(made, multiname::frame1_6, format);
    set(made, multiname::frame1_7, core->intToAtom(10));
    set(made, multiname::frame1_8, core->intToAtom(200));
    callProperty(env, blockbody::nameCell(kAbcInfo, multiname::frame1_9), static_cast<ScriptObject*>(self), made);
    set(made, multiname::frame1_4, lazyString(env, &kAbcInfo, lazy::frame1_2)->toAtom());
    set(self->toAtom(), multiname::frame1_10, made);

    // The instance traits are needed here, since the check asks whether the value is an instance
    // of the class, not the class itself.
    Traits* fieldTraits = static_cast<ClassClosure*>(atomToObject(fields))->ivtable()->traits;
    const bool levelIsField = isType(env, fieldTraits, level);
    // Both measurements are read after the text is set, as they describe the field's current
    // content.
    const double width = core->atomToNumber(get(made, multiname::frame1_11));
    const double lines = core->atomToNumber(get(made, multiname::frame1_12));
    // The line count is cut to an int so that 1 prints as "1" and not with decimals. A field
    // holding "1" and a measured single line give "true 1 true 1".
    const std::string line = std::string(levelIsField ? "true" : "false") + " " +
                             movieTextOf(env, get(level, multiname::frame1_4)) + " " +
                             (width > 0 ? "true" : "false") + " " + std::to_string(static_cast<int>(lines)) + "\n";
    core->console.writeCString(line.c_str());
}

// There are no static members to set up, so only the receiver is checked.
Atom MainTimeline::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::fieldmovie
