// The native side of the stage web view's companion sprite. The companion
// stands for a web view in the stage's keyboard focus; its behaviour is the
// compiled listeners of its class. Only the runtime constructs it (the
// constructor's construction check refuses script). No platform web view
// exists on this platform, so the companion's focus-loss notice has nobody to
// tell. Included by the compiled class library.
#pragma once

#include "api/display/SpriteObject.h"

namespace tolvane {

class StageWebViewImplObject final : public SpriteObject {
public:
    StageWebViewImplObject(VTable* vtable, ScriptObject* delegate) : SpriteObject(vtable, delegate) {}

    // The keyboard focus left the companion: the platform web view would be
    // told; there is none here.
    void onNativeFocusOut() {}
};

class StageWebViewImplClass final : public SpriteClass {
public:
    explicit StageWebViewImplClass(VTable* cvtable) : SpriteClass(cvtable) {}

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<StageWebViewImplObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
