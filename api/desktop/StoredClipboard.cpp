/*
 * Keeps clipboard data by format name in three parallel stores: a slot with two flags, an entry in
 * the values Array and one in the handlers Array, all at the same index. The typed getters and
 * setters go through read and write, and read runs a waiting handler before it looks for the
 * value. Plain text instead passes through four virtual methods, which HostClipboard redirects to
 * the host's clipboard. Slots are emptied but not removed while the owner lives, because removing
 * one would shift the indexes of those after it. Without an owner there are no Arrays, so reads
 * give null and writes are dropped.
 */
#include "api/desktop/StoredClipboard.h"

#include "api/desktop/ClipboardObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "host/ui/Clipboard.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>
#include <utility>

namespace tolvane {

namespace {

// The File class of the API block.
constexpr int32_t kFileClassId = 405;

std::string utf8(String* text)
{
    // A null name or text becomes the empty string, so callers need no test of their own.
    if (!text)
        return {};
    StringUtf8Buffer buffer(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

// A text shorter than the prefix compares unequal, so it gives false without reading past its end.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Gives null for a value of another type, so a getter answers null both for a missing format and
// for one that holds something else.
String* stringOf(Atom value)
{
    return isStringAtom(value) ? static_cast<String*>(atomPointer(value)) : nullptr;
}

ScriptObject* objectOf(Atom value)
{
    return isNonNullObject(value) ? atomToObject(value) : nullptr;
}

}  // namespace

// ---- StoredClipboard

StoredClipboard::StoredClipboard(ScriptObject* owner, bool isPrivate) : Clipboard(owner, isPrivate ? 1 : 0)
{
    setFlags(true, true, true);
}

StoredClipboard::~StoredClipboard()
{
    ownerReleased();
}

AvmCore* StoredClipboard::core() const
{
    return owner() ? owner()->core() : nullptr;
}

// Makes both Arrays together on first use, so m_handlers is set whenever m_values is. Null means
// that there is no owner to take a toplevel from.
ArrayObject* StoredClipboard::values()
{
    if (m_values || !owner())
        return m_values;
    Toplevel* toplevel = owner()->toplevel();
    auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
    m_values = arrays->newArray();
    m_handlers = arrays->newArray();
    // Counted and rooted: the Arrays live in no collected object (the
    // count keeps them from the zero-count reaps, the root from the sweep).
    m_values->incrementRef();
    m_handlers->incrementRef();
    // The root covers two pointers starting at m_values, so m_handlers must stay declared directly
    // after it. A member placed between them would leave the handlers Array unseen by the
    // collector.
    m_root = std::make_unique<Krgc::GCRoot>(Krgc::GC::GetGC(m_values), &m_values, 2 * sizeof(ArrayObject*));
    return m_values;
}

// Gives the format's index, or -1 when it has no slot and make is false. With slots for "oxu:html"
// and "oxu:url", asking for "oxu:rtf" with make set appends it and gives 2.
int64_t StoredClipboard::slotOf(const std::string& format, bool make)
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].format == format)
            return static_cast<int64_t>(i);
    }
    if (!make)
        return -1;
    m_slots.push_back(Slot{format});
    return static_cast<int64_t>(m_slots.size() - 1);
}

