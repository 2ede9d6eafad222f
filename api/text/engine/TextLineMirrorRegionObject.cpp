#include "api/text/engine/TextLineMirrorRegionObject.h"

#include "api/events/EventDispatcherObject.h"
#include "api/geom/GeometryClasses.h"
#include "api/text/engine/ContentElementObject.h"
#include "api/text/engine/TextEngineValues.h"
#include "api/text/engine/TextLineObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"

namespace tolvane {

namespace {

constexpr int32_t kCannotInstantiate = 2012;

}  // namespace

ContentElementObject* TextLineMirrorRegionObject::elementChecked(bool quiet)
{
    TextLineObject* line = m_textLine.value();
    if (line && line->isValid())
        return m_element.value();
    if (quiet)
        return nullptr;
    textengine::throwIllegalOperation(this, kInvalidLineError);
}

void TextLineMirrorRegionObject::fill(TextLineObject* line, TextLineMirrorRegionObject* previous,
                                      EventDispatcherObject* mirror, ContentElementObject* element,
                                      RectangleObject* bounds)
{
    m_textLine = line;
    m_nextRegion = nullptr;
    m_previousRegion = previous;
    m_mirror = mirror;
    m_element = element;
    m_bounds = bounds;
    over = false;
}

TextLineMirrorRegionClass::TextLineMirrorRegionClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

Atom TextLineMirrorRegionClass::construct(int32_t, Atom*)
{
    toplevel()->throwArgumentErrorArgs1(kCannotInstantiate,
                                        core()->newStringFromConstantCString("TextLineMirrorRegion"));
}

TextLineMirrorRegionObject* TextLineMirrorRegionClass::newRegion()
{
    return static_cast<TextLineMirrorRegionObject*>(createInstance(ivtable(), prototypePtr()));
}

}  // namespace tolvane
