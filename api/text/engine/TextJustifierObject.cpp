#include "api/text/engine/TextJustifierObject.h"

#include "api/text/engine/TextEngineValues.h"
#include "text/classic/CTETextServices.h"
#include "text/services/layout/tykLines.h"
#include "text/services/tykLocale.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

#include <cmath>

namespace tolvane {

namespace {

using namespace textengine;

const Enum kLineJustifications[] = {{"unjustified", 0}, {"allButLast", 1}, {"allIncludingLast", 2}, {nullptr, 0}};
const Enum kJustificationStyles[] = {
    {"pushInKinsoku", 0}, {"pushOutOnly", 1}, {"prioritizeLeastAdjustment", 2}, {nullptr, 0}};

// A spacing in 1/2048 units: value × 2048 + 0.5 truncated (NaN gives 0).
int32_t spacingUnits(double value)
{
    const double scaled = value * 2048 + 0.5;
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    if (scaled <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

}  // namespace

TextJustifierObject::TextJustifierObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

TextJustifierObject::~TextJustifierObject()
{
    tyk::tykJustifierRelease(m_servicesJustifier);
    m_servicesJustifier = nullptr;
}

void TextJustifierObject::setLocale(String* locale)
{
    checkNotNull(this, locale, "locale");
    if (locale->length() < 2)
        throwArgumentError(this, kInvalidArgument);
    m_locale = core()->internString(locale);
}

String* TextJustifierObject::get_lineJustification()
{
    return enumName(this, kLineJustifications, "lineJustification", m_lineJustification);
}

void TextJustifierObject::set_lineJustification(String* value)
{
    m_lineJustification = enumCode(this, kLineJustifications, "lineJustification", value);
}

tyk::tykJustifier* TextJustifierObject::buildServicesJustifier(bool eastAsian)
{
    getTextServices(toplevel());
    const std::string name = utf8Of(core(), m_locale.value());
    const tyk::tykLocale* locale = tyk::tykFindLocale(name.c_str());
    // The justifier is freed when the collector finalizes this object, which
    // may be after the context went: its memory record lives as long as the
    // process.
    tyk::tykMemory* memory = textServicesMemory();
    tyk::tykStatus status = 0;
    tyk::tykJustifier* justifier = eastAsian ? tyk::tykEastAsianJustifierCreate(memory, &status, locale)
                                             : tyk::tykSpaceJustifierCreate(memory, &status, locale);
    if (status != 0 || !justifier) {
        tyk::tykJustifierRelease(justifier);
        throwIfTextServicesFailed(status != 0 ? status : tyk::tykKindOutOfMemory, toplevel());
        return nullptr;
    }
    return justifier;
}

void SpaceJustifierObject::set_minimumSpacing(double value)
{
    if (value < 0 || value > get_optimumSpacing())
        throwArgumentError(this, kInvalidArgument);
    m_minimumSpacing = value;
}

void SpaceJustifierObject::set_optimumSpacing(double value)
{
    if (get_minimumSpacing() > value || value > get_maximumSpacing())
        throwArgumentError(this, kInvalidArgument);
    m_optimumSpacing = value;
}

void SpaceJustifierObject::set_maximumSpacing(double value)
{
    if (get_optimumSpacing() > value)
        throwArgumentError(this, kInvalidArgument);
    m_maximumSpacing = value;
}

void SpaceJustifierObject::cloneSpacing(SpaceJustifierObject* justifier)
{
    checkNotNull(this, justifier, "justifier");
    m_minimumSpacing = justifier->m_minimumSpacing;
    m_optimumSpacing = justifier->m_optimumSpacing;
    m_maximumSpacing = justifier->m_maximumSpacing;
}

tyk::tykJustifier* SpaceJustifierObject::getTextServicesJustifier()
{
    if (m_servicesJustifier)
        return m_servicesJustifier;
    tyk::tykJustifier* justifier = buildServicesJustifier(false);
    // Entry 1 is the word space.
    tyk::tykSpaceSetSpacing(justifier, 1, spacingUnits(m_minimumSpacing), spacingUnits(m_optimumSpacing),
                            spacingUnits(m_maximumSpacing));
    if (m_letterSpacing)
        tyk::tykSpaceSetLetterSpacing(justifier, 0, 0, 2048);
    m_servicesJustifier = justifier;
    tyk::tykJustifierSetMode(justifier, static_cast<uint32_t>(lineJustification()));
    return justifier;
}

String* EastAsianJustifierObject::get_justificationStyle()
{
    return enumName(this, kJustificationStyles, "justificationStyle", m_justificationStyle);
}

void EastAsianJustifierObject::set_justificationStyle(String* value)
{
    m_justificationStyle = enumCode(this, kJustificationStyles, "justificationStyle", value);
}

tyk::tykJustifier* EastAsianJustifierObject::getTextServicesJustifier()
{
    if (m_servicesJustifier)
        return m_servicesJustifier;
    tyk::tykJustifier* justifier = buildServicesJustifier(true);
    tyk::tykEastAsianSetStyle(justifier, static_cast<uint32_t>(m_justificationStyle));
    m_servicesJustifier = justifier;
    tyk::tykJustifierSetMode(justifier, static_cast<uint32_t>(lineJustification()));
    return justifier;
}

TextJustifierClass::TextJustifierClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

SpaceJustifierClass::SpaceJustifierClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

EastAsianJustifierClass::EastAsianJustifierClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

}  // namespace tolvane
