#include "tests/support/classic/FakeTextEngine.h"

#include <algorithm>

FakeTextField* FakeTextEngine::newField(const std::string& text, int version) {
    auto field = std::make_unique<FakeTextField>();
    field->version = version;
    field->text = text;
    field->defaultChar.resolvedName = field->defaultChar.faceName = "Times";
    field->charFormats.push_back(field->defaultChar);
    field->paraFormats.push_back(field->defaultPara);
    field->charIndex.assign(text.size(), 0);
    field->paraIndex.assign(text.size(), 0);
    m_fields.push_back(std::move(field));
    return m_fields.back().get();
}

void FakeTextEngine::format(FakeTextField* field, int32_t begin, int32_t end, const CharFormatFields& character) {
    const int32_t index = internCharFormat(field->opaque(), character);
    std::fill(field->charIndex.begin() + begin, field->charIndex.begin() + end, index);
}

void FakeTextEngine::formatParagraph(FakeTextField* field, int32_t begin, int32_t end,
                                     const ParaFormatFields& paragraph) {
    const int32_t index = internParaFormat(field->opaque(), paragraph);
    std::fill(field->paraIndex.begin() + begin, field->paraIndex.begin() + end, index);
}

int32_t FakeTextEngine::textLength(RichEdit* field) {
    return static_cast<int32_t>(FakeTextField::of(field)->text.size());
}

FormatRun FakeTextEngine::formatRunAt(RichEdit* opaque, int32_t position) {
    FakeTextField* field = FakeTextField::of(opaque);
    FormatRun run;
    run.charFormat = field->charIndex[position];
    run.paraFormat = field->paraIndex[position];
    int32_t end = position + 1;
    const auto length = static_cast<int32_t>(field->text.size());
    while (end < length && field->charIndex[end] == run.charFormat && field->paraIndex[end] == run.paraFormat) {
        ++end;
    }
    run.end = end;
    return run;
}

CharFormatFields FakeTextEngine::charFormat(RichEdit* field, int32_t index) {
    return FakeTextField::of(field)->charFormats.at(index);
}

ParaFormatFields FakeTextEngine::paraFormat(RichEdit* field, int32_t index) {
    return FakeTextField::of(field)->paraFormats.at(index);
}

int32_t FakeTextEngine::internCharFormat(RichEdit* opaque, const CharFormatFields& given) {
    FakeTextField* field = FakeTextField::of(opaque);
    // Font resolution: the name resolves to itself.
    CharFormatFields format = given;
    format.resolvedName = format.faceName;
    const auto it = std::find(field->charFormats.begin(), field->charFormats.end(), format);
    if (it != field->charFormats.end()) {
        return static_cast<int32_t>(it - field->charFormats.begin());
    }
    field->charFormats.push_back(format);
    return static_cast<int32_t>(field->charFormats.size() - 1);
}

int32_t FakeTextEngine::internParaFormat(RichEdit* opaque, const ParaFormatFields& format) {
    FakeTextField* field = FakeTextField::of(opaque);
    const auto it = std::find(field->paraFormats.begin(), field->paraFormats.end(), format);
    if (it != field->paraFormats.end()) {
        return static_cast<int32_t>(it - field->paraFormats.begin());
    }
    field->paraFormats.push_back(format);
    return static_cast<int32_t>(field->paraFormats.size() - 1);
}

void FakeTextEngine::setFormatIndexes(RichEdit* opaque, int32_t begin, int32_t end, int32_t charFormat,
                                      int32_t paraFormat) {
    FakeTextField* field = FakeTextField::of(opaque);
    std::fill(field->charIndex.begin() + begin, field->charIndex.begin() + end, charFormat);
    std::fill(field->paraIndex.begin() + begin, field->paraIndex.begin() + end, paraFormat);
}

int32_t FakeTextEngine::lineOfPosition(RichEdit* opaque, int32_t position) {
    const std::string& text = FakeTextField::of(opaque)->text;
    return static_cast<int32_t>(std::count(text.begin(), text.begin() + position, '\r'));
}

void FakeTextEngine::invalidateLines(RichEdit* field, int32_t firstLine, int32_t lastLine) {
    FakeTextField::of(field)->invalidated.emplace_back(firstLine, lastLine);
}

void FakeTextEngine::relayoutLines(RichEdit* field, int32_t firstLine, int32_t lastLine) {
    FakeTextField::of(field)->relaid.emplace_back(firstLine, lastLine);
}

void FakeTextEngine::storeDefaultFormats(RichEdit* opaque, const CharFormatFields& character,
                                         const ParaFormatFields& paragraph) {
    FakeTextField* field = FakeTextField::of(opaque);
    field->defaultChar = character;
    field->defaultChar.resolvedName = character.faceName;
    field->defaultPara = paragraph;
    field->pendingDefault = false;
}
