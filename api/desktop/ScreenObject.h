// The native side of Screen: a snapshot of one screen record (bounds and
// visible bounds as Rectangles, the colour depth), made only by the static
// natives, which ask the platform's screen source anew on every call. Each
// static native first asks the security callout for the "screen"
// privilege (content outside the application sandbox and the runtime is
// refused with the callout's SecurityError).
#pragma once

#include "api/desktop/ScreenSource.h"
#include "api/events/EventDispatcherObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class RectangleObject;

class ScreenObject final : public EventDispatcherObject {
public:
    ScreenObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    ~ScreenObject() override;

    // ---- Natives: the stored values, the rectangles not copied.
    RectangleObject* get_bounds() const { return m_bounds.value(); }
    RectangleObject* get_visibleBounds() const { return m_visibleBounds.value(); }
    int32_t get_colorDepth() const { return m_colorDepth; }

    // Fills the snapshot from a record.
    void fill(const ScreenInfo& record);

private:
    Krgc::WriteBarrierRC<RectangleObject*> m_bounds;
    Krgc::WriteBarrierRC<RectangleObject*> m_visibleBounds;
    int32_t m_colorDepth = 0;
};

class ScreenClass final : public ClassClosure {
public:
    static constexpr int32_t kScreenClassId = 376;
    static constexpr int32_t kRectangleClassId = 86;

    explicit ScreenClass(VTable* cvtable);
    ~ScreenClass() override;

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // ---- Natives
    // Null when the platform knows no screen list.
    ArrayObject* get_screens();
    ScreenObject* get_mainScreen();
    // The rectangle's values rounded to the nearest integer (ties to even)
    // before the screens that meet it are asked for.
    ArrayObject* getScreensForRectangle(RectangleObject* rect);

    ScreenSource* source() const { return m_source; }

private:
    void checkPermission();
    ScreenObject* newScreen(const ScreenInfo* record);
    ArrayObject* screensOf(ScreenList list);

    ScreenSource* m_source;
};

}  // namespace tolvane
