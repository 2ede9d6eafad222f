// Inline images of a classic text field: the ImageTag records the HTML
// import makes, their place in the text (the lines beside an image get a
// per-line margin so that text flows around it), the position of their
// display nodes in the field, their masks, loading and removal. The display
// list's side (making, naming, moving and removing nodes) goes through
// RichEditPlayerHooks.
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditHtml.h"
#include "text/classic/RichEditPlayerHooks.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kImageAlignRight = 1;
constexpr int kPlacementNone = 0;
constexpr int kPlacementStacked = 1;
constexpr int kPlacementPlaced = 2;
constexpr int kTwipsPerPixel = 20;
// The mask stops this many twips above the field's bottom.
constexpr int kMaskBottomInsetTwips = 60;
// Per-line margins are 16-bit twips.
constexpr int kMaxLineMarginTwips = UINT16_MAX;

// Image sizes and spacings come from the HTML, saturated at the 32-bit
// range on import. An image's extent is kept within this bound, far past any
// field, and the sums of extents and positions saturate, so that no placement
// leaves the 32-bit range.
constexpr int64_t kImageExtentLimitTwips = int64_t{1} << 28;

int32_t saturatedSum(int64_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// An image's extent with its spacing on both sides, in twips.
int32_t imageExtentTwips(int32_t space, int32_t size) {
    const int64_t twips = (int64_t{2} * space + size) * kTwipsPerPixel;
    return static_cast<int32_t>(std::clamp(twips, -kImageExtentLimitTwips, kImageExtentLimitTwips));
}

int32_t scaledImageHeight(RichEdit& field, const ImageTag& image) {
    const int64_t twips = field.scaleByMatrix(imageExtentTwips(image.vspace, image.height), true);
    return static_cast<int32_t>(std::clamp(twips, -kImageExtentLimitTwips, kImageExtentLimitTwips));
}

int32_t scaledImageWidth(RichEdit& field, const ImageTag& image) {
    const int64_t twips = field.scaleByMatrix(imageExtentTwips(image.hspace, image.width), false);
    return static_cast<int32_t>(std::clamp(twips, -kImageExtentLimitTwips, kImageExtentLimitTwips));
}

bool positionable(const ImageTag& image) {
    return image.node && (!image.isFile || image.contentSized || image.width != 0 || image.height != 0);
}

bool sandboxLoadsFilesOnly(RichEdit& field) {
    const int sandbox = field.htmlHooks ? field.htmlHooks->sandboxType(field) : 0;
    return sandbox == kHtmlSandboxRuntime || sandbox == kHtmlSandboxApplication;
}

}  // namespace

void RichEdit::addImage(const HtmlImageRequest& request) {
    ++m_imagesChanged;
    auto* image = new (gc()) ImageTag();
    image->charIndex = request.position;
    image->src = request.source ? request.source : "";
    image->isFile = request.isFile;
    image->width = request.hasWidth ? request.width : 0;
    image->height = request.hasHeight ? request.height : 0;
    image->alt = request.alt ? request.alt : "";
    image->url = request.url ? request.url : "";
    image->target = request.target ? request.target : "";
    image->align = request.hasAlign && request.alignRight ? kImageAlignRight : 0;
    if (request.hasHSpace) {
        image->hspace = request.hspace;
    }
    if (request.hasVSpace) {
        image->vspace = request.vspace;
    }
    image->checkPolicyFile = request.checkPolicyFile;
    image->atStart = request.firstInText;
    if (request.id) {
        image->id = request.id;
        image->hasId = true;
    }
    if (lastImageTag) {
        lastImageTag->next = image;
    } else {
        imageTags = image;
    }
    lastImageTag = image;
}

ImageTag* RichEdit::imageAtPoint(int x, int y) {
    const int scroll = imageTags ? scrollOffsetY() : 0;
    for (ImageTag* image = imageTags; image; image = image->next) {
        const int32_t w = scaledImageWidth(*this, *image);
        const int32_t h = scaledImageHeight(*this, *image);
        const int32_t left = image->align == kImageAlignRight ? layoutBox.xmax - w : layoutBox.xmin;
        const int32_t top = saturatedSum(int64_t{image->top} + layoutBox.ymin, -int64_t{scroll});
        if (x > left && x < saturatedSum(left, w) && y > top && y < saturatedSum(top, h)) {
            return image;
        }
    }
    return nullptr;
}

