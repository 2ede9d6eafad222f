// The compiled members of HTMLHost. No page ever reaches a host here: it has
// no loader and no window, and every window operation returns at once.
#include "library/api/net/FixedAnswers.h"

namespace tolvane::aot::api {

// The bool argument is left unnamed because nothing here reads it: a host made with true and one
// made with false end up the same.
Atom HTMLHost::iinit(::tolvane::ScriptObject* self, bool, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

::tolvane::SpriteObject* HTMLHost::get_htmlLoader(::tolvane::ScriptObject* self, MethodEnv* env)
{
    // The template arguments are spelled out because a bare nullptr carries no pointee type from
    // which the result type could be deduced.
    return answerFixed<::tolvane::ScriptObject, ::tolvane::SpriteObject*>(self, env, nullptr);
}

::tolvane::RectangleObject* HTMLHost::get_windowRect(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return answerFixed<::tolvane::ScriptObject, ::tolvane::RectangleObject*>(self, env, nullptr);
}

// The rectangle is dropped, not stored, so get_windowRect still answers null after an assignment.
void HTMLHost::set_windowRect(::tolvane::ScriptObject* self, ::tolvane::RectangleObject*, MethodEnv* env)
{
    doNothing(self, env);
}

void HTMLHost::windowFocus(::tolvane::ScriptObject* self, MethodEnv* env)
{
    doNothing(self, env);
}

void HTMLHost::windowBlur(::tolvane::ScriptObject* self, MethodEnv* env)
{
    doNothing(self, env);
}

// The string is ignored, null included, and the loader's location stays null as well.
void HTMLHost::updateLocation(::tolvane::ScriptObject* self, ::tolvane::String*, MethodEnv* env)
{
    doNothing(self, env);
}

void HTMLHost::updateStatus(::tolvane::ScriptObject* self, ::tolvane::String*, MethodEnv* env)
{
    doNothing(self, env);
}

void HTMLHost::updateTitle(::tolvane::ScriptObject* self, ::tolvane::String*, MethodEnv* env)
{
    doNothing(self, env);
}

::tolvane::SpriteObject* HTMLHost::createWindow(::tolvane::ScriptObject* self, ::tolvane::ScriptObject*, MethodEnv* env)
{
    // Null whatever the argument holds, so a caller must test the result before using it as a
    // loader.
    return answerFixed<::tolvane::ScriptObject, ::tolvane::SpriteObject*>(self, env, nullptr);
}

void HTMLHost::windowClose(::tolvane::ScriptObject* self, MethodEnv* env)
{
    doNothing(self, env);
}

}  // namespace tolvane::aot::api
