// The CSM tables of fonts and the choice of rows by size.
#include "text/glyphs/CSMTables.h"

#include <cstring>

#include "text/glyphs/GlyphPlayerServices.h"
#include "text/glyphs/Pellior.h"

namespace pellior {

CSMTable::CSMTable(const char* name, int32_t style) : m_name(copyText(name)), m_style(style) {}

CSMTable::~CSMTable()
{
    m_rows.clear();
    Krgc::systemFreeIfSet(m_name);
}

void CSMTable::appendRow(float fontSize, uint32_t colorType, float insideCutoff, float outsideCutoff, float gamma)
{
    auto* row = new CSMRow{};
    row->fontSize = fontSize;
    row->colorType = colorType;
    row->insideCutoff = insideCutoff;
    row->outsideCutoff = outsideCutoff;
    row->gamma = gamma;
    m_rows.append(row);
}

const CSMTable* CSMTable::findRows(SObject* node, GlyphPlayerServices* player, float size, uint32_t colorType,
                                   const CSMRow** lower, const CSMRow** upper) const
{
    const bool drawn = node && player;
    if (drawn) {
        ScriptPlayer* movie = player->nodeCharacterMovie(node);
        const int32_t override = movie ? player->movieTextAntiAliasOverride(movie) : Pellior::kNotSet;
        if (override != Pellior::kNotSet)
            return getPelliorInstance(player)->findBuiltinRows(size, m_name, m_style, colorType, lower, upper);
    }
    pelliorFindRows(m_rows.begin(), m_rows.size(), size, colorType, lower, upper);
    if (*lower || *upper)
        return this;
    if (drawn)
        return getPelliorInstance(player)->findBuiltinRows(size, m_name, m_style, colorType, lower, upper);
    return nullptr;
}

CSMTable* CSMTables::find(const char* name, int32_t style) const
{
    if (!name)
        return nullptr;
    CSMTable* boldItalic = nullptr;
    for (CSMTable* table : m_tables) {
        if (std::strcmp(table->name(), name) != 0)
            continue;
        if (table->style() == style)
            return table;
        if (style != CSMTable::kPlain && table->style() == CSMTable::kBoldItalic)
            boldItalic = table;
    }
    return boldItalic;
}

CSMTable* CSMTables::findOrAdd(const char* name, int32_t style)
{
    for (CSMTable* table : m_tables) {
        if (std::strcmp(table->name(), name) == 0 && table->style() == style)
            return table;
    }
    auto* table = new CSMTable(name, style);
    m_tables.append(table);
    return table;
}

}  // namespace pellior