void RichEdit::computeLinesBefore(int line) {
    line = std::clamp(line, 0, lineCount);
    const bool continues = m_layoutPass != 0 && m_linesBeforePass == m_layoutPass && line >= m_linesBeforeLine;
    if (!continues) {
        m_linesBeforePass = m_layoutPass;
        m_linesBeforeLine = 0;
        linesBeforeChars = 0;
        linesBeforeHeight = 0;
    }
    int64_t height = linesBeforeHeight;
    int64_t chars = linesBeforeChars;
    for (int i = m_linesBeforeLine; i < line; ++i) {
        LineMetrics metrics{};
        lineMetrics(i, &metrics);
        height += metrics.height;
        chars += lines[i]->length;
    }
    linesBeforeHeight = static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
    linesBeforeChars = static_cast<int32_t>(std::min<int64_t>(chars, INT32_MAX));
    m_linesBeforeLine = line;
}

void RichEdit::marginBesideImage(ImageTag* image, int line, int32_t before, int32_t lineBottom,
                                 EParaFormat* format) {
    if (image->height == 0 || !format || lineBottom <= image->top ||
        before >= saturatedSum(image->top, image->boxHeight)) {
        return;
    }
    const bool right = image->align == kImageAlignRight;
    const int offset = right ? image->rightOffset : image->leftOffset;
    const int64_t margin = (int64_t{image->width} + offset + 2 * int64_t{image->hspace}) * kTwipsPerPixel;
    const int value = static_cast<int>(std::clamp<int64_t>(margin, 0, kMaxLineMarginTwips));
    const int previous = right ? format->lineRightMargin(line) : format->lineLeftMargin(line);
    if (value <= previous) {
        return;
    }
    if (right) {
        format->setLineRightMargin(line, value);
    } else {
        format->setLineLeftMargin(line, value);
    }
    // The line's measured runs start from its margin: measured before
    // (the average width of the pass, an earlier layout), they are
    // measured again.
    lines[line]->invalidate();
}

bool RichEdit::advanceImageCursor(int start, int32_t before) {
    ImageCursor& cursor = m_imageCursor;
    if (!imageCursorEnabled || m_layoutPass == 0) {
        return false;
    }
    const bool samePass = cursor.pass == m_layoutPass && cursor.changes == m_imagesChanged;
    if (samePass && cursor.off) {
        return false;
    }
    if (!samePass || start < cursor.start) {
        cursor.pass = m_layoutPass;
        cursor.changes = m_imagesChanged;
        cursor.start = INT32_MIN;
        cursor.lastBefore = INT32_MIN;
        cursor.stacked[0] = cursor.stacked[1] = 0;
        cursor.next = imageTags;
        cursor.active.clear();
        cursor.head = 0;
        cursor.off = false;
    }
    // An image dropped from the active list ended above an earlier line's
    // top: a line higher up could still meet it.
    if (before < cursor.lastBefore) {
        cursor.off = true;
        return false;
    }
    ImageTag* image = cursor.next;
    for (; image && image->charIndex < start; image = image->next) {
        if (image->placement == kPlacementNone) {
            continue;
        }
        const int side = image->align == kImageAlignRight ? 1 : 0;
        cursor.stacked[side] = saturatedSum(cursor.stacked[side], image->boxHeight);
        if (image->height == 0) {
            continue;
        }
        if (cursor.active.size() > cursor.head && cursor.active.back()->top > image->top) {
            cursor.off = true;
            return false;
        }
        cursor.active.push_back(image);
    }
    cursor.next = image;
    cursor.start = start;
    cursor.lastBefore = before;
    return true;
}

