// ClassicTextServices: what the classic text natives ask of the text field
// engine, the display list and the core player. The engine's records stay
// opaque (RichEdit); character and paragraph formats cross as the two plain
// records below, which the engine turns into its own formats (font
// resolution and metric upkeep are the engine's). The merge, walk and clamp
// rules stay with TextFormatRecord.
//
// ClassicPlayer::textServices() is null until a player serves them; the
// text natives then do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RichEdit;

// An engine character format. Height: negative twips, or (positive) tenths
// of a point. Colour 0xAARRGGBB. Style bits below. Letter spacing in twips.
struct CharFormatFields {
    static constexpr uint32_t kBold = 0x1;
    static constexpr uint32_t kItalic = 0x2;
    static constexpr uint32_t kUnderline = 0x8;
    static constexpr uint32_t kKerning = 0x100;

    // The name the format was given, and the engine's resolved name.
    std::string faceName;
    std::string resolvedName;
    // A missing link text is not an empty one.
    bool hasUrl = false;
    std::string url;
    bool hasTarget = false;
    std::string target;
    uint32_t styleBits = 0;
    uint32_t color = 0xFF000000;
    int32_t height = -240;
    int32_t letterSpacing = 0;

    bool operator==(const CharFormatFields&) const = default;
};

// An engine paragraph format: align 0 left, 1 right, 2 center, 3 justify;
// margins, indent, leading and block indent in twips; tab stops in pixels.
struct ParaFormatFields {
    int32_t align = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t leading = 0;
    int32_t blockIndent = 0;
    bool bullet = false;
    std::vector<int32_t> tabStops;

    bool operator==(const ParaFormatFields&) const = default;
};

// A stretch of characters sharing both format indexes.
struct FormatRun {
    int32_t end = 0;
    int32_t charFormat = 0;
    int32_t paraFormat = 0;
};

class ClassicTextServices {
public:
    virtual ~ClassicTextServices() = default;

    // ---- Text field engine: text and formats
    // The SWF version of the movie the field belongs to.
    virtual int fieldVersion(RichEdit* field) = 0;
    virtual int32_t textLength(RichEdit* field) = 0;
    // The run holding character position (0 <= position < length): where it
    // ends and its two format indexes.
    virtual FormatRun formatRunAt(RichEdit* field, int32_t position) = 0;
    virtual CharFormatFields charFormat(RichEdit* field, int32_t index) = 0;
    virtual ParaFormatFields paraFormat(RichEdit* field, int32_t index) = 0;
    // The index of an equal format in the field's tables, entered when new.
    virtual int32_t internCharFormat(RichEdit* field, const CharFormatFields& format) = 0;
    virtual int32_t internParaFormat(RichEdit* field, const ParaFormatFields& format) = 0;
    // Characters begin .. end - 1 get the two indexes.
    virtual void setFormatIndexes(RichEdit* field, int32_t begin, int32_t end, int32_t charFormat,
                                  int32_t paraFormat) = 0;
    // The line holding a character position, and the invalidation of lines.
    virtual int32_t lineOfPosition(RichEdit* field, int32_t position) = 0;
    virtual void invalidateLines(RichEdit* field, int32_t firstLine, int32_t lastLine) = 0;
    // Lays lines out again from firstLine: through lastLine one by one, or
    // through the end of the text when lastLine is -1.
    virtual void relayoutLines(RichEdit* field, int32_t firstLine, int32_t lastLine) = 0;
    // The field's default formats; storing them clears its pending-default
    // marker.
    virtual CharFormatFields defaultCharFormat(RichEdit* field) = 0;
    virtual ParaFormatFields defaultParaFormat(RichEdit* field) = 0;
    virtual void storeDefaultFormats(RichEdit* field, const CharFormatFields& character,
                                     const ParaFormatFields& paragraph) = 0;
};
