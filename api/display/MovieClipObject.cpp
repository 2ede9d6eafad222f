// MovieClip: every native is a MovieClipNavigation over the node's timeline
// and the clip's navigation state.
#include "api/display/MovieClipObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptThread.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane {

// The navigation state starts without frame scripts.
MovieClipObject::MovieClipObject(VTable* vtable, ScriptObject* delegate) : SpriteObject(vtable, delegate)
{
    m_navigation.m_frameScripts = nullptr;
}

MovieClipObject::~MovieClipObject()
{
    // This runs before the SpriteObject destructor, so the scripts are let go while the rest of
    // the sprite still exists.
    m_navigation.m_frameScripts = nullptr;
}

// The node is looked up on each call and not kept, since this object can be without one. The
// result is null without a node, and also when the node has no thread, so callers must allow for
// null.
ScriptThread* MovieClipObject::timeline() const
{
    SObject* node = this->node();
    return node ? node->thread.value() : nullptr;
}

// The host and the navigation live on the stack for one call, and only m_navigation carries over
// to the next. A body must therefore not return or store a reference to its navigation. The return
// type is deduced from the body, void included, so this definition has to stand above the methods
// that use it.
template <class Body>
auto MovieClipObject::withNavigation(Body body)
{
    // The host is declared before the navigation that uses it, so it is also destroyed after it.
    PlayerClipNavigationHost host(playerCore(), node(), this);
    MovieClipNavigation navigation(playerToplevel(), timeline(), m_navigation, host);
    return body(navigation);
}

// Like the other getters here, this works out its answer at the time of the call; the class keeps
// no copy that could go stale when the node or its timeline changes.
int32_t MovieClipObject::get_currentFrame()
{
    return withNavigation([](MovieClipNavigation& n) { return n.currentFrame(); });
}

int32_t MovieClipObject::get_framesLoaded()
{
    return withNavigation([](MovieClipNavigation& n) { return n.framesLoaded(); });
}

int32_t MovieClipObject::get_totalFrames()
{
    return withNavigation([](MovieClipNavigation& n) { return n.totalFrames(); });
}

int32_t MovieClipObject::currentSceneIndex()
{
    return withNavigation([](MovieClipNavigation& n) { return n.currentSceneIndex(); });
}

int32_t MovieClipObject::currentSceneStartFrame()
{
    return withNavigation([](MovieClipNavigation& n) { return n.currentSceneStart(); });
}

ArrayObject* MovieClipObject::scanFrameLabels()
{
    return withNavigation([](MovieClipNavigation& n) { return n.scanFrameLabels(); });
}

void MovieClipObject::play()
{
    withNavigation([](MovieClipNavigation& n) { n.play(); });
}

void MovieClipObject::stop()
{
    withNavigation([](MovieClipNavigation& n) { n.stop(); });
}

void MovieClipObject::nextFrame()
{
    withNavigation([](MovieClipNavigation& n) { n.nextFrame(); });
}

void MovieClipObject::prevFrame()
{
    withNavigation([](MovieClipNavigation& n) { n.prevFrame(); });
}

void MovieClipObject::nextScene()
{
    withNavigation([](MovieClipNavigation& n) { n.nextScene(); });
}

void MovieClipObject::prevScene()
{
    withNavigation([](MovieClipNavigation& n) { n.prevScene(); });
}

// Capturing by reference is sound here because withNavigation runs the body before it returns; a
// body kept for later would have to copy its arguments.
void MovieClipObject::gotoFrame(Atom frame, String* scene, bool play)
{
    withNavigation([&](MovieClipNavigation& n) { n.gotoFrame(frame, scene, play); });
}

// restCount counts atoms, not scripts: a script call with the arguments 0, f, 4, g arrives as
// restCount 4. The navigation takes the count first and signed, hence the swapped order and the
// cast.
void MovieClipObject::addFrameScript(const Atom* restAtoms, uint32_t restCount)
{
    withNavigation([&](MovieClipNavigation& n) { n.addFrameScript(static_cast<int32_t>(restCount), restAtoms); });
}

ArrayObject* MovieClipObject::get_scenes()
{
    return withNavigation([](MovieClipNavigation& n) { return n.scenes(); });
}

ScriptObject* MovieClipObject::get_currentScene()
{
    return withNavigation([](MovieClipNavigation& n) { return n.currentScene(); });
}

ScriptObject* MovieClipObject::makeScene(int32_t sceneIndex)
{
    return withNavigation([&](MovieClipNavigation& n) { return n.makeScene(sceneIndex); });
}

String* MovieClipObject::get_currentLabel()
{
    return withNavigation([](MovieClipNavigation& n) { return n.currentLabel(); });
}

String* MovieClipObject::get_currentFrameLabel()
{
    return withNavigation([](MovieClipNavigation& n) { return n.currentFrameLabel(); });
}

bool MovieClipObject::hasCurrentFrameScript()
{
    return withNavigation([](MovieClipNavigation& n) { return n.hasCurrentFrameScript(); });
}

bool MovieClipObject::hasFrameScript(int32_t frame)
{
    return withNavigation([&](MovieClipNavigation& n) { return n.hasFrameScript(frame); });
}

// The clip itself goes along as an argument, unlike in the other frame-script operations, which
// need only the navigation.
void MovieClipObject::callFrameScript(int32_t frame)
{
    withNavigation([&](MovieClipNavigation& n) { n.callFrameScript(frame, this); });
}

void MovieClipObject::runPendingFrameScript()
{
    withNavigation([](MovieClipNavigation& n) { n.runPendingFrameScript(); });
}

// The template argument makes the instance a MovieClipObject, which gives it the m_navigation that
// the natives above rely on.
ScriptObject* MovieClipClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<MovieClipObject>(ivtable, prototype);
}

}  // namespace tolvane
