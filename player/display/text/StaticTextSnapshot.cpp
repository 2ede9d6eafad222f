/*
 * Collects the characters of the static text nodes directly under one timeline container and
 * answers selection, search, hit-test and glyph queries about them. create climbs to the tree
 * root, then build records the path from the container to that root, one item per text node and
 * the joined string. The root is the only node pointer kept: queries that need nodes follow the
 * path down again through findContainer and findItemNode, while findText reads the stored string
 * alone. Character indices run on across the items, so m_items must stay in the order in which the
 * string was joined.
 */
#include "player/display/text/StaticTextSnapshot.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/node/SObject.h"
#include "player/display/text/TextSelection.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/text/StringRep16.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/TagCodes.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>

namespace {

constexpr double kTwipsPerPixel = 20.0;
// The em square run information reports glyph matrices in.
constexpr double kRunInfoEm = 1024.0;
constexpr const char* kNotdefFontName = "Builtin-Notdef";

bool isTimelineContainer(const SObject* node)
{
    return node && (node->kind == SCharacter::kSprite || node->kind == SCharacter::kLoadedMovie ||
                    node->kind == SCharacter::kTimelineRoot);
}

bool isStaticTextNode(const SObject* node)
{
    return node && node->kind == SCharacter::kText && node->character &&
           node->character->m_type == SCharacter::kText;
}

char* copyName(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    auto* out = new char[n + 1];
    std::memcpy(out, text, n + 1);
    return out;
}

// The node's instance name as owned UTF-8 text (null without a name).
char* instanceNameOf(const SObject* node)
{
    const ScriptAtom name = node->name.atom();
    if (!name.isStringType())
        return nullptr;
    char* text = name.toNewCString();
    char* out = copyName(text);
    // toNewCString's buffer goes back to the system allocator here and the caller gets a new[]
    // copy instead, so that freeItems can release each name with delete[].
    Krgc::systemFree(text);
    return out;
}

// Folds one UTF-16 unit at a time by the C locale's rules, so lengths never change and the
// positions findText returns need no mapping back.
char16_t lowerUnit(char16_t c)
{
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

// The name a font reports in run information; false when the font's data
// cannot give its name whole.
bool fontNameOf(const SCharacter* font, std::string* out)
{
    const SCharacter::FontData& f = font->u.font;
    switch (font->m_tagCode) {
    case swftag::kDefineFont: {
        // The FontInfo block: a length byte, then the name.
        if (!f.fontInfo || f.fontInfoLength <= 0)
            return false;
        const int64_t length = f.fontInfo[0];
        if (1 + length > f.fontInfoLength)
            return false;
        out->assign(reinterpret_cast<const char*>(f.fontInfo) + 1, static_cast<size_t>(length));
        return true;
    }
    case swftag::kDefineFont2:
    case swftag::kDefineFont3: {
        // The font record before the offset table: a length byte, the
        // name, the glyph count.
        const auto* data = static_cast<const uint8_t*>(font->m_data);
        if (!data || f.nameToOffsets < 3)
            return false;
        const uint8_t* field = data - f.nameToOffsets;
        const int64_t length = field[0];
        // The name has to leave room for the two bytes of the glyph count: with nameToOffsets at
        // 12, a length byte of 9 fits exactly (1 + 9 + 2) and 10 is refused.
        if (1 + length + 2 > f.nameToOffsets)
            return false;
        out->assign(reinterpret_cast<const char*>(field) + 1, static_cast<size_t>(length));
        return true;
    }
    case swftag::kDefineFont4:
        *out = f.cffName && f.cffName[0] ? f.cffName : kNotdefFontName;
        return true;
    default:
        return false;
    }
}

// Callback for forEachGlyphInRange. The glyph's user pointer has to be the TextRunInfoRequest that
// getTextRunInfo hands over as the last argument, as the cast is unchecked.
bool addRunInfoOfGlyph(StaticTextGlyph& glyph)
{
    return StaticTextSnapshot::addRunInfo(glyph, static_cast<TextRunInfoRequest*>(glyph.user));
}

}  // namespace

StaticTextSnapshot::StaticTextSnapshot(DisplayPlayer* player, SObject* root)
{
    m_levelCount = 0;
    m_charTotal = 0;
    m_itemCount = 0;
    m_items = nullptr;
    m_text = player ? getEmptyStringRep16(player) : nullptr;
    m_root = root;
    m_scriptFlag = false;
}

StaticTextSnapshot::~StaticTextSnapshot()
{
    freeItems();
}

// Resets counts and pointers along with the memory, so a second call finds nothing to free; create
// depends on that when it calls release and then the destructor.
void StaticTextSnapshot::freeItems()
{
    for (int32_t i = 0; i < m_itemCount; ++i)
        delete[] m_items[i].name;
    delete[] m_items;
    m_items = nullptr;
    m_itemCount = 0;
    for (int32_t i = 0; i < m_levelCount; ++i) {
        delete[] m_levels[i].name;
        m_levels[i].name = nullptr;
    }
    m_levelCount = 0;
}

StaticTextSnapshot* StaticTextSnapshot::create(DisplayPlayer* player, SObject* container, bool scriptSnapshot)
{
    if (!player || !container)
        return nullptr;
    // The root of the container's tree is where every query starts.
    SObject* root = container;
    while (root->parent.value())
        root = root->parent;
    auto* snapshot = new (player->gc()) StaticTextSnapshot(player, root);
    snapshot->m_scriptFlag = scriptSnapshot;
    if (!snapshot->build(player, container)) {
        // A build can fail after items and names were allocated, for instance on text longer than
        // INT32_MAX units, so what it gathered is released before the delete.
        snapshot->release(player);
        delete snapshot;
        return nullptr;
    }
    return snapshot;
}

bool StaticTextSnapshot::build(DisplayPlayer* player, SObject* container)
{
    if (!isTimelineContainer(container) || !container->thread.value())
        return false;
    // The path from the container up to (not including) the root.
    int32_t levels = 0;
    // Counted before anything is written, because m_levels holds only kMaxLevels entries; a
    // container that is too deep is refused with the old contents intact. The root is not counted,
    // so a snapshot of the root itself has zero levels.
    for (const SObject* n = container; n->parent.value(); n = n->parent) {
        if (++levels > kMaxLevels)
            return false;
    }
    freeItems();
    // Level 0 is the container and the last level is the root's direct child. For a container
    // inside A inside the root, m_levels[0] describes the container and m_levels[1] describes A.
    const SObject* n = container;
    for (int32_t i = 0; i < levels; ++i, n = n->parent) {
        m_levels[i].depth = n->depth;
        m_levels[i].name = m_scriptFlag ? instanceNameOf(n) : nullptr;
    }
    m_levelCount = levels;

    std::vector<SObject*> texts;
    for (SObject* child = container->firstChild; child; child = child->nextSibling) {
        if (isStaticTextNode(child))
            texts.push_back(child);
    }
    m_charTotal = 0;
    m_text = getEmptyStringRep16(player);
    if (texts.empty())
        return true;

    m_items = new Item[texts.size()];
    m_itemCount = static_cast<int32_t>(texts.size());
    std::u16string all;
    for (size_t i = 0; i < texts.size(); ++i) {
        std::u16string part;
        // A node whose text cannot be read keeps its item with a charCount of 0, so it takes up no
        // indices and the range walks step over it.
        if (!StaticText::extractText(texts[i], 0, INT32_MAX, nullptr, &part, nullptr))
            part.clear();
        all += part;
        Item& item = m_items[i];
        item.charCount = static_cast<int32_t>(part.size());
        item.depth = texts[i]->depth;
        // Child order: the sort below keeps the items as they are placed.
        item.orderKey = static_cast<int32_t>(i);
        item.name = m_scriptFlag ? instanceNameOf(texts[i]) : nullptr;
    }
    // Ascending ordering keys, by exchanges of neighbours (stable).
    for (int32_t pass = 0; pass < m_itemCount; ++pass) {
        for (int32_t i = 0; i + 1 < m_itemCount - pass; ++i) {
            if (m_items[i].orderKey > m_items[i + 1].orderKey)
                std::swap(m_items[i], m_items[i + 1]);
        }
    }
    if (all.size() > static_cast<size_t>(INT32_MAX))
        return false;
    m_charTotal = static_cast<int32_t>(all.size());
    const int version = container->getVersion();
    m_text = StringRep16::createFromUtf16N(player, reinterpret_cast<const uint16_t*>(all.data()),
                                           static_cast<int>(all.size()), version);
    return true;
}

void StaticTextSnapshot::release(DisplayPlayer* player)
{
    // The selections are cleared first because clearSelection needs the path and the items to find
    // the nodes; after freeItems there would be nothing left to follow.
    if (player && !player->quitRequested())
        clearSelection(player);
    freeItems();
    m_charTotal = 0;
    m_text = nullptr;
}

SObject* StaticTextSnapshot::findContainer(DisplayPlayer* player) const
{
    (void)player;
    SObject* node = m_root;
    // The path is kept from the container upwards: follow it downwards.
    for (int32_t level = m_levelCount - 1; node && level >= 0; --level) {
        const Level& l = m_levels[level];
        // A script snapshot names its levels; an unnamed level keeps its
        // depth.
        if (m_scriptFlag && l.name) {
            // Once a name was recorded, only the name counts: a renamed level is not looked up by
            // depth instead.
            node = node->findChildByName(l.name);
            continue;
        }
        SObject* child = node->firstChild;
        while (child && child->depth != l.depth)
            child = child->nextSibling;
        node = child;
    }
    // A missing step makes node null, which ends the loop and gives null. The check also refuses a
    // node that now sits in the old one's place but is no timeline container.
    return isTimelineContainer(node) ? node : nullptr;
}

SObject* StaticTextSnapshot::findItemNode(DisplayPlayer* player, SObject* container, int32_t index) const
{
    (void)player;
    if (!container || index < 0 || index >= m_itemCount)
        return nullptr;
    const Item& item = m_items[index];
    if (m_scriptFlag && item.name) {
        SObject* named = container->findChildByName(item.name);
        // The name may now belong to something that is not text, hence the check of the character
        // type; a missing name is not retried by depth.
        return named && named->character && named->character->m_type == SCharacter::kText ? named : nullptr;
    }
    for (SObject* child = container->firstChild; child; child = child->nextSibling) {
        if (child->depth == item.depth && child->character && child->character->m_type == SCharacter::kText)
            return child;
    }
    return nullptr;
}

// Turns a snapshot range into node-local ranges by subtracting each item's charCount on the way.
// With items of 5 and 4 characters and a range of 3 to 6, the first node gets 3 to 4; first then
// becomes 5, the subtraction leaves 0 to 1, and the second node gets that and ends the walk.
void StaticTextSnapshot::setSelected(DisplayPlayer* player, int64_t from, int64_t to, bool value)
{
    SObject* container = findContainer(player);
    const int64_t total = m_charTotal;
    int64_t first = from;
    // An end before the start is raised to the start, so a range of 4 to 2 covers character 4
    // alone.
    int64_t last = std::max<int64_t>(to, first);
    // A range that does not lie inside the text selects nothing.
    if (!container || first < 0 || last >= total)
        return;
    for (int32_t i = 0; i < m_itemCount; ++i) {
        const int64_t n = m_items[i].charCount;
        if (first < n) {
            // A node that is gone is passed over, but its characters are still subtracted, so
            // later nodes keep their indices.
            if (SObject* node = findItemNode(player, container, i))
                node->setTextRangeSelected(static_cast<uint32_t>(n), first, std::min(last, n - 1), value ? 1 : 0);
            if (last < n)
                return;
            first = n;
        }
        first -= n;
        last -= n;
    }
}

// Walks the range like setSelected and stops at the first node whose isTextRangeSelected is true;
// the nodes after it are not asked.
bool StaticTextSnapshot::getSelected(DisplayPlayer* player, int64_t from, int64_t to)
{
    SObject* container = findContainer(player);
    const int64_t total = m_charTotal;
    int64_t first = from;
    int64_t last = std::max<int64_t>(to, first);
    if (!container || first < 0 || last >= total)
        return false;
    for (int32_t i = 0; i < m_itemCount; ++i) {
        const int64_t n = m_items[i].charCount;
        if (first < n) {
            SObject* node = findItemNode(player, container, i);
            if (node && node->isTextRangeSelected(first, std::min(last, n - 1)))
                return true;
            if (last < n)
                return false;
            first = n;
        }
        first -= n;
        last -= n;
    }
    return false;
}

void StaticTextSnapshot::setSelectColor(DisplayPlayer* player, uint32_t colour)
{
    SObject* container = findContainer(player);
    for (int32_t i = 0; container && i < m_itemCount; ++i) {
        if (SObject* node = findItemNode(player, container, i))
            node->setTextSelectionColor(static_cast<uint32_t>(m_items[i].charCount), colour);
    }
}

void StaticTextSnapshot::clearSelection(DisplayPlayer* player)
{
    SObject* container = findContainer(player);
    for (int32_t i = 0; container && i < m_itemCount; ++i) {
        if (SObject* node = findItemNode(player, container, i))
            node->freeTextSelection();
    }
}

std::u16string StaticTextSnapshot::textUnits()
{
    StringRep16* text = m_text;
    if (!text || text->isEmpty())
        return {};
    const uint16_t* units = text->chars();
    if (!units)
        return {};
    return std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(text->length()));
}

