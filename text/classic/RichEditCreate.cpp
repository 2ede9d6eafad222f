// A classic text field made for a display node or as a measuring field: the
// common start that reads the edit-text record of the node's character, and
// the binding of the field to a classic timeline variable.
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditHtml.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

// Reads the little-endian edit-text record; a read past the end gives 0 and
// marks the reader failed, and the walk goes on.
struct EditTextRecordReader {
    // Borrowed from the caller, so the bytes must outlive the reader; string() copies what it
    // returns.
    const uint8_t* data;
    size_t length;
    size_t at = 0;
    bool failed = false;

    uint8_t u8() {
        if (at >= length) {
            failed = true;
            ++at;
            return 0;
        }
        return data[at++];
    }
    // A value cut in half is not used: with length 5 and the cursor at 4, the result is 0 and the
    // cursor moves to 6.
    uint16_t u16() {
        if (at + 2 > length) {
            failed = true;
            at += 2;
            return 0;
        }
        const auto value = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        return value;
    }
    void skip(size_t count) {
        at += count;
        if (at > length) {
            failed = true;
        }
    }
    // The failed test ends the walk when the data stops before a terminator.
    void skipString() {
        while (u8() != 0 && !failed) {
        }
    }
    // A new copy of the zero-terminated string at the cursor (cut at the
    // end of the data), null when the cursor is past the end.
    char* string() {
        if (at >= length) {
            failed = true;
            ++at;
            return nullptr;
        }
        const size_t start = at;
        while (at < length && data[at]) {
            ++at;
        }
        const size_t count = at - start;
        if (at < length) {
            ++at;
        } else {
            // Text without a terminator is still returned, but the reader counts as failed. An
            // empty string at the cursor gives an allocated "", not null.
            failed = true;
        }
        auto* out = static_cast<char*>(Krgc::systemAlloc(count + 1));
        if (out) {
            std::memcpy(out, data + start, count);
            out[count] = 0;
        }
        return out;
    }
};

// Null text gives an empty string; the result is null only when the allocation fails. The caller
// frees it with Krgc::systemFree.
char* newEditTextCopy(const char* text) {
    const size_t count = text ? std::strlen(text) : 0;
    auto* out = static_cast<char*>(Krgc::systemAlloc(count + 1));
    if (out) {
        if (count) {
            std::memcpy(out, text, count);
        }
        out[count] = 0;
    }
    return out;
}

}  // namespace
// Gives the bytes from recordOffset to the end of the hooks' data, so size 100 and offset 40 leave
// 60. An offset at or past the end fails, which means a success has at least one byte; on failure
// the outputs are not written.
bool RichEdit::editTextRecord(const uint8_t** data, size_t* length) const {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    if (!htmlHooks || !htmlHooks->editTextRecord(*this, &bytes, &size) || !bytes || recordOffset < 0 ||
        static_cast<size_t>(recordOffset) >= size) {
        return false;
    }
    *data = bytes + recordOffset;
    *length = size - static_cast<size_t>(recordOffset);
    return true;
}


// The device must not be null, because initialize writes its owner at once.
RichEdit::RichEdit(SObject* fieldNode, RichEditServices* fieldServices, EDevice* fieldDevice)
    : services(fieldServices), flags(0), device(fieldDevice) {
    initialize(fieldNode, nullptr);
}

RichEdit::RichEdit(RichEditServices* player, EDevice* fieldDevice, const ECharFormat* format)
    : services(player), flags(0), device(fieldDevice) {
    initialize(nullptr, format);
}

