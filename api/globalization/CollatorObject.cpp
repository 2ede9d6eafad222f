#include "api/globalization/GlobalizationClasses.h"
#include "api/globalization/GlobalizationNatives.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

#include <vector>

namespace tolvane {

namespace {

constexpr int32_t kInvalidArgumentValue = 1508;

// A string's UTF-16 units: its own storage when it has 16-bit units,
// otherwise widened into a small buffer (or the heap for long text).
class Utf16Units {
public:
    explicit Utf16Units(String* string)
    {
        m_length = string->length();
        if (!string->is8Bit()) {
            m_units = string->chars16();
            return;
        }
        uint16_t* out = m_small;
        if (m_length > static_cast<int32_t>(sizeof m_small / sizeof m_small[0])) {
            m_large.resize(static_cast<size_t>(m_length));
            out = m_large.data();
        }
        const uint8_t* chars = string->chars8();
        for (int32_t i = 0; i < m_length; ++i)
            out[i] = chars[i];
        m_units = out;
    }
    Utf16Units(const Utf16Units&) = delete;
    Utf16Units& operator=(const Utf16Units&) = delete;

    const uint16_t* units() const { return m_units; }
    int32_t length() const { return m_length; }

private:
    const uint16_t* m_units = nullptr;
    int32_t m_length = 0;
    uint16_t m_small[128];
    std::vector<uint16_t> m_large;
};

}  // namespace

CollatorObject::CollatorObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

CollatorObject::~CollatorObject()
{
    closeCollator(m_handle);
    m_handle = nullptr;
}

void CollatorObject::ctor(String* requestedLocaleIDName, String* initialMode)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(requestedLocaleIDName ? requestedLocaleIDName->toAtom() : kNullObjectAtom,
                           "requestedLocaleIDName");
    top->checkNullArgument(initialMode ? initialMode->toAtom() : kNullObjectAtom, "initialMode");
    LocaleRecord* requested = openLocaleRecordFromString(requestedLocaleIDName, &m_status);
    closeCollator(m_handle);
    m_handle = openCollator(requested, &m_status);
    closeLocaleRecord(requested);
    if (!m_handle)
        top->checkNullArgument(kNullObjectAtom, "Constructor Failed");
    // The mode names are the VM's interned constants; a string of the same
    // text made at run time names the same mode.
    AvmCore* c = core();
    String* mode = c->internString(initialMode);
    int32_t modeCode = -1;
    if (mode == c->internConstantCString("sorting"))
        modeCode = kCollatorModeSorting;
    else if (mode == c->internConstantCString("matching"))
        modeCode = kCollatorModeMatching;
    else
        top->throwArgumentErrorWithName(kInvalidArgumentValue, "initialMode");
    GlobalizationStatus modeStatus = 0;
    setCollatorMode(m_handle, modeCode, &modeStatus);
    raiseStatus(&m_status, modeStatus);
}

int32_t CollatorObject::compareStrings(String* string1, String* string2)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(string1 ? string1->toAtom() : kNullObjectAtom, "string1");
    top->checkNullArgument(string2 ? string2->toAtom() : kNullObjectAtom, "string2");
    Utf16Units first(string1);
    Utf16Units second(string2);
    static const uint16_t kEmpty[1] = {0};
    return compareUtf16WithCollator(m_handle, first.units() ? first.units() : kEmpty, first.length(),
                                    second.units() ? second.units() : kEmpty, second.length(), &m_status);
}

int32_t CollatorObject::compare(String* string1, String* string2)
{
    return compareStrings(string1, string2);
}

bool CollatorObject::equals(String* string1, String* string2)
{
    return compareStrings(string1, string2) == 0;
}

bool CollatorObject::option(uint32_t bit)
{
    GlobalizationStatus status = 0;
    return collatorGetOption(m_handle, bit, &status);
}

void CollatorObject::setOption(uint32_t bit, bool on)
{
    collatorSetOption(m_handle, bit, on, &m_status);
}

String* CollatorObject::localeName(int32_t kind)
{
    GlobalizationStatus status = 0;
    LocaleRecord* copy = collatorCopyLocaleID(m_handle, kind, &status);
    String* name = localeIDToString(copy);
    localeIDRelease(copy);
    return name;
}

String* CollatorObject::localeIDToString(const LocaleRecord* identifier)
{
    return localeNameString(this, identifier);
}

String* CollatorObject::statusName(int32_t status)
{
    return statusToString(this, status);
}

ObjectVectorObject* CollatorClass::getAvailableLocaleIDNames()
{
    GlobalizationStatus status = 0;
    LocaleEnumerator* enumerator = openCollatorEnumerator(&status);
    return getAvailableLocaleNames(this, enumerator, "Collator.getAvailableLocaleIDNames", &status);
}

}  // namespace tolvane