void RichEdit::placeImagesOnLine(int start, int length, int line, bool /*imageLine*/) {
    if (!imageTags || line < 0 || line >= lineCount) {
        return;
    }
    const bool stacks = swfVersion() >= 9;
    computeLinesBefore(line);
    const int before = linesBeforeHeight;
    LineMetrics metrics{};
    lineMetrics(line, &metrics);
    const int32_t lineBottom = before + std::max(metrics.height, 1);
    EParaFormat* format = nullptr;
    if (lines[line]->length > 0 && lines[line]->chars[0].paraFormat < paraFormatCount) {
        format = &paraFormats[lines[line]->chars[0].paraFormat];
    }
    // One walk in list order, which is text order (the importer appends,
    // deletions shift the later images alike): it stops at the first image
    // past the line, and the heights of the earlier placed images of each
    // side are summed on the way, so that an image stacks below them.
    // Inside a pass the walk goes on from where the last line left it: the
    // images before are summed already, and only those of the active list
    // that start above the line's bottom can overlap it.
    int32_t stacked[2] = {0, 0};
    ImageTag* from = imageTags;
    if (advanceImageCursor(start, before)) {
        ImageCursor& cursor = m_imageCursor;
        stacked[0] = cursor.stacked[0];
        stacked[1] = cursor.stacked[1];
        from = cursor.next;
        std::vector<ImageTag*>& active = cursor.active;
        size_t end = cursor.head;
        for (; end < active.size() && active[end]->top < lineBottom; ++end) {
            marginBesideImage(active[end], line, before, lineBottom, format);
        }
        // Those that end above this line's top end above every later one:
        // the tops of a pass's lines only grow. The rest keep their order.
        size_t kept = end;
        for (size_t i = end; i > cursor.head; --i) {
            ImageTag* image = active[i - 1];
            if (saturatedSum(image->top, image->boxHeight) > before) {
                active[--kept] = image;
            }
        }
        cursor.head = kept;
        if (cursor.head > active.size() / 2 && cursor.head > 64) {
            active.erase(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(cursor.head));
            cursor.head = 0;
        }
    }
    for (ImageTag* image = from; image; image = image->next) {
        if (image->charIndex >= start + length) {
            break;
        }
        const int side = image->align == kImageAlignRight ? 1 : 0;
        if (image->charIndex >= start) {
            image->placement = kPlacementPlaced;
            image->top = before;
            image->boxHeight = scaledImageHeight(*this, *image);
            if (stacks && stacked[side] != 0) {
                image->top = saturatedSum(image->top, stacked[side]);
                image->placement = kPlacementStacked;
            }
            if (image->height != 0 && format) {
                if (side == 1) {
                    image->rightOffset = format->rightMargin / kTwipsPerPixel;
                } else {
                    image->leftOffset = format->leftMargin / kTwipsPerPixel;
                }
            }
            if (!image->node) {
                // Script the load runs may change the list: the count of
                // changes sends the next line down the whole walk.
                loadImage(image);
            }
        }
        if (image->placement == kPlacementNone) {
            continue;
        }
        stacked[side] = saturatedSum(stacked[side], image->boxHeight);
        // The line's margin beside every placed image it overlaps.
        marginBesideImage(image, line, before, lineBottom, format);
    }
}

void RichEdit::layoutImages() {
    if (!imageTags || lineCount == 0) {
        return;
    }
    RichEditBusyScope busy(*this);
    ++m_imagesChanged;
    const int v = swfVersion();
    const int lastStart = lineStart(lineCount - 1);
    computeLinesBefore(lineCount);
    const int allLines = linesBeforeHeight;
    for (ImageTag* image = imageTags; image; image = image->next) {
        if (image->charIndex < lastStart) {
            continue;
        }
        // An image the fitters placed on the last line keeps its place (the
        // text beside it was fitted to it); one they did not reach goes
        // below all lines.
        if (image->placement != kPlacementNone) {
            positionImageY(image, -1);
            continue;
        }
        image->top = allLines;
        if (v >= 9) {
            for (ImageTag* other = imageTags; other != image; other = other->next) {
                if (other->align == image->align && other->placement == kPlacementPlaced) {
                    image->top = saturatedSum(image->top, other->boxHeight);
                }
            }
        }
        if (!image->node) {
            loadImage(image);
        }
        positionImageY(image, -1);
    }
}

