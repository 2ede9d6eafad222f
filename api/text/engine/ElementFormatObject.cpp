/*
 * Holds a character format as a record of numbers and codes that the text engine reads through
 * state(). Each setter tests the lock first, then normalises or refuses the value, and writes the
 * record last, so a refused call leaves the format as it was. Enumerated properties pass through
 * name tables in both directions. getFontMetrics resolves the font from the record and builds the
 * script objects for the result, directly where it can and through their constructors otherwise.
 */
#include "api/text/engine/ElementFormatObject.h"

#include "api/geom/GeometryClasses.h"
#include "api/text/engine/TextEngineFonts.h"
#include "api/text/engine/TextEngineValues.h"
#include "api/toplevel/PlayerToplevel.h"
#include "api.ids.h"
#include "text/classic/CTETextServices.h"
#include "text/services/tykLocale.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

#include <cmath>

namespace tolvane {

namespace {

using namespace textengine;

// Each table pairs a script name with the code kept in the record, and a null name ends it. The
// codes are tied to the defaults in ElementFormatState: dominantBaseline starts at 3, which reads
// back as "roman", so renumbering a row changes what a new format reports.
const Enum kBaselines[] = {{"ideographicTop", 0}, {"ideographicCenter", 1}, {"ideographicBottom", 2},
                           {"roman", 3},          {"ascent", 4},            {"descent", 5},
                           {nullptr, 0}};
// Codes 0 to 5 match kBaselines; only 6 is extra, so the two tables must change together.
const Enum kAlignmentBaselines[] = {{"ideographicTop", 0}, {"ideographicCenter", 1}, {"ideographicBottom", 2},
                                    {"roman", 3},          {"ascent", 4},            {"descent", 5},
                                    {"useDominantBaseline", 6}, {nullptr, 0}};
const Enum kBreakOpportunities[] = {{"auto", 0}, {"none", 1}, {"any", 2}, {"all", 3}, {nullptr, 0}};
const Enum kDigitCases[] = {{"default", 0}, {"lining", 1}, {"oldStyle", 2}, {nullptr, 0}};
const Enum kDigitWidths[] = {{"default", 0}, {"proportional", 1}, {"tabular", 2}, {nullptr, 0}};
const Enum kLigatureLevels[] = {{"none", 0},     {"minimum", 1}, {"common", 2},
                                {"uncommon", 3}, {"exotic", 4},  {nullptr, 0}};
// Codes have meaning only within their own table: "auto" is 2 here but 0 in kBreakOpportunities.
const Enum kKernings[] = {{"off", 0}, {"on", 1}, {"auto", 2}, {nullptr, 0}};
const Enum kTypographicCases[] = {{"default", 0},   {"title", 1},     {"caps", 2},
                                  {"smallCaps", 3}, {"uppercase", 4}, {"lowercase", 5},
                                  {"capsAndSmallCaps", 6}, {nullptr, 0}};

}  // namespace

const tyk::tykLocale* ElementFormatState::localeRecord(AvmCore* core)
{
    // Once a record is found, later calls return it without looking at the locale text again.
    if (cachedLocale)
        return cachedLocale;
    if (String* text = locale.value()) {
        const std::string name = utf8Of(core, text);
        cachedLocale = tyk::tykFindLocale(name.c_str());
        // The services answer their root row for a name they do not know.
        if (cachedLocale == tyk::tykLocaleRoot())
            cachedLocale = nullptr;
    }
    // Reached when the locale is null or when its name only led to the root row, which was dropped
    // above so that it would not be cached as an answer.
    if (!cachedLocale)
        cachedLocale = tyk::tykFindLocale("en");
    return cachedLocale;
}

ElementFormatObject::ElementFormatObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    m_state.player = playerOf(this);
    // The getter hands this string out until script sets another; set_locale refuses null.
    m_state.locale = core()->kEmptyString;
}

void ElementFormatObject::checkUnlocked()
{
    if (m_locked)
        throwIllegalOperation(this, kLockedError);
}

void ElementFormatObject::set_fontDescription(FontDescriptionObject* value)
{
    checkUnlocked();
    checkNotNull(this, value, "fontDescription");
    m_fontDescription = value;
    // fontState is a plain pointer into the description object. The counted reference in
    // m_fontDescription keeps that object alive, so the two must always be set together.
    m_state.fontState = value->state();
    // From here on the description refuses script writes, so the record this format points at
    // keeps its values.
    if (!value->get_locked())
        value->lock();
}

void ElementFormatObject::set_fontSize(double value)
{
    checkUnlocked();
    // NaN has to be replaced before the sign test, because NaN < 0 is false and it would otherwise
    // be stored. So NaN gives 0, while -1 throws.
    if (std::isnan(value))
        value = 0;
    if (value < 0)
        throwArgumentError(this, kInvalidArgument);
    m_state.fontSize = value;
}

void ElementFormatObject::set_color(uint32_t value)
{
    checkUnlocked();
    m_state.color = value;
}

void ElementFormatObject::set_alpha(double value)
{
    checkUnlocked();
    // Out-of-range values are clamped rather than refused, unlike fontSize: -0.5 and NaN become 0,
    // and 1.5 becomes 1.
    if (std::isnan(value) || value < 0)
        value = 0;
    else if (value > 1)
        value = 1;
    m_state.alpha = value;
}

void ElementFormatObject::set_baselineShift(double value)
{
    checkUnlocked();
    m_state.baselineShift = value;
}

void ElementFormatObject::set_trackingRight(double value)
{
    checkUnlocked();
    // Only NaN is replaced; negative tracking is kept as given.
    m_state.trackingRight = std::isnan(value) ? 0 : value;
}