int32_t StaticTextSnapshot::findText(int32_t start, const std::u16string& pattern, bool caseSensitive)
{
    const std::u16string text = textUnits();
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t count = static_cast<int64_t>(pattern.size());
    if (text.empty() || pattern.empty() || start < 0 || start >= length)
        return -1;
    // Only positions where the whole pattern fits inside the text.
    for (int64_t at = start; at + count <= length; ++at) {
        int64_t i = 0;
        for (; i < count; ++i) {
            const char16_t a = text[static_cast<size_t>(at + i)];
            const char16_t b = pattern[static_cast<size_t>(i)];
            if (caseSensitive ? a != b : lowerUnit(a) != lowerUnit(b))
                break;
        }
        if (i == count)
            return static_cast<int32_t>(at);
    }
    return -1;
}

std::vector<SnapshotNode> StaticTextSnapshot::itemNodes(DisplayPlayer* player)
{
    std::vector<SnapshotNode> nodes;
    SObject* container = findContainer(player);
    if (!container)
        return nodes;
    // Missing nodes go in as null with their count, so that the entries still add up to the
    // offsets of the stored text.
    for (int32_t i = 0; i < m_itemCount; ++i)
        nodes.push_back(SnapshotNode{findItemNode(player, container, i), m_items[i].charCount});
    return nodes;
}

