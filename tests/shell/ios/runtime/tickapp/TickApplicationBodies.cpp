// The compiled bodies of the headless-run test's movie block
// (TickApplication.asd), as a compiler would write them. In ActionScript:
//
//     public class Ticker extends MovieClip {
//         public function Ticker() {
//             super();
//             addFrameScript(0, frame1, 2, frame3);
//         }
//         public function frame1():void {
//             var r:Number = Math.random();
//             trace("frame1 " + ++firstVisits + " " + r);
//             if (firstVisits == exitAtVisit)
//                 NativeApplication.nativeApplication.exit(exitCode);
//         }
//         public function frame3():void {
//             trace("frame3 " + ++lastVisits);
//             if (lastVisits == 1)
//                 screenBounds = String(Screen.mainScreen.bounds);
//         }
//     }
//
// trace writes its text and a line feed to the core's console; the lines
// and the visits also go to TickHook.h for the test, which sets exitAtVisit
// and exitCode there.
#include "shelltick.ids.h"

#include "api/display/MovieClipObject.h"
#include "tests/shell/ios/runtime/tickapp/TickHook.h"
#include "vm/compiled/BlockBodies.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/strings/StringBuffer.h"

#include <cstdio>
#include <string>

namespace tolvane::aot::shelltick {

TickTrace trace;

namespace {

void traceLine(MethodEnv* env, const std::string& line)
{
    trace.lines.push_back(line);
    coreOf(env)->console.writeCString((line + "\n").c_str());
}

const Multiname* cell(uint32_t id)
{
    return block_bodies::nameCell(kAbcInfo, id);
}

// A bound method of the receiver, read by its public name.
Atom methodOf(MethodEnv* env, uint32_t multinameId, ScriptObject* self)
{
    return aotGetPropertyOfAtom(env->toplevel(), cell(multinameId), self->toAtom());
}

}  // namespace

Atom Ticker::iinit(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    block_bodies::constructBase(self, env);
    AvmCore* core = coreOf(env);
    Atom pairs[4] = {core->intToAtom(0), methodOf(env, multiname::iinit_0, self), core->intToAtom(2),
                     methodOf(env, multiname::iinit_1, self)};
    self->addFrameScript(pairs, 4);
    return kUndefinedAtom;
}

void Ticker::frame1(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom math = block_bodies::classOf(env, kAbcInfo, lazy::frame1_0, multiname::frame1_0);
    const double r = numberOf(env, callProperty(env, cell(multiname::frame1_1), math));
    const int visit = ++trace.firstFrameVisits;
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", r);
    traceLine(env, "frame1 " + std::to_string(visit) + " " + number);
    if (visit != trace.exitAtVisit)
        return;
    const Atom applications = block_bodies::classOf(env, kAbcInfo, lazy::frame1_1, multiname::frame1_2);
    const Atom application = aotGetPropertyOfAtom(env->toplevel(), cell(multiname::frame1_3), applications);
    callProperty(env, cell(multiname::frame1_4), application, static_cast<int32_t>(trace.exitCode));
}

void Ticker::frame3(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    traceLine(env, "frame3 " + std::to_string(++trace.lastFrameVisits));
    if (trace.lastFrameVisits != 1)
        return;
    const Atom screens = block_bodies::classOf(env, kAbcInfo, lazy::frame3_0, multiname::frame3_0);
    const Atom mainScreen = aotGetPropertyOfAtom(env->toplevel(), cell(multiname::frame3_1), screens);
    const Atom bounds = aotGetPropertyOfAtom(env->toplevel(), cell(multiname::frame3_2), mainScreen);
    StringBuffer text(coreOf(env));
    text.writeString(coreOf(env)->atomToString(bounds));
    trace.screenBounds = text.c_str();
}

Atom Ticker::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::shelltick
