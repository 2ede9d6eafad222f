// The classic player the benchmarks' values belong to, set up as in the
// product: the process's one page heap with an incremental collector (the
// mode the player makes its collectors in), SWF 8 content with
// a current security context, and on its global object the classes "Object"
// and "Array" (a constructor with a prototype each), so that every object a
// reader makes gets its "constructor" and "__proto__" records. The
// benchmarks of one program share it (the page heap is made once a
// process).
#pragma once

#include "bench/BenchCollector.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace benchsupport {

class ClassicBenchPlayer {
public:
    ClassicBenchPlayer() : gc(newUnlimitedCollector(Krgc::GC::kModeIncremental)), classic(new TestClassicPlayer(gc))
    {
        classic->rootVersion = 8;
        // The context stays with the player for its whole life.
        classic->current = context.opaque();
        ScriptObject* global = classic->getGlobalObject(true);
        for (const char* className : {"Object", "Array"}) {
            ScriptObject* constructor = classic->keep(classic->newFunction([](NativeCallInfo&) {}));
            ScriptObject* prototype = classic->keep(classic->newScriptObject(0));
            constructor->setVariableByCString("prototype", TestClassicPlayer::objectAtom(prototype),
                                              ScriptVariable::kHidden);
            global->setVariableByCString(className, TestClassicPlayer::objectAtom(constructor), 0);
        }
    }
    // What the benchmark made on the player goes before this.
    ~ClassicBenchPlayer()
    {
        delete classic;
        delete gc;
        Krgc::GCHeap::destroyInstance();
    }
    ClassicBenchPlayer(const ClassicBenchPlayer&) = delete;
    ClassicBenchPlayer& operator=(const ClassicBenchPlayer&) = delete;

    FakeSecurityContext context;
    Krgc::GC* gc;
    TestClassicPlayer* classic;
};

// Made at the first call, kept for the program's life like the rigs that
// use it.
inline ClassicBenchPlayer& sharedClassicPlayer()
{
    static ClassicBenchPlayer* player = new ClassicBenchPlayer;
    return *player;
}

}  // namespace benchsupport
