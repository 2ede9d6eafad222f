#include "tests/support/text/CffGlyphRunner.h"

#include <cmath>

namespace tyk::test {

CffGlyphRunner::CffGlyphRunner(tykMemory* memory, ByteVector table, const tykFont* metrics)
    : memory_(memory), bytes_(std::move(table)), metrics_(metrics)
{
    ownTable_ = tykTableReaderOverBytes(memory_, &openStatus_, bytes_.data(), std::int32_t(bytes_.size()));
    table_ = ownTable_;
    open();
}

CffGlyphRunner::CffGlyphRunner(tykMemory* memory, tykTableReader* table, const tykFont* metrics)
    : memory_(memory), table_(table), metrics_(metrics)
{
    open();
}

void CffGlyphRunner::open()
{
    tykCffHintingInit(&hinting);
    if (!table_ || openStatus_ != 0)
        return;
    tykCffReader reader;
    tykCffReaderInit(&reader, table_, &status_, 0);
    font_ = tykCffOpen(memory_, &status_, &reader);
    openStatus_ = status_;
}

CffGlyphRunner::~CffGlyphRunner()
{
    tykCffClose(font_);
    if (ownTable_)
        ownTable_->release(ownTable_);
}

std::uint32_t CffGlyphRunner::glyphCount() const { return font_ ? tykCffGlyphCount(font_) : 0; }

tykCffMatrix CffGlyphRunner::pixels(double s, double tx, double ty)
{
    const auto fixed = [](double v) { return std::int32_t(std::lround(v * 65536.0)); };
    return {fixed(s), 0, 0, fixed(s), fixed(tx), fixed(ty)};
}

tykStatus CffGlyphRunner::runInto(RecordingPathSink* sink, std::uint32_t glyph, tykCffMatrix matrix,
                                  std::uint32_t flags, tykPathPoint* advance)
{
    sink->clear();
    *advance = {0, 0};
    if (!font_)
        return openStatus_;
    tykCffScalerSetup(&hinting, font_, metrics_, &status_, glyph, &matrix, 1, flags);
    if (status_ == 0)
        tykCffRunGlyph(font_, &hinting, &status_, sink, glyph, &matrix, advance);
    return status_;
}

CffGlyphResult CffGlyphRunner::run(std::uint32_t glyph, tykCffMatrix matrix, std::uint32_t flags)
{
    CffGlyphResult result;
    result.matrix = matrix;
    result.status = runInto(&result.sink, glyph, matrix, flags, &result.advance);
    return result;
}

} // namespace tyk::test