// The order matters: the node and htmlHooks are set before the record is read, since
// editTextRecord and bindVariable both depend on them, and the flags must be known before the
// optional parts of the record can be walked. A null fieldNode makes a measuring field.
void RichEdit::initialize(SObject* fieldNode, const ECharFormat* format) {
    // 1. Owner, names and the node.
    device->owner = this;
    Krgc::systemFreeIfSet(variableName);
    variableName = nullptr;
    cachedSwfVersion = 0;
    node = fieldNode;
    htmlHooks = services ? services->htmlHooksFor(*this) : nullptr;
    const int v = swfVersion();
    // 2. A measuring field whose format names a font with outlines draws
    // with embedded fonts.
    if (!node && format && services && services->formatHasOutlineFont(*this, *format)) {
        flags = kEditEmbeddedFonts;
    }
    // 3. Input state.
    imeStart = imeEnd = 0;
    imeUpdating = false;
    selStart = selEnd = 0;
    dragAnchor = dragPoint = 0;
    mouseSelecting = false;
    variableDirty = true;
    // 4. Matrices: a measuring field lays out at 1/20 (twips to pixels).
    if (!node && services && v >= 8 && services->playerIsVersion8OrLater()) {
        matrixSetScaleFloat(0.05f, 0.05f, &matrix);
        matrixSetScaleFloat(20.0f, 20.0f, &inverseMatrix);
    } else if (!node) {
        // 16.16 fixed point: 65536 / 20 is 3276.8, cut to 3276, while 0x140000 is exactly 20. The
        // pair is therefore not an exact inverse, and 2000 twips come out as about 99.98 pixels
        // instead of 100.
        matrixSetScale(3276, 3276, &matrix);
        matrixSetScale(0x140000, 0x140000, &inverseMatrix);
    } else {
        matrixSetScale(0x10000, 0x10000, &matrix);
        matrixSetScale(0x10000, 0x10000, &inverseMatrix);
    }
    // Each branch above set both matrices by hand, so no inversion is needed; draw() shows no
    // device text while this is false.
    inverseValid = true;
    // 5. The edit-text record.
    rectSetEmpty(&layoutBox);
    const uint8_t* data = nullptr;
    size_t length = 0;
    if (node && editTextRecord(&data, &length)) {
        EditTextRecordReader record{data, length};
        flags = record.u16();
        if (flags & kEditBorder) {
            // A border brings the background with it, so draw() fills the box as well.
            flags |= kEditBackground;
        }
        if (flags & kEditAutoSize) {
            autoSize = 1;
        }
        // Unused parts must still be stepped over by their exact size, or all later reads would be
        // shifted. htmlHooks needs no null test here, since editTextRecord succeeds only with
        // hooks.
        if (flags & kEditHasFont) {
            record.skip(4);
        } else if ((flags & kEditHasFontClass) && htmlHooks->isActionScript3(*this)) {
            record.skipString();
            record.skip(2);
        }
        if (flags & kEditHasTextColor) {
            record.skip(4);
        }
        maxChars = (flags & kEditHasMaxChars) ? record.u16() : 0;
        if (flags & kEditHasLayout) {
            // Read even for an HTML field, which ignores it, to keep the cursor in step.
            const uint8_t align = record.u8();
            if (!(flags & kEditHtml)) {
                currentParaFormat.align = align;
            }
            currentParaFormat.leftMargin = record.u16();
            currentParaFormat.rightMargin = record.u16();
            // Indent and leading are signed: the stored 0xFFEC means -20, not 65516.
            currentParaFormat.indent = static_cast<int16_t>(record.u16());
            currentParaFormat.leading = static_cast<int16_t>(record.u16());
        }
        Krgc::systemFreeIfSet(recordVariableName);
        recordVariableName = record.string();
        // Step 1 cleared variableName, so this bind removes nothing and does not call
        // updateFromVariable on a half-built field. The text waits for a later call, with
        // variableDirty already true.
        bindVariable();
        if (flags & kEditHasText) {
            Krgc::systemFreeIfSet(initialText);
            initialText = record.string();
        }
    } else {
        // A measuring field keeps the embedded-fonts flag that step 2 may have set.
        if (node) {
            flags = 0;
        }
        maxChars = 0;
        bindVariable();
    }
    // 6. Pointer and session state.
    pointerState = 0;
    condenseWhite = false;
    alwaysShowSelection = false;
    needsRelayout = false;
    laidOutWordWrap = false;
    // 7. Bounds, scroll, tables, colours.
    SRECT characterBounds{0, 0, 0, 0};
    if (!services || !services->nodeCharacterBounds(*this, &characterBounds)) {
        characterBounds = SRECT{0, 0, 0, 0};
    }
    bounds = characterBounds;
    layoutBox = characterBounds;
    scrollV = 0;
    scrollH = 0;
    charFormatCount = 0;
    paraFormatCount = 0;
    formatTablesChanged();
    borderColor = 0xFF000000u;
    backgroundColor = 0xFFFFFFFFu;
    // 8. The default format.
    if (format) {
        savedFormat = *format;
        currentFormat = *format;
    } else {
        formatFromRecord(&currentFormat, nullptr);
    }
    // 9. One empty line.
    if (lineCount > 0) {
        deleteLines(0, lineCount - 1);
    }
    insertLine(0);
    scrollActionQueued = false;
    autoSized = false;
    textWidthCache = -1;
    maxLineHeightCache = -1;
}

