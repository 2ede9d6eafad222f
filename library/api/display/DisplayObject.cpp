// The compiled members of DisplayObject, InteractiveObject,
// DisplayObjectContainer, Sprite and MovieClip: the constructors (each runs its base's, then its
// own construction guard), the class initialisers, and hitTestObject and
// hitTestPoint over _hitTest, and MovieClip's currentLabels.
#include "library/api/events/EventPattern.h"

#include "api/display/MovieClipObject.h"
#include "vm/objects/MethodClosure.h"

namespace tolvane::aot::api {

Atom DisplayObject::iinit(::tolvane::DisplayObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

bool DisplayObject::hitTestObject(::tolvane::DisplayObject* self, ::tolvane::DisplayObject* obj, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->_hitTest(false, 0, 0, false, obj);
}

bool DisplayObject::hitTestPoint(::tolvane::DisplayObject* self, double x, double y, bool shapeFlag, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->_hitTest(true, x, y, shapeFlag, nullptr);
}

Atom DisplayObject::cinit(::tolvane::DisplayObjectClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

namespace {

constexpr int32_t kContextMenuListenerPriority = -1;

// Registers the object's onContextMenuEvent, bound to it, for "contextMenu"
// at priority -1 with a weak reference.
void listenForContextMenu(::tolvane::InteractiveObject* self, MethodEnv* env)
{
    auto* closures = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value());
    MethodEnv* handlerEnv = env->abcEnv()->getMethod(InteractiveObject::method::onContextMenuEvent);
    if (!closures || !handlerEnv)
        return;
    MethodClosure* handler = closures->createBound(handlerEnv, self->toAtom());
    self->addEventListener(coreOf(env)->internLatin1("contextMenu", 11), handler, false,
                           kContextMenuListenerPriority, true);
}

}  // namespace

// Containers build their native side in their own constructor and get no
// context-menu listener here.
Atom InteractiveObject::iinit(::tolvane::InteractiveObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    DisplayObject::iinit(self, apiDirectEnv(DisplayObject::kIinit));
    if (!self->isInstanceOfClass(::tolvane::DisplayObject::kContainerClassId)) {
        self->_constructInteractiveObject();
        listenForContextMenu(self, env);
    }
    return kUndefinedAtom;
}

// Every assignment registers the listener again (the dispatcher keeps one
// registration of the same listener), containers included.
void InteractiveObject::set_contextMenu(::tolvane::InteractiveObject* self, ::tolvane::MenuObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    listenForContextMenu(self, env);
    storeSlot(self, slot::m_contextMenu, referenceAtom(value));
}

Atom InteractiveObject::cinit(::tolvane::InteractiveObjectClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom DisplayObjectContainer::iinit(::tolvane::ContainerObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    InteractiveObject::iinit(self, apiDirectEnv(InteractiveObject::kIinit));
    self->ctor();
    return kUndefinedAtom;
}

Atom DisplayObjectContainer::cinit(::tolvane::ContainerClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// A sprite made by script gets its node after the container constructor,
// then binds the named children of that node's timeline.
Atom Sprite::iinit(::tolvane::SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    DisplayObjectContainer::iinit(self, apiDirectEnv(DisplayObjectContainer::kIinit));
    self->ensureNode();
    self->constructChildren();
    return kUndefinedAtom;
}

Atom Sprite::cinit(::tolvane::SpriteClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom MovieClip::iinit(::tolvane::MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Sprite::iinit(self, apiDirectEnv(Sprite::kIinit));
    return kUndefinedAtom;
}

// The labels of the current scene (a new Array per read, as the scene is
// built afresh).
ArrayObject* MovieClip::get_currentLabels(::tolvane::MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ScriptObject* scene = self->get_currentScene();
    if (!scene)
        return nullptr;
    const Atom labels = PlayerToplevel::of(self->toplevel())->getPublicProperty(scene, "labels");
    return isNonNullObject(labels) ? static_cast<ArrayObject*>(atomToObject(labels)) : nullptr;
}

Atom MovieClip::cinit(::tolvane::MovieClipClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
