#include "tests/support/text/FontFixture.h"

namespace tyk::test {

tykFont* FontFixture::openFont(ByteVector bytes, std::uintptr_t key, const tykFontRequest* request)
{
    auto f = std::make_unique<OpenFont>();
    f->bytes = std::move(bytes);
    f->source = tykMemorySourceCreate(&memory, &status, f->bytes.data(), std::uint32_t(f->bytes.size()), 0, nullptr);
    if (f->source)
        f->font = tykFontCreate(&memory, &status, f->source, key, request);
    tykFont* font = f->font;
    open.push_back(std::move(f));
    return font;
}

void FontFixture::close(tykFont* font)
{
    for (auto& f : open)
        if (f->font == font) {
            tykFontDestroy(f->font);
            f->font = nullptr;
        }
}

void FontFixture::TearDown()
{
    for (auto& f : open) {
        tykFontDestroy(f->font);
        if (f->source)
            f->source->destroy(f->source);
    }
    open.clear();
    EXPECT_EQ(memory.live, 0u) << "blocks leaked";
}

} // namespace tyk::test