namespace {

// The field's bounds, or the node's transformed character bounds when they
// are empty; twips.
SRECT imageArea(RichEdit& field) {
    const bool empty = field.bounds.xmin == kRectEmptyCoordinate ||
                       (field.bounds.xmin == field.bounds.xmax && field.bounds.ymin == field.bounds.ymax);
    if (empty && field.playerHooks) {
        return field.playerHooks->nodeBounds(field);
    }
    return field.bounds;
}

}  // namespace

void RichEdit::loadImage(ImageTag* image) {
    if (!image || !playerHooks) {
        return;
    }
    SObject* node = nullptr;
    if (playerHooks->scriptImages(*this)) {
        if (sandboxLoadsFilesOnly(*this)) {
            image->isFile = true;
        }
        if (!image->isFile) {
            bool raised = false;
            node = playerHooks->createImageFromClass(*this, *image, &raised);
            if (raised) {
                // Not a display object class: the source is loaded as a URL.
                image->isFile = true;
                node = nullptr;
            }
        }
        if (image->isFile) {
            node = playerHooks->loadImageFromURL(*this, *image);
        }
    } else {
        node = playerHooks->placeClassicImage(*this, *image);
    }
    if (!node) {
        return;
    }
    image->node = node;
    if (image->width != 0 && image->height != 0) {
        playerHooks->setNodeProperty(node, kImagePropertyWidth, image->width);
        playerHooks->setNodeProperty(node, kImagePropertyHeight, image->height);
    } else {
        image->width = static_cast<int32_t>(playerHooks->nodeProperty(node, kImagePropertyWidth));
        image->height = static_cast<int32_t>(playerHooks->nodeProperty(node, kImagePropertyHeight));
    }
    positionImageX(image);
    positionImageY(image, -1);
    if (!image->isFile) {
        image->maskNode = createImageMask(image);
    }
}

void RichEdit::positionImageX(ImageTag* image) {
    if (!image || !playerHooks || !positionable(*image)) {
        return;
    }
    const SRECT area = imageArea(*this);
    const int width = (area.xmax - area.xmin) / kTwipsPerPixel;
    const int left = area.xmin / kTwipsPerPixel;
    const bool v9 = swfVersion() >= 9;
    int x = 0;
    if (image->align == kImageAlignRight) {
        x = v9 ? width + left - image->rightOffset - image->width - image->hspace
               : width - image->hspace - image->width - image->rightOffset - 4;
    } else {
        x = v9 ? left + image->hspace + image->leftOffset + 2 : image->leftOffset + image->hspace;
    }
    playerHooks->setNodeProperty(image->node, kImagePropertyX, x);
}

void RichEdit::positionImageY(ImageTag* image, int scrollOffset) {
    if (!image || !playerHooks || !positionable(*image)) {
        return;
    }
    const int32_t unit = scaleByMatrix(2000, true);
    const double c = unit == 0 ? 1.0 : 100.0 / unit;
    const int s = scrollOffset < 0 ? scrollOffsetY() : scrollOffset;
    double y = image->vspace + image->top * c - static_cast<int>(s * c);
    if (swfVersion() >= 9) {
        y += 2;
        const SRECT area = imageArea(*this);
        if (area.ymin != 0) {
            y += area.ymin / kTwipsPerPixel - 2;
        }
    }
    playerHooks->setNodeProperty(image->node, kImagePropertyY, y);
}

SObject* RichEdit::createImageMask(ImageTag* image) {
    if (!image || !image->node || !playerHooks) {
        return nullptr;
    }
    SRECT box = imageArea(*this);
    box.ymax -= kMaskBottomInsetTwips;
    SObject* mask = playerHooks->scriptImages(*this) ? playerHooks->createImagePlaceholder(*this, box)
                                                     : playerHooks->placeClassicMask(*this, *image, box);
    if (mask) {
        playerHooks->setMask(image->node, mask);
    }
    return mask;
}

void RichEdit::detachImageMask(SObject* mask) {
    if (mask && playerHooks) {
        playerHooks->clearMask(mask);
    }
}

