// The compiled side of the text-engine elements: ContentElement's
// constructor refuses a direct instance and assigns the format, the event
// mirror and the rotation; the subclasses' constructors run it and then set
// their own properties; getElementIndex of GroupElement searches through
// getElementAt while the index is below elementCount (read again each time).
#include "library/api/text/engine/EngineBodies.h"

#include "api/events/EventDispatcherObject.h"
#include "api/display/DisplayObject.h"
#include "api/text/engine/ElementFormatObject.h"
#include "api/text/engine/GraphicElementObject.h"
#include "api/text/engine/GroupElementObject.h"
#include "api/text/engine/TextElementObject.h"

namespace tolvane::aot::api {

namespace {

void runContentElementConstructor(ScriptObject* self, ::tolvane::ElementFormatObject* elementFormat,
                                  ::tolvane::EventDispatcherObject* eventMirror, ::tolvane::String* textRotation)
{
    ContentElement::iinit(static_cast<::tolvane::ContentElementObject*>(self), elementFormat, eventMirror,
                          textRotation, apiDirectEnv(ContentElement::kIinit));
}

}  // namespace

Atom ContentElement::iinit(::tolvane::ContentElementObject* self, ::tolvane::ElementFormatObject* elementFormat,
                           ::tolvane::EventDispatcherObject* eventMirror, ::tolvane::String* textRotation,
                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    initProperty(env, self, "userData", kUndefinedAtom);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    refuseBaseInstance(env, self, ::tolvane::ContentElementObject::kClassId, "ContentElement");
    initProperty(env, self, "elementFormat", referenceAtom(elementFormat));
    initProperty(env, self, "eventMirror", referenceAtom(eventMirror));
    initProperty(env, self, "textRotation", referenceAtom(textRotation));
    return kUndefinedAtom;
}

Atom GroupElement::iinit(::tolvane::GroupElementObject* self, ::tolvane::ScriptObject* elements,
                         ::tolvane::ElementFormatObject* elementFormat, ::tolvane::EventDispatcherObject* eventMirror,
                         ::tolvane::String* textRotation, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runContentElementConstructor(self, elementFormat, eventMirror, textRotation);
    self->setElements(elements);
    return kUndefinedAtom;
}

int32_t GroupElement::getElementIndex(::tolvane::GroupElementObject* self, ::tolvane::ContentElementObject* element,
                                      MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom wanted = referenceAtom(element);
    for (int32_t index = 0; index < intOf(env, propertyOf(env, self, "elementCount")); ++index) {
        const Multiname getElementAt(coreOf(env)->publicNamespaceForPool(env->method()->pool()),
                                     nameOf(env, "getElementAt"));
        const Atom child = callProperty(env, &getElementAt, static_cast<ScriptObject*>(self), index);
        if (coreOf(env)->looseEquals(child, wanted) == kTrueAtom)
            return index;
    }
    return -1;
}

Atom TextElement::iinit(::tolvane::TextElementObject* self, ::tolvane::String* text,
                        ::tolvane::ElementFormatObject* elementFormat, ::tolvane::EventDispatcherObject* eventMirror,
                        ::tolvane::String* textRotation, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runContentElementConstructor(self, elementFormat, eventMirror, textRotation);
    initProperty(env, self, "text", referenceAtom(text));
    return kUndefinedAtom;
}

Atom GraphicElement::iinit(::tolvane::GraphicElementObject* self, ::tolvane::DisplayObject* graphic,
                           double elementWidth, double elementHeight, ::tolvane::ElementFormatObject* elementFormat,
                           ::tolvane::EventDispatcherObject* eventMirror, ::tolvane::String* textRotation,
                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runContentElementConstructor(self, elementFormat, eventMirror, textRotation);
    initProperty(env, self, "elementWidth", atomOf(env, elementWidth));
    initProperty(env, self, "elementHeight", atomOf(env, elementHeight));
    initProperty(env, self, "graphic", referenceAtom(static_cast<ScriptObject*>(graphic)));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