std::u16string StaticTextSnapshot::getText(DisplayPlayer* player, int32_t begin, int32_t end,
                                           bool includeLineEndings)
{
    return StaticTextQueries::getText(itemNodes(player), textUnits(), begin, end, includeLineEndings);
}

std::u16string StaticTextSnapshot::getSelectedText(DisplayPlayer* player, bool includeLineEndings)
{
    return StaticTextQueries::getSelectedText(itemNodes(player), textUnits(), includeLineEndings);
}

int32_t StaticTextSnapshot::hitTestTextNearPos(DisplayPlayer* player, double x, double y, double maxDistance)
{
    return StaticTextQueries::hitTestTextNearPos(itemNodes(player), x, y, maxDistance);
}

bool StaticTextSnapshot::getTextRunInfo(DisplayPlayer* player, int32_t begin, int32_t end,
                                        TextRunInfoRequest* request)
{
    request->begin = begin;
    request->end = end;
    request->runs.clear();
    request->failed = false;
    // The request is reset above so that it can be used again. A failure is read from failed,
    // which addRunInfo sets, and not from the walk; runs gathered before the failure stay in the
    // request.
    StaticTextQueries::forEachGlyphInRange(itemNodes(player), begin, end, addRunInfoOfGlyph, request);
    return !request->failed;
}

