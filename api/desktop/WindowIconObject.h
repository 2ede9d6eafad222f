// The native side of NativeWindowIcon: the icon of a window, kept as its
// platform icon and the Array of bitmaps given to it. This device never
// makes a window icon (content cannot construct one), so the platform icon
// is always missing; the natives then keep the bitmaps and answer a size of
// 0 by 0.
#pragma once

#include "api/desktop/IconObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;

// What an icon of the platform does for its script object.
class PlatformIcon {
public:
    virtual ~PlatformIcon() = default;
    // The images changed (the platform reads them again).
    virtual void imagesChanged() = 0;
    virtual int32_t width() = 0;
    virtual int32_t height() = 0;
};

class WindowIconObject final : public InteractiveIconObject {
public:
    WindowIconObject(VTable* vtable, ScriptObject* delegate);
    ~WindowIconObject() override;

    // ---- Natives
    // The stored Array itself (no copy).
    ArrayObject* get_bitmaps() const;
    // Stores the Array (no copy, no test), then tells the platform icon.
    void set_bitmaps(ArrayObject* images);
    int32_t get_width() { return m_platformIcon ? m_platformIcon->width() : 0; }
    int32_t get_height() { return m_platformIcon ? m_platformIcon->height() : 0; }

    void setPlatformIcon(PlatformIcon* icon) { m_platformIcon = icon; }

private:
    PlatformIcon* m_platformIcon = nullptr;
    Krgc::WriteBarrierRC<ScriptObject*> m_bitmaps;
};

class WindowIconClass final : public ClassClosure {
public:
    explicit WindowIconClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