void RichEdit::removeImagesInRange(int start, int end) {
    RichEditBusyScope busy(*this);
    ++m_imagesChanged;
    ImageTag* previous = nullptr;
    ImageTag* image = imageTags;
    while (image) {
        ImageTag* following = image->next;
        if (image->charIndex >= start && image->charIndex < end) {
            if (previous) {
                previous->next = following;
            } else {
                imageTags = following;
            }
            if (playerHooks) {
                if (image->maskNode) {
                    playerHooks->removeImageChild(*this, image->maskNode);
                }
                if (image->node) {
                    playerHooks->removeImageChild(*this, image->node);
                }
            }
            delete image;
        } else {
            if (image->charIndex >= end) {
                image->charIndex -= end - start;
            }
            previous = image;
        }
        image = following;
    }
    lastImageTag = previous;
}

void RichEdit::moveImagesForInsertion(int at, int count, int lengthBefore) {
    if (count <= 0 || at >= lengthBefore) {
        return;  // appended text (the importer's) moves nothing
    }
    ++m_imagesChanged;
    // An image the importer has just added stands at the end of the text,
    // where its own character is about to go: it stays.
    for (ImageTag* image = imageTags; image; image = image->next) {
        if (image->charIndex >= at && image->charIndex < lengthBefore) {
            image->charIndex += count;
        }
    }
}

void RichEdit::imageContentLoaded(SObject* node, int contentWidth, int contentHeight) {
    if (!node || !playerHooks || !imageTags) {
        return;
    }
    ImageTag* image = imageTags;
    while (image && !(image->isFile && playerHooks->nodeNamed(node, image->id))) {
        image = image->next;
    }
    if (!image) {
        return;
    }
    {
        // The change event below may run script: a text it sets waits until
        // the images are placed again.
        RichEditBusyScope busy(*this);
        takeLoadedContent(image, node, contentWidth, contentHeight);
    }
    runDeferredChanges();
}

void RichEdit::takeLoadedContent(ImageTag* image, SObject* node, int contentWidth, int contentHeight) {
    ++m_imagesChanged;
    image->node = node;
    image->contentSized = true;
    const bool sized = image->width != 0 && image->height != 0;
    playerHooks->drawImageOutline(node, sized ? image->width : contentWidth, sized ? image->height : contentHeight);
    const auto replaceMask = [this, image]() {
        if (image->maskNode) {
            detachImageMask(image->maskNode);
            playerHooks->removeImageChild(*this, image->maskNode);
        }
        image->maskNode = createImageMask(image);
    };
    if (sized) {
        replaceMask();
        const int xScale = contentWidth == 0 ? 0 : image->width * 100 / contentWidth;
        const int yScale = contentHeight == 0 ? 0 : image->height * 100 / contentHeight;
        playerHooks->setNodeProperty(node, kImagePropertyXScale, xScale);
        playerHooks->setNodeProperty(node, kImagePropertyYScale, yScale);
        return;
    }
    image->width = contentWidth;
    image->height = contentHeight;
    applyAutoSize();
    replaceMask();
    resetLineMargins();
    for (ImageTag* each = imageTags; each; each = each->next) {
        each->placement = kPlacementNone;
    }
    layoutLines(0, 0);
    lastMaxScrollV = calcMaxScrollV();
    playerHooks->dispatchChange(*this);
    const int scroll = scrollOffsetY();
    for (ImageTag* each = imageTags; each; each = each->next) {
        positionImageX(each);
        positionImageY(each, scroll);
    }
    layoutImages();
    playerHooks->markChanged(*this);
    if (autoSize != 0) {
        needsRelayout = true;
    }
}

// ---- the import hooks' image defaults: the field's own list

void RichEditHtmlHooks::addImage(RichEdit& field, const HtmlImageRequest& request) {
    field.addImage(request);
}

bool RichEditHtmlHooks::hasImages(const RichEdit& field) const {
    return field.hasImages();
}

void RichEditHtmlHooks::layoutImages(RichEdit& field) {
    field.layoutImages();
}