// Null or "" unbinds the field. If a binding was removed, bindVariable also refreshes the text.
void RichEdit::setVariableName(const char* name) {
    Krgc::systemFreeIfSet(recordVariableName);
    recordVariableName = newEditTextCopy(name);
    bindVariable();
}

// Drops the old binding, then resolves recordVariableName, the name as given, into variableName,
// the name registered with the services. An ActionScript 3 field is never bound, and one without
// hooks counts as classic. An unbound field ends with "" rather than null.
void RichEdit::bindVariable() {
    bool removed = false;
    if (variableName) {
        if (variableName[0] && services) {
            // Must come before the free below, as the services are passed this very string.
            services->removeVariableBinding(*this, variableName);
        }
        removed = variableName[0] != 0;
        Krgc::systemFree(variableName);
        variableName = nullptr;
    }
    nextBound = nullptr;
    const bool classic = !htmlHooks || !htmlHooks->isActionScript3(*this);
    if (services && node && recordVariableName && recordVariableName[0] && classic) {
        variableName = services->resolveVariableName(*this, recordVariableName);
    }
    if (variableName && variableName[0]) {
        services->addVariableBinding(*this, variableName);
    } else {
        Krgc::systemFreeIfSet(variableName);
        variableName = newEditTextCopy("");
    }
    if (removed) {
        variableDirty = true;
        updateFromVariable();
    }
}

void RichEdit::updateFromVariable() {
    // Stops recursion if fetching, parsing or storing leads back here.
    if (inVariableUpdate) {
        return;
    }
    inVariableUpdate = true;
    if (services && node && services->nodeHasCharacter(*this)) {
        const bool bound = variableName && variableName[0];
        bool fetchedNothing = false;
        if (bound) {
            char* text = services->fetchBoundVariable(*this, variableName);
            // Tested after the fetch, so a change marked during the fetch is still taken. When it
            // is not set, the fetched text is simply freed.
            if (variableDirty) {
                variableDirty = false;
                if (text) {
                    parseHtml(text, true);
                } else {
                    fetchedNothing = true;
                }
            }
            // Freeing is fine even if the engine is busy, because parseHtml queues its own copy.
            Krgc::systemFreeIfSet(text);
        }
        // The initial text serves an unbound field, or a bound one whose variable gave nothing.
        // Bound, it is also stored in the variable; unbound, it is normally freed after use, so a
        // later call cannot overwrite newer text with it.
        if ((!bound || fetchedNothing) && initialText) {
            parseHtml(initialText, true);
            if (bound) {
                services->storeBoundVariable(*this, variableName, initialText);
            } else if (!services->keepsInitialText(*this)) {
                Krgc::systemFree(initialText);
                initialText = nullptr;
            }
        }
        services->restoreSavedFocus(*this);
    }
    inVariableUpdate = false;
}

// The binding is removed while node is still set. recordVariableName and initialText stay, but
// without a node updateFromVariable changes no text.
void RichEdit::detachNode() {
    if (variableName) {
        if (variableName[0] && services) {
            services->removeVariableBinding(*this, variableName);
        }
        Krgc::systemFree(variableName);
        variableName = nullptr;
    }
    nextBound = nullptr;
    node = nullptr;
}
