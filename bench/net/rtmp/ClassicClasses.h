// The content a benchmark's classic values belong to, as in the product: a
// current security context, and on its global object the classes "Object"
// and "Array" (a constructor with a prototype each), so that every object a
// reader makes gets its "constructor" and "__proto__" records.
#pragma once

#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "tests/support/classic/TestClassicPlayer.h"

namespace benchsupport {

struct ClassicContent {
    // The context stays with the player for its whole life.
    void install(TestClassicPlayer* classic)
    {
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
    FakeSecurityContext context;
};

}  // namespace benchsupport
