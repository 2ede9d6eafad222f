/*
 * Forwards script calls to the StaticTextSnapshot in m_snapshot, converting Strings to and from
 * UTF-16 and turning run records into plain script objects. An instance starts without a snapshot,
 * and create attaches one after building the object through its class. Until then queries give
 * neutral answers (-1, 0, false, an empty String or an empty array) and setters do nothing.
 * Scripts cannot build one themselves, since the class's construct throws.
 */
#include "api/text/TextSnapshotObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/text/StaticTextSnapshot.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf16Buffer.h"


namespace tolvane {

namespace {

constexpr int32_t kCannotInstantiate = 2012;
// The highlight of a script's colour is opaque.
constexpr uint32_t kOpaque = 0xFF000000u;

}  // namespace

TextSnapshotObject::TextSnapshotObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    m_snapshot = nullptr;
}

// Goes through createInstance, not construct, which is what lets native code make an object that a
// script's new expression is refused. Returns null when the class cannot be resolved.
TextSnapshotObject* TextSnapshotObject::create(Toplevel* toplevel, StaticTextSnapshot* snapshot)
{
    ClassClosure* cls = PlayerToplevel::of(toplevel)->resolveClassById(kTextSnapshotClassId);
    if (!cls)
        return nullptr;
    auto* made = static_cast<TextSnapshotObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
    made->attach(snapshot);
    return made;
}

CorePlayer* TextSnapshotObject::corePlayer() const
{
    return PlayerAvmCore::of(core())->corePlayer();
}

// The length is passed along with the units, so zero units inside the text are kept and an empty
// string needs no special case.
String* TextSnapshotObject::newString(const std::u16string& text)
{
    return core()->newStringFromUtf16(reinterpret_cast<const uint16_t*>(text.data()),
                                      static_cast<int32_t>(text.size()));
}

int32_t TextSnapshotObject::findText(int32_t beginIndex, String* textToFind, bool caseSensitive)
{
    // Checked before the snapshot, so a null pattern is an error even on an object that has none;
    // the buffer below also needs a real String.
    PlayerToplevel::of(toplevel())->checkNullArgument(textToFind ? textToFind->toAtom() : kNullObjectAtom,
                                                      "textToFind");
    StaticTextSnapshot* snapshot = m_snapshot;
    if (!snapshot)
        return -1;
    const StringUtf16Buffer units(textToFind);
    const std::u16string pattern(reinterpret_cast<const char16_t*>(units.units()),
                                 static_cast<size_t>(units.length()));
    return snapshot->findText(beginIndex, pattern, caseSensitive);
}

int32_t TextSnapshotObject::get_charCount()
{
    StaticTextSnapshot* snapshot = m_snapshot;
    return snapshot ? snapshot->getCharCount() : 0;
}

bool TextSnapshotObject::getSelected(int32_t beginIndex, int32_t endIndex)
{
    StaticTextSnapshot* snapshot = m_snapshot;
    // The snapshot gets endIndex - 1: a call with 2 and 5 passes 2 and 4. Widening to 64 bits
    // first keeps the subtraction from overflowing when endIndex is the smallest int32_t.
    return snapshot && snapshot->getSelected(corePlayer(), beginIndex, int64_t{endIndex} - 1);
}

// Uses the same end conversion as getSelected, so both address the same characters for equal
// arguments. Keep the two in step.
void TextSnapshotObject::setSelected(int32_t beginIndex, int32_t endIndex, bool select)
{
    if (StaticTextSnapshot* snapshot = m_snapshot)
        snapshot->setSelected(corePlayer(), beginIndex, int64_t{endIndex} - 1, select);
}

String* TextSnapshotObject::getSelectedText(bool includeLineEndings)
{
    StaticTextSnapshot* snapshot = m_snapshot;
    return newString(snapshot ? snapshot->getSelectedText(corePlayer(), includeLineEndings) : std::u16string());
}

// Unlike the selection calls, this passes endIndex on unchanged; do not carry their - 1 over. With
// no snapshot the result is an empty String, not null.
String* TextSnapshotObject::getText(int32_t beginIndex, int32_t endIndex, bool includeLineEndings)
{
    StaticTextSnapshot* snapshot = m_snapshot;
    return newString(snapshot ? snapshot->getText(corePlayer(), beginIndex, endIndex, includeLineEndings)
                              : std::u16string());
}

double TextSnapshotObject::hitTestTextNearPos(double x, double y, double maxDistance)
{
    StaticTextSnapshot* snapshot = m_snapshot;
    return snapshot ? snapshot->hitTestTextNearPos(corePlayer(), x, y, maxDistance) : -1;
}

void TextSnapshotObject::setSelectColor(uint32_t hexColor)
{
    // The top eight bits are forced on whatever the script passed: 0x00FF8000 becomes 0xFFFF8000.
    if (StaticTextSnapshot* snapshot = m_snapshot)
        snapshot->setSelectColor(corePlayer(), hexColor | kOpaque);
}

// Has three outcomes: an empty array without a snapshot, null when the snapshot turns the request
// down, and otherwise one object per run, in the order of the request's runs.
ArrayObject* TextSnapshotObject::getTextRunInfo(int32_t beginIndex, int32_t endIndex)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    ArrayObject* out = static_cast<ArrayClass*>(top->arrayClass.value())->newArray(0);
    StaticTextSnapshot* snapshot = m_snapshot;
    if (!snapshot)
        return out;
    TextRunInfoRequest request;
    if (!snapshot->getTextRunInfo(corePlayer(), beginIndex, endIndex, &request))
        return nullptr;
    AvmCore* c = core();
    for (const TextRunInfo& run : request.runs) {
        ScriptObject* info = top->objectClass->newScriptObjectInstance();
        // A run without a font gets no "font" property at all, so a script reading it sees
        // undefined rather than null or an empty String.
        if (run.hasFont)
            top->setPublicProperty(info, "font", c->newStringFromUtf8CString(run.font.c_str())->toAtom());
        // Made as unsigned, so an opaque colour stays positive: 0xFF000000 reads as 4278190080.
        top->setPublicProperty(info, "color", c->uintToAtom(run.colour));
        top->setPublicProperty(info, "indexInRun", c->intToAtom(run.indexInRun));
        top->setPublicProperty(info, "height", c->doubleToAtom(run.height));
        for (int i = 0; i < 4; ++i)
            top->setPublicProperty(info, kTextRunMatrixNames[i], c->doubleToAtom(run.matrix[i]));
        top->setPublicProperty(info, "matrix_tx", c->doubleToAtom(run.tx));
        top->setPublicProperty(info, "matrix_ty", c->doubleToAtom(run.ty));
        top->setPublicProperty(info, "selected", run.selected ? kTrueAtom : kFalseAtom);
        // The eight corner properties are present only for runs that carry corners. Their names
        // are built from the index into one buffer that each pass overwrites.
        if (run.hasCorners) {
            char name[kTextRunCornerNameSize];
            for (int i = 0; i < 8; ++i) {
                textRunCornerName(i, name);
                top->setPublicProperty(info, name, c->doubleToAtom(run.corners[i]));
            }
        }
        const Atom value = info->toAtom();
        out->push(&value, 1);
    }
    return out;
}

TextSnapshotClass::TextSnapshotClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

// Throws on every call, whatever the arguments, naming the class in the error; there is no value
// to return.
Atom TextSnapshotClass::construct(int32_t, Atom*)
{
    ErrorClass::throwError(toplevel()->argumentErrorClass(), kCannotInstantiate,
                           core()->newStringFromUtf8CString("TextSnapshot"));
}

}  // namespace tolvane