void StoredClipboard::supplyFromHandler(int64_t slot)
{
    Slot& entry = m_slots[static_cast<size_t>(slot)];
    // Data already held wins over a handler, so a handler runs only for an empty slot.
    if (entry.hasValue || !entry.hasHandler || !m_handlers)
        return;
    ScriptObject* handler = objectOf(m_handlers->getUintProperty(static_cast<uint32_t>(slot)));
    // The handler supplies the data once. An application format registers
    // it under both of its stored names (the serialised one only when the
    // data is serialisable): one call supplies both.
    std::string format = entry.format;
    // The handler is unhooked before it runs. If it reads the same format, it finds no data
    // instead of calling itself again, and if it throws, a later read does not run it a second
    // time.
    entry.hasHandler = false;
    m_handlers->setUintProperty(static_cast<uint32_t>(slot), kNullObjectAtom);
    bool serializable = true;
    // Each pair names a stored prefix and its twin. For "oxu:reference:note" the plain name is
    // "note" and the twin is "oxu:serialization:note"; if the twin has a handler waiting, that one
    // is unhooked too. A name with neither prefix leaves the loop unchanged, with serializable
    // true.
    for (const auto& [prefix, twin] : {std::pair{kReferencePrefix, kSerializationPrefix},
                                       std::pair{kSerializationPrefix, kReferencePrefix}}) {
        if (!startsWith(format, prefix))
            continue;
        format = format.substr(std::strlen(prefix));
        const int64_t other = slotOf(twin + format, false);
        const bool otherWaits = other >= 0 && m_slots[static_cast<size_t>(other)].hasHandler;
        if (otherWaits) {
            m_slots[static_cast<size_t>(other)].hasHandler = false;
            m_handlers->setUintProperty(static_cast<uint32_t>(other), kNullObjectAtom);
        }
        // Reading the serialised name proves that the data is serialisable. Reading the reference
        // name proves it only when the serialised twin was still waiting.
        serializable = prefix == kSerializationPrefix || otherWaits;
        break;
    }
    if (!handler)
        return;
    // A script clipboard gets the plain name and stores the result itself. With another owner the
    // handler's result is ignored, so the handler has to put the data.
    if (auto* scriptClipboard = dynamic_cast<ClipboardObject*>(owner())) {
        scriptClipboard->supplyFromHandler(core()->newStringFromUtf8CString(format.c_str()), handler, serializable);
        return;
    }
    Atom argv[] = {kNullObjectAtom};
    handler->call(0, argv);
}

Atom StoredClipboard::read(const std::string& format)
{
    const int64_t slot = slotOf(format, false);
    if (slot < 0 || !values())
        return kNullObjectAtom;
    supplyFromHandler(slot);
    // The slot is looked up afresh because the handler may have put other formats, which can move
    // the vector's storage. The index itself still fits.
    if (!m_slots[static_cast<size_t>(slot)].hasValue)
        return kNullObjectAtom;
    return m_values->getUintProperty(static_cast<uint32_t>(slot));
}

// A null value also counts as data: the slot is marked as held, the format is listed, and a
// handler waiting on it no longer runs.
void StoredClipboard::write(const std::string& format, Atom value)
{
    if (!values())
        return;
    const int64_t slot = slotOf(format, true);
    m_values->setUintProperty(static_cast<uint32_t>(slot), value);
    m_slots[static_cast<size_t>(slot)].hasValue = true;
}

// Empties the slot but keeps it, so the other indexes stay valid. Nulling the Array entries also
// lets go of the value and the handler, which the rooted Arrays would otherwise keep alive.
void StoredClipboard::drop(const std::string& format)
{
    const int64_t slot = slotOf(format, false);
    if (slot < 0)
        return;
    Slot& entry = m_slots[static_cast<size_t>(slot)];
    entry.hasValue = false;
    entry.hasHandler = false;
    if (m_values) {
        m_values->setUintProperty(static_cast<uint32_t>(slot), kNullObjectAtom);
        m_handlers->setUintProperty(static_cast<uint32_t>(slot), kNullObjectAtom);
    }
}

// Counts slots, so an application format held under both of its stored names counts as two. Text
// kept in the host's clipboard has no value here and is not counted.
size_t StoredClipboard::storedCount() const
{
    size_t count = 0;
    for (const Slot& slot : m_slots)
        count += slot.hasValue ? 1 : 0;
    return count;
}

