// FakeTextEngine: a text field engine for the classic text natives' tests
// (the real one is built later). Each field holds its text (UTF-8 bytes,
// one byte a character), a character- and a paragraph-format index per
// character, interned format tables in which equal formats share one index,
// lines (one per paragraph, paragraphs ending at "\r"), default formats with
// the pending-default marker, and records of invalidated and relaid lines.
#pragma once

#include "player/classic/natives/ClassicTextServices.h"

#include <memory>
#include <string>
#include <vector>

struct FakeTextField {
    RichEdit* opaque() { return reinterpret_cast<RichEdit*>(this); }
    static FakeTextField* of(RichEdit* field) { return reinterpret_cast<FakeTextField*>(field); }

    int version = 10;
    std::string text;
    std::vector<int32_t> charIndex;
    std::vector<int32_t> paraIndex;
    std::vector<CharFormatFields> charFormats;
    std::vector<ParaFormatFields> paraFormats;
    CharFormatFields defaultChar;
    ParaFormatFields defaultPara;
    bool pendingDefault = true;
    // (first, last) of each invalidation and relayout (-1: to the end).
    std::vector<std::pair<int32_t, int32_t>> invalidated;
    std::vector<std::pair<int32_t, int32_t>> relaid;
};

class FakeTextEngine : public ClassicTextServices {
public:
    // A field with text in the default formats (interned as index 0).
    FakeTextField* newField(const std::string& text, int version = 10);
    // Characters begin .. end - 1 take these formats (interned).
    void format(FakeTextField* field, int32_t begin, int32_t end, const CharFormatFields& character);
    void formatParagraph(FakeTextField* field, int32_t begin, int32_t end, const ParaFormatFields& paragraph);

    int fieldVersion(RichEdit* field) override { return FakeTextField::of(field)->version; }
    int32_t textLength(RichEdit* field) override;
    FormatRun formatRunAt(RichEdit* field, int32_t position) override;
    CharFormatFields charFormat(RichEdit* field, int32_t index) override;
    ParaFormatFields paraFormat(RichEdit* field, int32_t index) override;
    int32_t internCharFormat(RichEdit* field, const CharFormatFields& format) override;
    int32_t internParaFormat(RichEdit* field, const ParaFormatFields& format) override;
    void setFormatIndexes(RichEdit* field, int32_t begin, int32_t end, int32_t charFormat,
                          int32_t paraFormat) override;
    int32_t lineOfPosition(RichEdit* field, int32_t position) override;
    void invalidateLines(RichEdit* field, int32_t firstLine, int32_t lastLine) override;
    void relayoutLines(RichEdit* field, int32_t firstLine, int32_t lastLine) override;
    CharFormatFields defaultCharFormat(RichEdit* field) override { return FakeTextField::of(field)->defaultChar; }
    ParaFormatFields defaultParaFormat(RichEdit* field) override { return FakeTextField::of(field)->defaultPara; }
    void storeDefaultFormats(RichEdit* field, const CharFormatFields& character,
                             const ParaFormatFields& paragraph) override;

private:
    std::vector<std::unique_ptr<FakeTextField>> m_fields;
};
