// The native side of TextSnapshot: the static text of one container as a
// script sees it. The object holds the display list's snapshot of the
// container (StaticTextSnapshot), made when the script read the container's
// textSnapshot; every native converts its arguments and hands the work to
// that snapshot with the running player.
//
// Script cannot construct a TextSnapshot (ArgumentError 2012 naming the
// class): containers make them through createInstance.
//
// Included by the compiled class library.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>
#include <string>

class CorePlayer;
class StaticTextSnapshot;

namespace tolvane {

class ArrayObject;
class String;

class TextSnapshotObject : public ScriptObject {
public:
    static constexpr int32_t kTextSnapshotClassId = 128;

    TextSnapshotObject(VTable* vtable, ScriptObject* delegate);

    // ---- Natives. End indices are exclusive; the selection calls hand the
    // snapshot endIndex - 1 (in 64 bits).
    int32_t findText(int32_t beginIndex, String* textToFind, bool caseSensitive);
    int32_t get_charCount();
    bool getSelected(int32_t beginIndex, int32_t endIndex);
    String* getSelectedText(bool includeLineEndings);
    String* getText(int32_t beginIndex, int32_t endIndex, bool includeLineEndings);
    // One Object per glyph of beginIndex..endIndex (both included, clamped);
    // null when a glyph's font name cannot be read.
    ArrayObject* getTextRunInfo(int32_t beginIndex, int32_t endIndex);
    double hitTestTextNearPos(double x, double y, double maxDistance);
    // hexColor is 0xRRGGBB: the highlight is drawn opaque.
    void setSelectColor(uint32_t hexColor);
    void setSelected(int32_t beginIndex, int32_t endIndex, bool select);

    // ---- Operations of the class
    void attach(StaticTextSnapshot* snapshot) { m_snapshot = snapshot; }
    StaticTextSnapshot* snapshot() const { return m_snapshot; }
    // A new TextSnapshot of the toplevel over the snapshot.
    static TextSnapshotObject* create(Toplevel* toplevel, StaticTextSnapshot* snapshot);

private:
    CorePlayer* corePlayer() const;
    String* newString(const std::u16string& text);

    WriteBarrier<StaticTextSnapshot*> m_snapshot;
};

class TextSnapshotClass final : public ClassClosure {
public:
    explicit TextSnapshotClass(VTable* cvtable);
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TextSnapshotObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