// Lists text first when it is stored, then the other formats in the order their slots were made. A
// format that only has a handler is listed as well, without running it.
ArrayObject* StoredClipboard::formats()
{
    if (!values())
        return nullptr;
    AvmCore* c = core();
    ArrayObject* list = static_cast<ArrayClass*>(owner()->toplevel()->arrayClass.value())->newArray();
    std::vector<std::string> listed;
    auto add = [&](const std::string& name) {
        // With both "oxu:reference:note" and "oxu:serialization:note" held, "note" comes up twice
        // and is added once. Text is likewise met both before the loop and in its own slot.
        for (const std::string& seen : listed) {
            if (seen == name)
                return;
        }
        listed.push_back(name);
        Atom value = c->newStringFromUtf8CString(name.c_str())->toAtom();
        list->push(&value, 1);
    };
    if (hasStoredText())
        add(kTextFormat);
    for (const Slot& slot : m_slots) {
        if (!slot.hasValue && !slot.hasHandler)
            continue;
        if (startsWith(slot.format, kReferencePrefix))
            add(slot.format.substr(std::strlen(kReferencePrefix)));
        else if (startsWith(slot.format, kSerializationPrefix))
            add(slot.format.substr(std::strlen(kSerializationPrefix)));
        else
            add(slot.format);
    }
    return list;
}

void StoredClipboard::clear()
{
    for (const Slot& slot : std::vector<Slot>(m_slots))
        drop(slot.format);
    // The loop reaches only the slots in memory; this call also empties the host's text for the
    // general clipboard.
    clearText();
}

void StoredClipboard::clearData(String* format)
{
    const std::string name = utf8(format);
    if (name == kTextFormat) {
        clearText();
        return;
    }
    drop(name);
    // An application format goes with both of its stored forms.
    drop(kReferencePrefix + name);
    drop(kSerializationPrefix + name);
}

// Also run by the destructor. The root goes before the counts are given up, and the pointers are
// nulled at the end so that a second run does not release the Arrays twice.
void StoredClipboard::ownerReleased()
{
    m_slots.clear();
    m_root.reset();
    // The counted release reads an Array that the collector already
    // finalised (it goes with the collector) as released.
    Krgc::decrementCounted(reinterpret_cast<uintptr_t>(m_values));
    Krgc::decrementCounted(reinterpret_cast<uintptr_t>(m_handlers));
    m_values = nullptr;
    m_handlers = nullptr;
}

ScriptObject* StoredClipboard::getObjectReference(String* format)
{
    return objectOf(read(utf8(format)));
}

void StoredClipboard::putObjectReference(String* format, ScriptObject* object)
{
    // A null object is stored as the format's value.
    write(utf8(format), object ? object->toAtom() : kNullObjectAtom);
}

ScriptObject* StoredClipboard::getByteArray(String* format)
{
    return objectOf(read(utf8(format)));
}

void StoredClipboard::putByteArray(String* format, ScriptObject* bytes)
{
    write(utf8(format), bytes ? bytes->toAtom() : kNullObjectAtom);
}

// A waiting text handler runs first, since its data may land in the host's clipboard, where read
// would not find it. Only then is the text slot asked whether it holds anything.
String* StoredClipboard::getString()
{
    const int64_t slot = slotOf(kTextFormat, false);
    if (slot >= 0 && values())
        supplyFromHandler(slot);
    return hasStoredText() ? readText() : nullptr;
}

void StoredClipboard::putString(String* text)
{
    writeText(text);
}

String* StoredClipboard::getHTML()
{
    const Atom value = read(kHtmlFormat);
    return stringOf(value);
}

void StoredClipboard::putHTML(String* html)
{
    write(kHtmlFormat, html ? html->toAtom() : kNullObjectAtom);
}

ScriptObject* StoredClipboard::getRTF()
{
    return objectOf(read(kRtfFormat));
}

void StoredClipboard::putRTF(ScriptObject* bytes)
{
    write(kRtfFormat, bytes ? bytes->toAtom() : kNullObjectAtom);
}

