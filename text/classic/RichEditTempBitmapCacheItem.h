// The bitmap-cache item of a classic text field's temporary canvas (the
// canvas its device text is drawn into before it is composited): the
// player's bitmap cache counts the canvas's bytes and may purge it, which
// makes the field release the canvas; the next draw makes a new one.
#pragma once

#include "render/software/BitmapCacheItem.h"

class Canvas;
class RichEdit;

class RichEditTempBitmapCacheItem final : public BitmapCacheItem {
public:
    static constexpr int32_t kKind = 13;

    RichEditTempBitmapCacheItem(BitmapCache* cache, Canvas* canvas, RichEdit* field);
    ~RichEditTempBitmapCacheItem() override;

    // The canvas's bytes, 0 without one.
    uint64_t byteSize() override;
    // Not while the field draws into the canvas.
    bool canPurge() override;
    // The field releases its canvas (which deletes this item).
    void purge() override;
    void restore() override {}

    Canvas* canvas;
    RichEdit* field;
};
