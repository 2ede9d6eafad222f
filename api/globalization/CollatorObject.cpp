#include "api/globalization/GlobalizationClasses.h"
#include "api/globalization/GlobalizationNatives.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"


namespace tolvane {

namespace {

constexpr int32_t kInvalidArgumentValue = 1508;

// The characters of a script string as the collation service reads them,
// in the string's own width. The empty text gets a real address.
inline CollationText collationText(const String* string)
{
    static const uint16_t kEmpty[1] = {0};
    const int32_t length = string->length();
    return CollationText{length != 0 ? string->chars() : kEmpty, length, !string->is8Bit()};
}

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
    // Two short names for the collator of the current options, as a sort
    // compares them: their characters read once each, no status to raise.
    PlatformCollator* ready = readyCollator(m_handle);
    if (ready && string1 && string2 && !string1->isDependent() && !string2->isDependent()) {
        // Read before the status is stored: the characters' addresses are
        // then known to be the strings' own.
        const uint8_t* chars1 = string1->chars8();
        const uint8_t* chars2 = string2->chars8();
        const int32_t length1 = string1->length();
        const int32_t length2 = string2->length();
        constexpr auto kShort = static_cast<uint32_t>(platformcollation::kShortNarrowUnits);
        if ((string1->is8Bit() & string2->is8Bit()) & (static_cast<uint32_t>(length1) <= kShort) &
            (static_cast<uint32_t>(length2) <= kShort)) {
            m_status = 0;
            return platformcollation::compareShortNarrow(ready, chars1, length1, chars2, length2);
        }
    }
    return compareStringsChecked(string1, string2);
}

[[gnu::noinline]] int32_t CollatorObject::compareStringsChecked(String* string1, String* string2)
{
    // Any other two texts for the made collator: straight to it.
    PlatformCollator* ready = readyCollator(m_handle);
    if (ready && string1 && string2) {
        const int32_t result = platformcollation::compareTexts(ready, collationText(string1), collationText(string2));
        if (result != platformcollation::kCompareFailed) {
            m_status = 0;
            return result;
        }
    }
    if (!string1 || !string2) {
        PlayerToplevel* top = PlayerToplevel::of(toplevel());
        top->checkNullArgument(string1 ? string1->toAtom() : kNullObjectAtom, "string1");
        top->checkNullArgument(string2 ? string2->toAtom() : kNullObjectAtom, "string2");
    }
    return compareTextsWithCollator(m_handle, collationText(string1), collationText(string2), &m_status);
}

int32_t CollatorObject::compare(String* string1, String* string2)
{
    return compareStrings(string1, string2);
}

bool CollatorObject::equals(String* string1, String* string2)
{
    return compareStrings(string1, string2) == 0;
}

ObjectVectorObject* CollatorClass::getAvailableLocaleIDNames()
{
    GlobalizationStatus status = 0;
    LocaleEnumerator* enumerator = openCollatorEnumerator(&status);
    return getAvailableLocaleNames(this, enumerator, "Collator.getAvailableLocaleIDNames", &status);
}

}  // namespace tolvane