// Setting a handler leaves data already held in place, and that data goes on being read. A null
// handler withdraws the earlier one.
void StoredClipboard::setHandler(String* format, ScriptObject* handler)
{
    if (!values())
        return;
    const int64_t slot = slotOf(utf8(format), true);
    m_handlers->setUintProperty(static_cast<uint32_t>(slot), handler ? handler->toAtom() : kNullObjectAtom);
    m_slots[static_cast<size_t>(slot)].hasHandler = handler != nullptr;
}

String* StoredClipboard::getURL()
{
    const Atom value = read(kUrlFormat);
    return stringOf(value);
}

void StoredClipboard::putURL(String* url)
{
    write(kUrlFormat, url ? url->toAtom() : kNullObjectAtom);
}

ScriptObject* StoredClipboard::getBitmapData()
{
    return objectOf(read(kBitmapFormat));
}

void StoredClipboard::putBitmapData(ScriptObject* bitmap)
{
    write(kBitmapFormat, bitmap ? bitmap->toAtom() : kNullObjectAtom);
}

// The File objects are built anew on each call, while the slot keeps the paths. Entries that are
// not strings or give no File are skipped, so the result can be shorter than the stored list. Null
// means no list; an absent File class gives an empty Array.
ArrayObject* StoredClipboard::getFileList()
{
    auto* paths = dynamic_cast<ArrayObject*>(objectOf(read(kFileListFormat)));
    if (!paths)
        return nullptr;
    PlayerToplevel* tl = PlayerToplevel::of(owner()->toplevel());
    ClassClosure* fileClass = tl->apiClass(kFileClassId);
    ArrayObject* files = static_cast<ArrayClass*>(tl->arrayClass.value())->newArray();
    for (uint32_t i = 0; fileClass && i < paths->getLength(); ++i) {
        const Atom path = paths->getUintProperty(i);
        String* text = stringOf(path);
        if (!text)
            continue;
        if (ScriptObject* file = tl->constructWithSignature(fileClass, "S", text)) {
            Atom value = file->toAtom();
            files->push(&value, 1);
        }
    }
    return files;
}

void StoredClipboard::putFileList(ArrayObject* paths)
{
    write(kFileListFormat, paths ? paths->toAtom() : kNullObjectAtom);
}

ArrayObject* StoredClipboard::getFilePromises()
{
    return dynamic_cast<ArrayObject*>(objectOf(read(kFilePromiseListFormat)));
}

void StoredClipboard::putFilePromises(ArrayObject* promises)
{
    write(kFilePromiseListFormat, promises ? promises->toAtom() : kNullObjectAtom);
}

bool StoredClipboard::hasStoredText()
{
    const int64_t slot = slotOf(kTextFormat, false);
    return slot >= 0 && m_slots[static_cast<size_t>(slot)].hasValue;
}

String* StoredClipboard::readText()
{
    const Atom value = read(kTextFormat);
    return stringOf(value);
}

void StoredClipboard::writeText(String* text)
{
    write(kTextFormat, text ? text->toAtom() : kNullObjectAtom);
}

void StoredClipboard::clearText()
{
    drop(kTextFormat);
}

// ---- HostClipboard

HostClipboard::HostClipboard(ScriptObject* owner, host::Clipboard* hostClipboard)
        : StoredClipboard(owner, false), m_host(hostClipboard ? hostClipboard : &host::processClipboard())
{
}

bool HostClipboard::hasStoredText()
{
    return m_host->hasText();
}

// Gives null when the host has no text or no owner is left to supply a core for the new string.
String* HostClipboard::readText()
{
    const std::optional<std::string> text = m_host->text();
    if (!text || !core())
        return nullptr;
    return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text->data()), static_cast<int32_t>(text->size()),
                                     false);
}

void HostClipboard::writeText(String* text)
{
    // A null text clears the host's clipboard, whereas the memory version stores null as a held
    // value.
    if (!text) {
        m_host->clear();
        return;
    }
    m_host->setText(utf8(text));
}

void HostClipboard::clearText()
{
    m_host->clear();
}

}  // namespace tolvane