bool StaticTextSnapshot::addRunInfo(const StaticTextGlyph& glyph, TextRunInfoRequest* request)
{
    if (glyph.indexInNode < request->begin || glyph.indexInNode > request->end)
        return true;
    TextRunInfo info;
    if (glyph.font) {
        if (!fontNameOf(glyph.font, &info.font)) {
            request->failed = true;
            return false;
        }
        info.hasFont = true;
    }
    info.colour = uint32_t{glyph.colour[0]} << 16 | uint32_t{glyph.colour[1]} << 8 | glyph.colour[2];
    info.indexInRun = glyph.indexInRun;
    info.height = glyph.height / kTwipsPerPixel;
    // A height of 0 has no em to report the matrix in: its terms stay 0.
    if (glyph.height != 0) {
        // Rescales from the text height to the em of 1024: at a height of 512 twips the factor is
        // 2, so a matrix a of 1.0 is reported as 2.0.
        const double scale = kRunInfoEm / glyph.height;
        info.matrix[0] = matrixGetA(&glyph.matrix) * scale;
        info.matrix[1] = matrixGetB(&glyph.matrix) * scale;
        info.matrix[2] = matrixGetC(&glyph.matrix) * scale;
        info.matrix[3] = matrixGetD(&glyph.matrix) * scale;
    }
    info.tx = glyph.matrix.tx / kTwipsPerPixel;
    info.ty = glyph.matrix.ty / kTwipsPerPixel;
    info.selected = glyph.selected != 0;
    SRECT box;
    // Each corner is mapped on its own, since under rotation the box no longer lies along the
    // axes. A mapped x of 300 twips is stored as 15.0. Without a box, hasCorners stays false and
    // the corners stay 0.
    if (StaticText::glyphBox(glyph.node, glyph.font, glyph.glyphIndex, &box)) {
        const SPOINT corners[4] = {{box.xmin, box.ymin}, {box.xmax, box.ymin}, {box.xmax, box.ymax},
                                   {box.xmin, box.ymax}};
        for (int i = 0; i < 4; ++i) {
            SPOINT mapped;
            matrixTransformPoint(&glyph.matrix, &corners[i], &mapped);
            info.corners[2 * i] = mapped.x / kTwipsPerPixel;
            info.corners[2 * i + 1] = mapped.y / kTwipsPerPixel;
        }
        info.hasCorners = true;
    }
    request->runs.push_back(std::move(info));
    return true;
}

const char* const kTextRunMatrixNames[4] = {"matrix_a", "matrix_b", "matrix_c", "matrix_d"};

// Patches two characters of the template: position 6 takes the corner, i / 2, and position 7 the
// axis. For i = 5 that gives '2' and 'y', so "corner2y". i has to lie in 0 to 7, and the copy
// includes the terminating zero.
void textRunCornerName(int i, char (&out)[kTextRunCornerNameSize])
{
    static constexpr char kTemplate[kTextRunCornerNameSize] = "corner0x";
    std::copy(kTemplate, kTemplate + kTextRunCornerNameSize, out);
    out[6] = static_cast<char>('0' + i / 2);
    out[7] = i % 2 ? 'y' : 'x';
}
