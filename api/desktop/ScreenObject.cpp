#include "api/desktop/ScreenObject.h"

#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <cmath>

namespace tolvane {

namespace {

// Nearest integer, ties to even (the default rounding mode).
int32_t roundedToEven(double value)
{
    const double rounded = std::nearbyint(value);
    if (!(rounded >= INT32_MIN))
        return rounded != rounded ? 0 : INT32_MIN;
    return rounded > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rounded);
}

}  // namespace

// ---- ScreenObject

ScreenObject::~ScreenObject()
{
    m_bounds = nullptr;
    m_visibleBounds = nullptr;
    m_colorDepth = 0;
}

void ScreenObject::fill(const ScreenInfo& record)
{
    PlayerToplevel* tl = PlayerToplevel::of(toplevel());
    ClassClosure* rectangles = tl->apiClass(ScreenClass::kRectangleClassId);
    auto rectangleOf = [&](const SRECT& r) -> RectangleObject* {
        auto* made = rectangles ? dynamic_cast<RectangleObject*>(tl->constructWithSignature(rectangles, "")) : nullptr;
        if (!made)
            return nullptr;
        made->slots.x = r.xmin;
        made->slots.y = r.ymin;
        made->slots.width = static_cast<double>(r.xmax) - r.xmin;
        made->slots.height = static_cast<double>(r.ymax) - r.ymin;
        return made;
    };
    m_bounds = rectangleOf(record.bounds);
    m_visibleBounds = rectangleOf(record.visibleBounds);
    m_colorDepth = record.colorDepth;
}

// ---- ScreenClass

ScreenClass::ScreenClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
    m_source = ScreenSource::factory() ? ScreenSource::factory()() : nullptr;
}

ScreenClass::~ScreenClass()
{
    // The source is the platform's.
    m_source = nullptr;
}

ScriptObject* ScreenClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<ScreenObject>(ivtable, prototype);
}

void ScreenClass::checkPermission()
{
    PlayerAvmCore::of(core())->checkCallerPermission("screen", nullptr);
}

ScreenObject* ScreenClass::newScreen(const ScreenInfo* record)
{
    Atom argv[] = {toAtom()};
    const Atom made = PlayerAvmCore::of(core())->constructFromNative(this, 0, argv);
    auto* screen = isNonNullObject(made) ? dynamic_cast<ScreenObject*>(atomToObject(made)) : nullptr;
    if (screen && record)
        screen->fill(*record);
    return screen;
}

ArrayObject* ScreenClass::screensOf(ScreenList list)
{
    if (!list)
        return nullptr;
    ArrayObject* result = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray();
    for (ScreenInfo** at = list.get(); *at; ++at) {
        if (ScreenObject* screen = newScreen(*at)) {
            Atom value = screen->toAtom();
            result->push(&value, 1);
        }
    }
    return result;
}

ArrayObject* ScreenClass::get_screens()
{
    checkPermission();
    return m_source ? screensOf(m_source->screens()) : nullptr;
}

ScreenObject* ScreenClass::get_mainScreen()
{
    checkPermission();
    ScreenObject* screen = newScreen(nullptr);
    if (screen && m_source) {
        if (std::unique_ptr<ScreenInfo> record = m_source->mainScreen())
            screen->fill(*record);
    }
    return screen;
}

ArrayObject* ScreenClass::getScreensForRectangle(RectangleObject* rect)
{
    checkPermission();
    if (!rect)
        PlayerToplevel::of(toplevel())->checkNullArgument(kNullObjectAtom, "rect");
    const int32_t x = roundedToEven(rect->slots.x);
    const int32_t y = roundedToEven(rect->slots.y);
    const int32_t width = roundedToEven(rect->slots.width);
    const int32_t height = roundedToEven(rect->slots.height);
    if (!m_source)
        return nullptr;
    return screensOf(m_source->screensForRectangle(x, static_cast<int32_t>(int64_t{x} + width), y,
                                                  static_cast<int32_t>(int64_t{y} + height)));
}

}  // namespace tolvane
