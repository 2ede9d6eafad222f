/*
 * Backs the script-visible locale identifier: an object holds one parsed locale record, opened
 * from its constructor's name, and answers a property by having a reader fill a stack buffer that
 * is then turned into a string. The readers leave their outcome in m_status, which the last-status
 * getter names, so a later read replaces what an earlier one reported. The class-level function
 * copies two string vectors to UTF-8, ranks the copies and builds its result from the original
 * elements.
 */
#include "api/globalization/GlobalizationClasses.h"
#include "api/globalization/GlobalizationNatives.h"
#include "api/globalization/LocaleRanking.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <cstring>

namespace tolvane {

namespace {

// Every component of a LocaleID is read through a buffer of this size.
constexpr int32_t kLocaleIDBuffer = 256;

String* utf8String(AvmCore* core, const char* text)
{
    return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)),
                                   false);
}

// The elements of a Vector.<String> as UTF-8 copies (null elements missing).
std::vector<std::optional<std::string>> localeNamesOf(ScriptObject* vector)
{
    std::vector<std::optional<std::string>> names;
    auto* elements = dynamic_cast<VectorBaseObject*>(vector);
    const uint32_t count = elements ? elements->get_length() : 0;
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const Atom element = vector->getUintProperty(i);
        // A null or non-string element keeps its slot, so index i here stays index i in the
        // vector; determinePreferredLocales relies on that to map the ranking back.
        if (!isStringAtom(element) || element == kNullStringAtom) {
            names.emplace_back(std::nullopt);
            continue;
        }
        StringUtf8Buffer utf8(static_cast<String*>(atomPointer(element)));
        names.emplace_back(std::string(utf8.c_str(), static_cast<size_t>(utf8.length())));
    }
    return names;
}

}  // namespace

LocaleIDObject::LocaleIDObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

LocaleIDObject::~LocaleIDObject()
{
    closeLocaleRecord(m_record);
    m_record = nullptr;
}

void LocaleIDObject::ctor(String* name)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(name ? name->toAtom() : kNullObjectAtom, "name");
    // Closes the record of an earlier call first, which would otherwise leak when the pointer is
    // overwritten.
    closeLocaleRecord(m_record);
    m_record = openLocaleRecordFromString(name, &m_status);
}

String* LocaleIDObject::component(int32_t (*read)(const LocaleRecord*, char*, int32_t, GlobalizationStatus*))
{
    char buffer[kLocaleIDBuffer];
    // The readers return before touching the buffer when the record is null; this terminator makes
    // that case an empty string.
    buffer[0] = 0;
    read(m_record, buffer, sizeof buffer, &m_status);
    return utf8String(core(), buffer);
}

String* LocaleIDObject::getLanguage()
{
    return component(getLocaleLanguage);
}

String* LocaleIDObject::getRegion()
{
    return component(getLocaleRegion);
}

String* LocaleIDObject::getScript()
{
    return component(getLocaleScript);
}

String* LocaleIDObject::getVariant()
{
    return component(getLocaleVariant);
}

String* LocaleIDObject::get_name()
{
    return component(getLocaleName);
}

bool LocaleIDObject::isRightToLeft()
{
    return getCharacterOrientation(m_record, &m_status) == kOrientationRightToLeft;
}

Atom LocaleIDObject::getKeysAndValues()
{
    Toplevel* top = toplevel();
    Atom argv[1] = {top->objectClass->toAtom()};
    ScriptObject* result = atomToObject(top->objectClass->construct(0, argv));
    m_status = 0;
    // The count has a status of its own, so m_status reports on the keywords read in the loop and
    // stays 0 when there are none.
    GlobalizationStatus counted = 0;
    const int32_t count = getKeywordCount(m_record, &counted);
    for (int32_t i = 0; i < count; ++i) {
        char key[kLocaleIDBuffer];
        char value[kLocaleIDBuffer];
        key[0] = value[0] = 0;
        getKeywordName(m_record, i, key, sizeof key, &m_status);
        if (m_status > 0)
            continue;
        // A key without a value, as in "en@calendar", fails here but still becomes a property
        // holding an empty string, because value was cleared above.
        getKeywordValue(m_record, key, value, sizeof value, &m_status);
        PlayerToplevel::of(top)->setPublicProperty(result, key, utf8String(core(), value)->toAtom());
    }
    return result->toAtom();
}

String* LocaleIDObject::get_lastOperationStatus()
{
    return statusToString(this, m_status);
}

ScriptObject* LocaleIDClass::determinePreferredLocales(ScriptObject* want, ScriptObject* have, String* keyword)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(want ? want->toAtom() : kNullObjectAtom, "want");
    top->checkNullArgument(have ? have->toAtom() : kNullObjectAtom, "have");
    top->checkNullArgument(keyword ? keyword->toAtom() : kNullObjectAtom, "keyword");
    StringUtf8Buffer key(keyword);
    const std::vector<std::optional<std::string>> wanted = localeNamesOf(want);
    std::vector<std::optional<std::string>> available = localeNamesOf(have);
    // Starts as 0, 1, 2 and so on and is permuted together with available: for have = {fr, en-US}
    // and want = {en-US} it ends as {1, 0} with count 1, so the result is have[1].
    std::vector<uint32_t> order(available.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const int32_t count = rankPreferredLocales(wanted, available, key.c_str(), &order);
    ObjectVectorObject* result = VectorClass::of(top)->newVector(top->stringClass, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i)
        result->setElement(static_cast<uint32_t>(i), have->getUintProperty(order[static_cast<size_t>(i)]));
    return result;
}

}  // namespace tolvane
