/*
 * Translates a tab stop's alignment between script names and stored codes, and checks the position
 * and decimal token before keeping them.
 */
#include "api/text/engine/TabStopObject.h"

#include "api/text/engine/TextEngineValues.h"
#include "vm/core/AvmCore.h"

namespace tolvane {

namespace {

// The codes index the alignment table in tabStopCallback, so both must keep the same order; the
// null name ends the list.
const textengine::Enum kAlignments[] = {{"start", 0}, {"center", 1}, {"end", 2}, {"decimal", 3}, {nullptr, 0}};

}  // namespace

String* TabStopObject::get_alignment()
{
    return textengine::enumName(this, kAlignments, "alignment", m_alignment);
}

void TabStopObject::set_alignment(String* value)
{
    m_alignment = textengine::enumCode(this, kAlignments, "alignment", value);
}

void TabStopObject::set_position(double value)
{
    // NaN compares false and passes.
    if (value < 0)
        textengine::throwArgumentError(this, textengine::kInvalidArgument);
    m_position = value;
}

void TabStopObject::set_decimalAlignmentToken(String* value)
{
    textengine::checkNotNull(this, value, "decimalAlignmentToken");
    m_decimalAlignmentToken = core()->internString(value);
}

TabStopClass::TabStopClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

}  // namespace tolvane
