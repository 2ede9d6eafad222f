// The compiled members of HTMLLoader. No HTML engine stands behind the class
// here: the loader is an ordinary Sprite whose own members return at once.
// Every getter answers its fixed value whatever was assigned before, every
// setter and every operation does nothing (width and height included, so an
// assignment neither keeps the value nor scales the sprite), and nothing is
// loaded, drawn or dispatched.
#include "library/api/net/FixedAnswers.h"

#include "api/display/SpriteObject.h"

namespace tolvane::aot::api {

namespace {

// The status codes the two capability getters report: no reader and no player
// for embedded documents are installed.
constexpr int32_t kPdfReaderNotFound = 3201;
constexpr int32_t kSwfPlayerNotFound = 3221;

using HtmlSprite = ::tolvane::SpriteObject;

}  // namespace

// A getter with its fixed answer, and a setter that ignores its argument.
#define ZINTH_HTML_FIXED_GETTER(Type, name, value)                          \
    Type HTMLLoader::get_##name(HtmlSprite* self, MethodEnv* env)               \
    {                                                                       \
        return answerFixed<HtmlSprite, Type>(self, env, value);                 \
    }
#define ZINTH_HTML_IGNORED_SETTER(Type, name)                               \
    void HTMLLoader::set_##name(HtmlSprite* self, Type, MethodEnv* env)         \
    {                                                                       \
        doNothing(self, env);                                               \
    }
#define ZINTH_HTML_FIXED_PROPERTY(Type, name, value) \
    ZINTH_HTML_FIXED_GETTER(Type, name, value)       \
    ZINTH_HTML_IGNORED_SETTER(Type, name)

Atom HTMLLoader::iinit(HtmlSprite* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Sprite::iinit(self, apiDirectEnv(Sprite::kIinit));
    return kUndefinedAtom;
}

// ---- Class members
::tolvane::SpriteObject* HTMLLoader::createRootWindow(::tolvane::ClassClosure* self, bool,
                                                      ::tolvane::WindowInitOptionsObject*, bool,
                                                      ::tolvane::RectangleObject*, MethodEnv* env)
{
    return answerFixed<::tolvane::ClassClosure, HtmlSprite*>(self, env, nullptr);
}

int32_t HTMLLoader::get_pdfCapability(::tolvane::ClassClosure* self, MethodEnv* env)
{
    return answerFixed(self, env, kPdfReaderNotFound);
}

int32_t HTMLLoader::get_swfCapability(::tolvane::ClassClosure* self, MethodEnv* env)
{
    return answerFixed(self, env, kSwfPlayerNotFound);
}

// ---- Loading and history: nothing happens
void HTMLLoader::loadString(HtmlSprite* self, ::tolvane::String*, MethodEnv* env)
{
    doNothing(self, env);
}

void HTMLLoader::load(HtmlSprite* self, ::tolvane::URLRequestObject*, MethodEnv* env)
{
    doNothing(self, env);
}

void HTMLLoader::reload(HtmlSprite* self, MethodEnv* env)
{
    doNothing(self, env);
}

void HTMLLoader::cancelLoad(HtmlSprite* self, MethodEnv* env)
{
    doNothing(self, env);
}

void HTMLLoader::historyBack(HtmlSprite* self, MethodEnv* env)
{
    doNothing(self, env);
}

void HTMLLoader::historyForward(HtmlSprite* self, MethodEnv* env)
{
    doNothing(self, env);
}

void HTMLLoader::historyGo(HtmlSprite* self, int32_t, MethodEnv* env)
{
    doNothing(self, env);
}

::tolvane::ScriptObject* HTMLLoader::getHistoryAt(HtmlSprite* self, uint32_t, MethodEnv* env)
{
    return answerFixed<HtmlSprite, ::tolvane::ScriptObject*>(self, env, nullptr);
}

// ---- Properties with their fixed answers
ZINTH_HTML_FIXED_GETTER(bool, loaded, false)
ZINTH_HTML_FIXED_GETTER(::tolvane::String*, location, nullptr)
ZINTH_HTML_FIXED_GETTER(double, contentWidth, 0.0)
ZINTH_HTML_FIXED_GETTER(double, contentHeight, 0.0)
ZINTH_HTML_FIXED_PROPERTY(double, width, 0.0)
ZINTH_HTML_FIXED_PROPERTY(double, height, 0.0)
ZINTH_HTML_FIXED_PROPERTY(double, scrollH, 0.0)
ZINTH_HTML_FIXED_PROPERTY(double, scrollV, 0.0)
ZINTH_HTML_FIXED_GETTER(Atom, window, kNullObjectAtom)
ZINTH_HTML_FIXED_PROPERTY(::tolvane::ApplicationDomainObject*, runtimeApplicationDomain, nullptr)
ZINTH_HTML_FIXED_PROPERTY(::tolvane::String*, userAgent, nullptr)
ZINTH_HTML_FIXED_PROPERTY(bool, manageCookies, false)
ZINTH_HTML_FIXED_PROPERTY(bool, useCache, false)
ZINTH_HTML_FIXED_PROPERTY(bool, cacheResponse, false)
ZINTH_HTML_FIXED_PROPERTY(double, idleTimeout, 0.0)
ZINTH_HTML_FIXED_PROPERTY(bool, authenticate, false)
ZINTH_HTML_FIXED_PROPERTY(bool, placeLoadStringContentInApplicationSandbox, false)
ZINTH_HTML_FIXED_PROPERTY(bool, paintsDefaultBackground, false)
ZINTH_HTML_FIXED_PROPERTY(::tolvane::String*, textEncodingOverride, nullptr)
ZINTH_HTML_FIXED_PROPERTY(::tolvane::String*, textEncodingFallback, nullptr)
ZINTH_HTML_FIXED_GETTER(bool, hasFocusableContent, false)
ZINTH_HTML_FIXED_PROPERTY(::tolvane::ScriptObject*, htmlHost, nullptr)
ZINTH_HTML_FIXED_PROPERTY(bool, navigateInSystemBrowser, false)
ZINTH_HTML_FIXED_GETTER(uint32_t, historyLength, 0u)
ZINTH_HTML_FIXED_PROPERTY(uint32_t, historyPosition, 0u)

#undef ZINTH_HTML_FIXED_PROPERTY
#undef ZINTH_HTML_IGNORED_SETTER
#undef ZINTH_HTML_FIXED_GETTER

}  // namespace tolvane::aot::api
