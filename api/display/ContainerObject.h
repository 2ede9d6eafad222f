// The native side of DisplayObjectContainer: the child list lives in the
// container's node and is changed by the display list; these natives check
// their arguments, apply the caller's sandbox rules, translate indexes and
// call the display list (which sends "added", "removed" and the stage
// events).
#pragma once

#include "api/display/InteractiveObject.h"

#include <vector>

namespace tolvane {

class ArrayObject;
class PointObject;
class TextSnapshotObject;

class ContainerObject : public InteractiveObject {
public:
    static constexpr int32_t kIndexOutOfBounds = 2006;
    static constexpr int32_t kAddSelf = 2024;
    static constexpr int32_t kNotAChild = 2025;
    static constexpr int32_t kAddAncestor = 2150;
    static constexpr int32_t kMoveAvm1Content = 2180;

    ContainerObject(VTable* vtable, ScriptObject* delegate);

    // ---- Natives
    void ctor();
    DisplayObject* addChild(DisplayObject* child);
    DisplayObject* addChildAt(DisplayObject* child, int32_t index);
    DisplayObject* removeChild(DisplayObject* child);
    DisplayObject* removeChildAt(int32_t index);
    DisplayObject* getChildAt(int32_t index);
    DisplayObject* getChildByName(String* name);
    int32_t getChildIndex(DisplayObject* child);
    void setChildIndex(DisplayObject* child, int32_t index);
    void swapChildren(DisplayObject* child1, DisplayObject* child2);
    void swapChildrenAt(int32_t index1, int32_t index2);
    bool contains(DisplayObject* child);
    int32_t get_numChildren();
    // A new TextSnapshot of the static text directly inside this container;
    // null for a text-engine line, without a running player, or when the
    // container has no timeline or lies too deep for a snapshot.
    TextSnapshotObject* get_textSnapshot();
    // The display objects under the point (pixels, truncated) in this
    // subtree that the running code may access, in hit-test order.
    ArrayObject* getObjectsUnderPoint(PointObject* point);
    // Whether one of the objects under the point is not accessible.
    bool areInaccessibleObjectsUnderPoint(PointObject* point);
    bool get_tabChildren();
    void set_tabChildren(bool enable);
    bool get_mouseChildren() { return (flags() & kMouseChildren) != 0; }
    void set_mouseChildren(bool enable);

    // ---- Internal operations
    // RangeError 2006 outside 0..numChildren-1; the child's object (null
    // when its node has none), without a sandbox check.
    DisplayObject* childAt(int32_t index);
    SObject* findChildByName(String* name);
    // The content of a button state being shown: a MovieClip goes to frame
    // "1" and plays, then every container child, in index order, does the
    // same for its subtree.
    void replayClipsFromFirstFrame();
    // Every display object under the point in this subtree, in hit-test
    // order (TypeError 2007 "point" for null).
    std::vector<DisplayObject*> collectObjectsUnderPoint(PointObject* point);

private:
    // The child array rebuilt when stale; the count.
    int32_t refreshChildArray();
    // The sandbox rule of getChildAt, getChildByName and removeChildAt.
    DisplayObject* accessible(DisplayObject* child, const char* operation);
    void addChecks(DisplayObject* child);
    void moveTo(DisplayObject* child, int32_t index);
};

class ContainerClass final : public InteractiveObjectClassBase {
public:
    explicit ContainerClass(VTable* cvtable) : InteractiveObjectClassBase(cvtable) {}
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
