// The built-in CSM tables: 49 entries (font name, style, row block), several
// names sharing a block. A stored row is (font size, colour type, outside
// cut-off, inside cut-off, gamma); a size of -1 ends a block. Loading swaps
// the cut-offs into the row's inside/outside order and takes the sizes,
// stored in points, as pixels (× 4/3). Block A stores its light rows first,
// every other block its dark rows first; the order only settles ties of the
// row search.
#include "text/glyphs/Pellior.h"

namespace pellior {

namespace {

// outsideCutoff comes before insideCutoff here, while appendRow takes the inside one first. In the
// blocks below the outside value is negative and the inside one positive, so mixing up the order
// would flip both signs.
struct StoredRow {
    float fontSize;
    uint32_t colorType;
    float outsideCutoff;
    float insideCutoff;
    float gamma;
};

// Name and style together tell entries apart: three names appear twice, with style 0 and style 2.
// rows points at a shared static block, so editing a block changes every entry that names it.
struct BuiltinEntry {
    const char* name;
    int32_t style;
    const StoredRow* rows;
};

// The loader has no row count and stops at the first size that is not above 0; a block without
// this last row would be read past its end.
constexpr StoredRow kEndOfBlock{-1.0f, 0, 0.0f, 0.0f, 0.0f};
// 12 points become 16 pixels, 6 become 8.
constexpr float kPointsToPixels = 1.3333334f;

constexpr StoredRow kBlockA[] = {
    {16.0f, 1, -0.56f, 0.5f, 1}, {32.0f, 1, -0.8f, 0.8f, 1}, {16.0f, 1, -0.56f, 0.5f, 1},
    {32.0f, 1, -0.8f, 0.8f, 1},
    {16.0f, 0, -0.56f, 0.5f, 1}, {32.0f, 0, -0.8f, 0.8f, 1}, {16.0f, 0, -0.56f, 0.5f, 1},
    {32.0f, 0, -0.8f, 0.8f, 1},
    kEndOfBlock,
};
// Shared by five entries. Dark and light rows have their own sizes (five against four), so they
// cannot be paired by position.
constexpr StoredRow kBlockB[] = {
    {6.0f, 0, -0.405f, 0.304f, 1}, {8.0f, 0, -0.407f, 0.373f, 1}, {9.0f, 0, -0.42f, 0.56f, 1},
    {13.0f, 0, -0.42f, 0.56f, 1}, {20.0f, 0, -0.47f, 0.61f, 1},
    {6.0f, 1, -0.675f, 0.075f, 1}, {9.0f, 1, -0.595f, 0.255f, 1}, {12.0f, 1, -0.54f, 0.4f, 1},
    {20.0f, 1, -0.55f, 0.65f, 1},
    kEndOfBlock,
};
// The most shared block, with thirteen entries. It differs from block B only in the dark rows at 6
// and 8 points and the light rows at 9 and 12.
constexpr StoredRow kBlockC[] = {
    {6.0f, 0, -0.44f, 0.436f, 1}, {8.0f, 0, -0.43f, 0.494f, 1}, {9.0f, 0, -0.42f, 0.56f, 1},
    {13.0f, 0, -0.42f, 0.56f, 1}, {20.0f, 0, -0.47f, 0.61f, 1},
    {6.0f, 1, -0.675f, 0.075f, 1}, {9.0f, 1, -0.545f, 0.305f, 1}, {12.0f, 1, -0.5f, 0.44f, 1},
    {20.0f, 1, -0.55f, 0.65f, 1},
    kEndOfBlock,
};
// Used by one entry, the style 2 form of a name whose style 0 entry takes block C.
constexpr StoredRow kBlockD[] = {
    {6.0f, 0, -0.416f, 0.316f, 1}, {12.0f, 0, -0.416f, 0.516f, 1}, {20.0f, 0, -0.55f, 0.65f, 1},
    {6.0f, 1, -0.685f, 0.065f, 1}, {9.0f, 1, -0.695f, 0.155f, 1}, {12.0f, 1, -0.62f, 0.32f, 1},
    {20.0f, 1, -0.65f, 0.55f, 1},
    kEndOfBlock,
};
// Shared by six entries; the dark cut-offs are the same at 6 and 12 points.
constexpr StoredRow kBlockE[] = {
    {6.0f, 0, -0.42f, 0.56f, 1}, {12.0f, 0, -0.42f, 0.56f, 1}, {20.0f, 0, -0.47f, 0.61f, 1},
    {6.0f, 1, -0.575f, 0.175f, 1}, {9.0f, 1, -0.395f, 0.455f, 1}, {12.0f, 1, -0.42f, 0.52f, 1},
    {20.0f, 1, -0.55f, 0.65f, 1},
    kEndOfBlock,
};
constexpr StoredRow kBlockF[] = {
    {6.0f, 0, -0.29f, 0.77f, 1}, {12.0f, 0, -0.44f, 0.54f, 1}, {20.0f, 0, -0.55f, 0.65f, 1},
    {6.0f, 1, -0.473f, 0.393f, 1}, {12.0f, 1, -0.443f, 0.498f, 1}, {20.0f, 1, -0.637f, 0.695f, 1},
    kEndOfBlock,
};
// Shared by ten entries, so a change made for one font reaches nine others.
constexpr StoredRow kBlockG[] = {
    {6.0f, 0, -0.485f, 0.336f, 1}, {12.0f, 0, -0.44f, 0.54f, 1}, {20.0f, 0, -0.55f, 0.65f, 1},
    {6.0f, 1, -0.765f, 0.105f, 1}, {9.0f, 1, -0.835f, 0.195f, 1}, {12.0f, 1, -0.76f, 0.32f, 1},
    {20.0f, 1, -0.8f, 0.4f, 1},
    kEndOfBlock,
};
// The dark rows at 12 and 20 points equal those of blocks I, M and P; among the dark rows only the
// one at 6 points sets these four apart.
constexpr StoredRow kBlockH[] = {
    {6.0f, 0, -0.45f, 0.33f, 1}, {12.0f, 0, -0.43f, 0.53f, 1}, {20.0f, 0, -0.55f, 0.65f, 1},
    {6.0f, 1, -0.715f, 0.035f, 1}, {9.0f, 1, -0.735f, 0.115f, 1}, {12.0f, 1, -0.65f, 0.29f, 1},
    {20.0f, 1, -0.66f, 0.54f, 1},
    kEndOfBlock,
};
constexpr StoredRow kBlockI[] = {
    {6.0f, 0, -0.415f, 0.365f, 1}, {12.0f, 0, -0.43f, 0.53f, 1}, {20.0f, 0, -0.55f, 0.65f, 1},
    {6.0f, 1, -0.675f, 0.075f, 1}, {9.0f, 1, -0.545f, 0.305f, 1}, {12.0f, 1, -0.5f, 0.44f, 1},
    {20.0f, 1, -0.55f, 0.65f, 1},
    kEndOfBlock,
};
// Shared by three entries. The dark inside cut-off does not grow steadily with size: 0.25, 0.2,
// 0.238, then 0.4.
constexpr StoredRow kBlockJ[] = {
    {6.0f, 0, -0.53f, 0.25f, 1}, {9.0f, 0, -0.44f, 0.2f, 1}, {10.0f, 0, -0.438f, 0.238f, 1},
    {20.0f, 0, -0.6f, 0.4f, 1},
    {6.0f, 1, -0.825f, 0.075f, 1}, {9.0f, 1, -0.825f, 0.025f, 1}, {12.0f, 1, -0.82f, 0.12f, 1},
    {20.0f, 1, -0.86f, 0.34f, 1},
    kEndOfBlock,
};
// The dark row at 6 points is that of block G, those at 10 and 20 are those of block J.
constexpr StoredRow kBlockK[] = {
    {6.0f, 0, -0.485f, 0.336f, 1}, {10.0f, 0, -0.438f, 0.238f, 1}, {20.0f, 0, -0.6f, 0.4f, 1},
    {6.0f, 1, -0.781f, 0.01f, 1}, {10.0f, 1, -0.824f, 0.059f, 1}, {20.0f, 1, -0.86f, 0.34f, 1},
    kEndOfBlock,
};
// Serves the style 0 entry of a name whose style 2 entry takes block M.
constexpr StoredRow kBlockL[] = {
    {6.0f, 0, -0.5f, 0.56f, 1}, {8.0f, 0, -0.5f, 0.56f, 1}, {9.0f, 0, -0.48f, 0.55f, 1},
    {10.0f, 0, -0.475f, 0.575f, 1}, {20.0f, 0, -0.55f, 0.65f, 1},
    {6.0f, 1, -0.725f, 0.025f, 1}, {9.0f, 1, -0.895f, 0.155f, 1}, {12.0f, 1, -0.815f, 0.235f, 1},
    {20.0f, 1, -0.79f, 0.41f, 1},
    kEndOfBlock,
};
constexpr StoredRow kBlockM[] = {
    {6.0f, 0, -0.465f, 0.315f, 1}, {12.0f, 0, -0.43f, 0.53f, 1}, {20.0f, 0, -0.55f, 0.65f, 1},
    {6.0f, 1, -0.725f, 0.025f, 1}, {6.0f, 1, -0.745f, 0.105f, 1}, {12.0f, 1, -0.76f, 0.18f, 1},
    {20.0f, 1, -0.79f, 0.41f, 1},
    kEndOfBlock,
};
// Differs from block B in the dark rows at 6 and 8 points and the light row at 12.
constexpr StoredRow kBlockN[] = {
    {6.0f, 0, -0.407f, 0.373f, 1}, {8.0f, 0, -0.39f, 0.49f, 1}, {9.0f, 0, -0.42f, 0.56f, 1},
    {13.0f, 0, -0.42f, 0.56f, 1}, {20.0f, 0, -0.47f, 0.61f, 1},
    {6.0f, 1, -0.675f, 0.075f, 1}, {9.0f, 1, -0.595f, 0.255f, 1}, {12.0f, 1, -0.55f, 0.39f, 1},
    {20.0f, 1, -0.55f, 0.65f, 1},
    kEndOfBlock,
};
// Both dark rows carry the same cut-offs, so dark text has -0.29 and 0.77 at 6 as well as at 20
// points.
constexpr StoredRow kBlockO[] = {
    {6.0f, 0, -0.29f, 0.77f, 1}, {20.0f, 0, -0.29f, 0.77f, 1},
    {6.0f, 1, -0.675f, 0.075f, 1}, {9.0f, 1, -0.405f, 0.45f, 1}, {12.0f, 1, -0.37f, 0.57f, 1},
    {20.0f, 1, -0.5f, 0.7f, 1},
    kEndOfBlock,
};
constexpr StoredRow kBlockP[] = {
    {6.0f, 0, -0.437f, 0.337f, 1}, {12.0f, 0, -0.43f, 0.53f, 1}, {20.0f, 0, -0.55f, 0.65f, 1},
    {6.0f, 1, -0.735f, 0.015f, 1}, {9.0f, 1, -0.785f, 0.065f, 1}, {12.0f, 1, -0.73f, 0.21f, 1},
    {20.0f, 1, -0.88f, 0.32f, 1},
    kEndOfBlock,
};
// Block N with two rows changed: the dark one at 6 points and the light one at 12.
constexpr StoredRow kBlockQ[] = {
    {6.0f, 0, -0.36f, 0.42f, 1}, {8.0f, 0, -0.39f, 0.49f, 1}, {9.0f, 0, -0.42f, 0.56f, 1},
    {13.0f, 0, -0.42f, 0.56f, 1}, {20.0f, 0, -0.47f, 0.61f, 1},
    {6.0f, 1, -0.675f, 0.075f, 1}, {9.0f, 1, -0.595f, 0.255f, 1}, {12.0f, 1, -0.5f, 0.44f, 1},
    {20.0f, 1, -0.55f, 0.65f, 1},
    kEndOfBlock,
};

// The list in its order; a null name ends it.
constexpr BuiltinEntry kBuiltinEntries[] = {
    {"default", 0, kBlockA},
    {"Andale Mono IPA", 0, kBlockB},
    {"Arial", 0, kBlockC},
    {"Arial Italic", 0, kBlockC},
    {"Arial", 2, kBlockD},
    {"Arial Black", 0, kBlockE},
    {"Bell MT", 0, kBlockB},
    {"Bernard MT Condensed", 0, kBlockF},
    {"Bodoni MT", 0, kBlockG},
    {"Bookman OS", 0, kBlockC},
    {"Calisto MT", 0, kBlockB},
    {"Castellar", 0, kBlockJ},
    {"Centaur", 0, kBlockG},
    {"Century Gothic", 0, kBlockH},
    {"Century Schoolbook", 0, kBlockC},
    {"Colona MT", 0, kBlockB},
    {"Comic Sans MS", 0, kBlockI},
    {"Courier New", 0, kBlockJ},
    {"Curlz MT", 0, kBlockK},
    {"Engravers MT", 0, kBlockG},
    {"Felix Titling", 0, kBlockG},
    {"Footlight MT Light", 0, kBlockG},
    {"Forte", 0, kBlockE},
    {"Garamond", 0, kBlockG},
    {"Georgia", 0, kBlockL},
    {"Georgia", 2, kBlockM},
    {"Gill Sans MT", 0, kBlockC},
    {"Helvetica", 0, kBlockN},
    {"Impact", 0, kBlockO},
    {"Imprint MT Shadow", 0, kBlockG},
    {"Lucida Console", 0, kBlockC},
    {"Lucida Sans Regular", 0, kBlockC},
    {"Matura MT Script Capitals", 0, kBlockE},
    {"OCR A Extended", 0, kBlockC},
    {"Old English Text MT", 0, kBlockC},
    {"Onyx", 0, kBlockC},
    {"Palace Script MT", 0, kBlockG},
    {"Perpetua", 0, kBlockG},
    {"Perpetua Titling MT Light", 0, kBlockJ},
    {"Rockwell", 0, kBlockC},
    {"Script MT Bold", 0, kBlockE},
    {"Tahoma", 0, kBlockC},
    {"Times New Roman", 0, kBlockG},
    {"Times New Roman", 2, kBlockP},
    {"Trebuchet MS", 0, kBlockQ},
    {"Tw Cen MT", 0, kBlockC},
    {"Verdana", 0, kBlockB},
    {"Webdings", 0, kBlockE},
    {"Windgdings", 0, kBlockE},
    {nullptr, 0, nullptr},
};

}  // namespace

void Pellior::loadDefaultCSMTables()
{
    // Makes a repeated call do nothing. Any table already in the list has the same effect, so the
    // built-in ones must be loaded before others are added to it.
    if (m_builtinTables.list().size() != 0)
        return;
    for (const BuiltinEntry* entry = kBuiltinEntries; entry->name; ++entry) {
        auto* table = new CSMTable(entry->name, entry->style);
        // Converts while copying: the first row of block C, stored as 6 points, -0.44, 0.436, is
        // appended as 8 pixels with inside 0.436 and outside -0.44. Each entry gets rows of its
        // own, even where the stored block is shared.
        for (const StoredRow* row = entry->rows; row->fontSize > 0; ++row)
            table->appendRow(row->fontSize * kPointsToPixels, row->colorType, row->insideCutoff, row->outsideCutoff,
                             row->gamma);
        // Appended after its rows are complete, in the order of kBuiltinEntries, so the default
        // entry comes first.
        m_builtinTables.list().append(table);
    }
}

}  // namespace pellior
