// The CSM tables: per font name and style, the rows of inside and outside
// cut-offs by font size. The renderer holds the built-in tables; each movie
// holds the tables its scripts set (TextRenderer). Tables own their rows
// and a table list owns its tables; tables live as long as their movie or
// renderer, only their rows are replaced.
#pragma once

#include <cstdint>

#include "text/glyphs/CSMRow.h"
#include "text/glyphs/GlyphMemory.h"

class GlyphPlayerServices;
class SObject;

namespace pellior {

class CSMTable : public SystemAllocated {
public:
    // Style codes: 0 plain, 1 bold, 2 italic, 3 bold italic.
    static constexpr int32_t kPlain = 0;
    static constexpr int32_t kBold = 1;
    static constexpr int32_t kItalic = 2;
    static constexpr int32_t kBoldItalic = 3;

    CSMTable(const char* name, int32_t style);
    virtual ~CSMTable();
    CSMTable(const CSMTable&) = delete;
    CSMTable& operator=(const CSMTable&) = delete;

    const char* name() const { return m_name; }
    int32_t style() const { return m_style; }
    OwnedList<CSMRow>& rows() { return m_rows; }
    const OwnedList<CSMRow>& rows() const { return m_rows; }
    // Removes and frees every row.
    void clearRows() { m_rows.clear(); }
    void appendRow(float fontSize, uint32_t colorType, float insideCutoff, float outsideCutoff, float gamma);

    // The rows bracketing size for the colour type (lower and upper, either
    // may stay null); answers the table that gave them, or null.
    //
    // With a node and the player it draws for: while the anti-alias
    // override of the node's movie is not 999 the rows come from the
    // renderer's built-in table of this name and style instead (none when
    // there is no such table); otherwise this table's rows, and when they
    // give nothing, the built-in table's. The player stands for the
    // node's timeline, through which the renderer is found.
    const CSMTable* findRows(SObject* node, GlyphPlayerServices* player, float size, uint32_t colorType,
                             const CSMRow** lower, const CSMRow** upper) const;

private:
    char* m_name;
    OwnedList<CSMRow> m_rows;
    int32_t m_style;
};

class CSMTables : public SystemAllocated {
public:
    CSMTables() = default;
    virtual ~CSMTables() = default;
    CSMTables(const CSMTables&) = delete;
    CSMTables& operator=(const CSMTables&) = delete;

    OwnedList<CSMTable>& list() { return m_tables; }
    const OwnedList<CSMTable>& list() const { return m_tables; }

    // The table of the name (compared exactly) and style. When the style
    // asked for is not plain and no table matches exactly, the last table
    // of the name with style 3 (bold italic) answers; else null.
    CSMTable* find(const char* name, int32_t style) const;
    // The table of the name and style, made and appended when missing
    // (found exactly: a bold-italic table never stands in here).
    CSMTable* findOrAdd(const char* name, int32_t style);

private:
    OwnedList<CSMTable> m_tables;
};

}  // namespace pellior