void ElementFormatObject::set_trackingLeft(double value)
{
    checkUnlocked();
    m_state.trackingLeft = std::isnan(value) ? 0 : value;
}

String* ElementFormatObject::get_locale()
{
    return m_state.locale.value();
}

void ElementFormatObject::set_locale(String* value)
{
    checkUnlocked();
    checkNotNull(this, value, "locale");
    m_state.locale = value;
}

void ElementFormatObject::set_locked(bool value)
{
    // The lock works one way for script: on a locked format even setting locked to true throws.
    // The elements use lock(), which does not test.
    checkUnlocked();
    m_locked = value;
}

// The enumerated properties: the name of the stored code, and the setter
// through the property's table after the lock test.
#define ELEMENT_FORMAT_ENUM(property, table, field)                                  \
    String* ElementFormatObject::get_##property()                                    \
    {                                                                                \
        return enumName(this, table, #property, m_state.field);                      \
    }                                                                                \
    void ElementFormatObject::set_##property(String* value)                          \
    {                                                                                \
        checkUnlocked();                                                             \
        m_state.field = enumCode(this, table, #property, value);                     \
    }

// Each line makes a getter and a setter; the property's own name is also the argument name given
// to the table lookups. The lock is tested before the name is decoded, so a locked format reports
// the lock even for an unknown name.
ELEMENT_FORMAT_ENUM(textRotation, kRotations, textRotation)
ELEMENT_FORMAT_ENUM(dominantBaseline, kBaselines, dominantBaseline)
ELEMENT_FORMAT_ENUM(alignmentBaseline, kAlignmentBaselines, alignmentBaseline)
ELEMENT_FORMAT_ENUM(kerning, kKernings, kerning)
ELEMENT_FORMAT_ENUM(breakOpportunity, kBreakOpportunities, breakOpportunity)
ELEMENT_FORMAT_ENUM(digitCase, kDigitCases, digitCase)
ELEMENT_FORMAT_ENUM(digitWidth, kDigitWidths, digitWidth)
ELEMENT_FORMAT_ENUM(ligatureLevel, kLigatureLevels, ligatureLevel)
ELEMENT_FORMAT_ENUM(typographicCase, kTypographicCases, typographicCase)

#undef ELEMENT_FORMAT_ENUM

namespace {

// An instance of the class in force for the id, made without its constructor when that is
// the API's own compiled one, which only stores its arguments in the instance's slots (the
// caller writes them): null for a class a host put in the id's place, which is constructed
// as script would.
ScriptObject* instanceToFill(PlayerToplevel* top, int32_t classId, uint32_t iinit)
{
    ClassClosure* cls = top->apiClass(classId);
    // A null result tells the caller to take the constructor path, so every caller needs that
    // fallback.
    if (!cls || !top->hasBlockConstructor(cls, iinit))
        return nullptr;
    VTable* instances = cls->ivtable();
    return instances->createInstanceHook(cls, instances);
}

}  // namespace

ScriptObject* ElementFormatObject::getFontMetrics()
{
    tyk::tykFont* font = resolveTextEngineFont(toplevel(), m_state.fontState);
    uint32_t status = 0;
    const EngineFontMetrics metrics = engineFontMetrics(font, m_state.fontSize, &status);
    // A failure throws here, before any script object has been made.
    throwIfTextServicesFailed(status, toplevel());
    PlayerToplevel* top = playerToplevelOf(this);
    const double* box = metrics.emBox;
    ScriptObject* emBox = instanceToFill(top, kRectangleClassId, aot::api::Rectangle::kIinit);
    // The cast of a null pointer stays null, so this one test also picks the constructor path. Box
    // values go in as x, y, width, height on both paths.
    if (auto* rectangle = static_cast<RectangleObject*>(emBox)) {
        rectangle->slots.x = box[0];
        rectangle->slots.y = box[1];
        rectangle->slots.width = box[2];
        rectangle->slots.height = box[3];
    } else {
        emBox = top->constructWithSignature(top->apiClass(kRectangleClassId), "nnnn", box[0], box[1], box[2], box[3]);
    }
    const double* v = metrics.values;
    ScriptObject* made = instanceToFill(top, kFontMetricsClassId, aot::api::FontMetrics::kIinit);
    // The signature is one object followed by eight numbers, in the same order as the direct copy
    // below.
    if (!made)
        return top->constructWithSignature(top->apiClass(kFontMetricsClassId), "onnnnnnnn", emBox, v[0], v[1], v[2],
                                           v[3], v[4], v[5], v[6], v[7]);
    // The Number slots are plain doubles, one after another from the first's offset; the
    // rectangle's slot is a counted reference stored through its barrier.
    namespace offset = aot::api::FontMetrics::offset;
    // Eight doubles in a row put the last one 7 * 8 = 56 bytes after the first. The loop copies by
    // position, so metrics.values must follow the slot order.
    static_assert(offset::superscriptScale - offset::strikethroughOffset == 7 * sizeof(double));
    auto* numbers = reinterpret_cast<double*>(reinterpret_cast<char*>(made) + offset::strikethroughOffset);
    for (int i = 0; i < 8; ++i)
        numbers[i] = v[i];
    // A null box is stored as the null atom, since toAtom needs an object.
    made->storeSlotFromAtom(aot::api::FontMetrics::slot::emBox - 1, emBox ? emBox->toAtom() : kNullObjectAtom);
    return made;
}

ElementFormatClass::ElementFormatClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

}  // namespace tolvane
