// The classic text fields of the player's display nodes: each node placed
// from an edit-text character gets a RichEdit with a device-font device,
// answered by the player through one RichEditServices object; the
// EditTextTable lines of the classic model and the bound-variable fetch and
// store run here.
#include "player/classic/model/EditTextTable.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/input/CoreFieldInput.h"
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/text/TextSelection.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/ZinthString.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/TagCodes.h"
#include "text/classic/CTEDevice.h"
#include "text/classic/CTETextServices.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditHtml.h"
#include "text/classic/RichEditPlayerHooks.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"

#include <strings.h>

#include <cstring>
#include <unordered_set>

class CorePlayerState::RichEditAnswers final : public CoreFieldEditing, public RichEditHtmlHooks {
public:
    explicit RichEditAnswers(CorePlayer& player) : CoreFieldEditing(player), m_player(player) {}
    ~RichEditAnswers() {
        // Fields still bound outlive the player's answers only in a
        // collector's last sweep: they must not call back.
        for (RichEdit* field : m_bound) {
            field->services = nullptr;
        }
        // The device fonts' context lives on the collector's heap, which
        // may go with the player: the next player makes a new one.
        releaseTextServices();
    }
    RichEditAnswers(const RichEditAnswers&) = delete;
    RichEditAnswers& operator=(const RichEditAnswers&) = delete;

    DeviceFontCache fontCache;

    // ---- RichEditServices
    int contentVersion(const RichEdit& field) const override {
        const SCharacter* character = field.node ? field.node->character : nullptr;
        if (character && character->m_player) {
            return character->m_player->getVersion();
        }
        return field.node ? field.node->getVersion() : m_player.currentVersion();
    }
    bool playerIsVersion8OrLater() const override { return m_player.isVersion8OrLater(); }
    int fontLanguageCode(const RichEdit&) const override { return 1; }
    // Linux keeps text in UTF-8: no double-byte system encoding.
    bool isDoubleByteSystem() const override { return false; }
    bool isDbcsLeadByte(uint8_t) const override { return false; }

    RichEditHtmlHooks* htmlHooksFor(RichEdit&) override { return this; }
    bool nodeHasCharacter(const RichEdit& field) const override { return field.node && field.node->character; }
    bool nodeCharacterBounds(const RichEdit& field, SRECT* out) const override {
        if (!field.node || !field.node->character) {
            return false;
        }
        *out = field.node->character->m_bounds;
        return true;
    }
    char* resolveVariableName(RichEdit& field, const char* name) override {
        ScriptThread* scope = field.node ? field.node->getVariableScope() : nullptr;
        return scope ? m_player.fullVariablePath(scope, name) : nullptr;
    }
    void addVariableBinding(RichEdit& field, const char* name) override {
        EditTextTable& table = m_player.editTextTable();
        table.setCaseSensitive(m_player.rootMovieMatchesNamesExactly());
        table.addBinding(name, &field, nullptr, &setNextBound);
        m_bound.insert(&field);
    }
    void removeVariableBinding(RichEdit& field, const char* name) override {
        EditTextTable& table = m_player.editTextTable();
        table.setCaseSensitive(m_player.rootMovieMatchesNamesExactly());
        table.removeBinding(name, &field, nullptr, &nextBoundOf, &setNextBound);
        m_bound.erase(&field);
    }
    // The variable is read and written by the name the field was given,
    // relative to its scope (the bound name is the table's key).
    static const char* scopedName(const RichEdit& field, const char* name) {
        return field.recordVariableName && field.recordVariableName[0] ? field.recordVariableName : name;
    }
    char* fetchBoundVariable(RichEdit& field, const char* name) override {
        char* text = nullptr;
        inFieldScope(field, [&](ScriptThread* scope) {
            const ScriptAtom value = m_player.getVariableByCString(scope, scopedName(field, name));
            if (!value.isUndefined()) {
                text = m_player.atomToNewCString(value);
            }
        });
        return text;
    }
    bool storeBoundVariable(RichEdit& field, const char* name, const char* text) override {
        bool stored = false;
        inFieldScope(field, [&](ScriptThread* scope) {
            m_player.setBoundVariable(m_player.ensureTimelineScriptObject(scope), scopedName(field, name), text);
            stored = true;
        });
        return stored;
    }
    bool nodeDeviceMatrix(const RichEdit& field, MATRIX* out) const override {
        if (!field.node) {
            return false;
        }
        m_player.fieldDeviceMatrix(field.node, field.usesEmbeddedFonts(), out);
        return true;
    }

    // ---- RichEditHtmlHooks
    bool editTextRecord(const RichEdit& field, const uint8_t** data, size_t* length) const override {
        const SCharacter* character = field.node ? field.node->character : nullptr;
        if (!character || character->m_type != SCharacter::kEditText || !character->m_data ||
            character->m_dataLength <= 0) {
            return false;
        }
        *data = static_cast<const uint8_t*>(character->m_data);
        *length = static_cast<size_t>(character->m_dataLength);
        return true;
    }
    bool isActionScript3(const RichEdit& field) const override {
        return field.node && (field.node->flags & SObject::ScriptVersion3);
    }
    // The face of the record's font in the field's movie: the font id's
    // character in the movie's dictionary, or (an ActionScript 3 movie's
    // record without an id) the font character bound to the font class in
    // the movie's script domain — a class the domain lacks is reported as
    // the movie's script error and gives none. DefineFont2 and 3 name the
    // face and give the style bits in their flags byte; an older font takes
    // both from its font-info block. DefineFont4 fonts and names cut short
    // by the data give none.
    bool resolveRecordFont(const RichEdit& field, int fontId, const char* fontClass, RecordFont* out) const override {
        const SCharacter* own = field.node ? field.node->character : nullptr;
        ScriptPlayer* movie = own ? own->m_player : nullptr;
        if (!movie || fontId < 0 || fontId > 0xFFFF) {
            return false;
        }
        const SCharacter* font = nullptr;
        if (fontId > 0) {
            font = CharacterDictionary::find(movie, static_cast<uint16_t>(fontId));
        } else if (fontClass && *fontClass) {
            font = m_player.findCharacterForClass(movie, fontClass);
        }
        if (!font || font->m_type != SCharacter::kFont) {
            return false;
        }
        const SCharacter::FontData& f = font->u.font;
        switch (font->m_tagCode) {
        case swftag::kDefineFont2:
        case swftag::kDefineFont3: {
            // The name field sits before the glyph count and the data.
            const auto* data = static_cast<const uint8_t*>(font->m_data);
            if (!data || f.nameToOffsets < 3) {
                return false;
            }
            const uint8_t* name = data - f.nameToOffsets;
            if (1 + name[0] + 2 > f.nameToOffsets) {
                return false;
            }
            out->name.assign(reinterpret_cast<const char*>(name) + 1, name[0]);
            out->bold = (f.flags & 0x01) != 0;
            out->italic = (f.flags & 0x02) != 0;
            out->japanese = (f.flags & 0x40) != 0;
            return true;
        }
        case swftag::kDefineFont: {
            // The font-info block: the name, then its flags byte.
            if (!f.fontInfo || f.fontInfoLength <= 0 || 1 + f.fontInfo[0] + 1 > f.fontInfoLength) {
                return false;
            }
            const uint8_t info = f.fontInfo[1 + f.fontInfo[0]];
            out->name.assign(reinterpret_cast<const char*>(f.fontInfo) + 1, f.fontInfo[0]);
            out->bold = (info & 0x02) != 0;
            out->italic = (info & 0x04) != 0;
            out->japanese = (info >> 4) == 0x2;
            return true;
        }
        default:
            return false;
        }
    }

private:
    static RichEdit* nextBoundOf(void*, RichEdit* field) { return field->nextBound; }
    static void setNextBound(void*, RichEdit* field, RichEdit* next) { field->nextBound = next; }

    // Runs body with the field's variable scope, inside the security scope of
    // the scope's movie. No action context is pushed: a fresh one has no
    // scope chain, which would hide the timeline's variables from the path
    // walk; the value is converted by the timeline's movie version.
    template <class Body>
    void inFieldScope(RichEdit& field, Body&& body) {
        ScriptThread* scope = field.node ? field.node->getVariableScope() : nullptr;
        if (!scope) {
            return;
        }
        ScriptObject* object = m_player.ensureTimelineScriptObject(scope);
        m_player.inSecurityContextScope(object ? object->securityContext() : nullptr, [&] { body(scope); });
    }

    CorePlayer& m_player;
    std::unordered_set<RichEdit*> m_bound;
};

void CorePlayerState::RichEditAnswersDelete::operator()(RichEditAnswers* answers) const {
    delete answers;
}

DeviceFontCache& CoreTextPart::deviceFontCache() {
    return richEditAnswers()->fontCache;
}

CorePlayer::RichEditAnswers* CoreTextPart::richEditAnswers() {
    if (!m_richEditAnswers) {
        m_richEditAnswers.reset(new RichEditAnswers(self()));
    }
    return m_richEditAnswers.get();
}

char* CoreTextPart::fullVariablePath(ScriptThread* scope, const char* name) {
    return variablePathOf(scope, name);
}

void CoreTextPart::fieldDeviceMatrix(SObject* node, bool embeddedFonts, MATRIX* out) {
    // The node's matrix, then each ancestor's, then the device part: the
    // display list's own matrix for embedded fonts (layout in twips), its
    // device matrix for device fonts; 1/20 outside every display list.
    MATRIX m = node->matrix;
    for (SObject* n = node->parent; n; n = n->parent) {
        MATRIX next;
        matrixConcat(&m, &n->matrix, &next);
        m = next;
    }
    MATRIX device;
    // A node placed by script has no render record before the next frame:
    // the list whose tree holds it gives the device part all the same.
    DisplayList* list = node->getSurfaceDisplayList();
    if (!list) {
        list = displayListOfNode(node);
    }
    if (list) {
        device = embeddedFonts ? list->stageMatrix : list->getDeviceMatrix();
    } else {
        matrixSetScaleFloat(0.05f, 0.05f, &device);
    }
    if (currentVersion() >= 10 && matrixIsFloat(&m) && matrixIsFloat(&device)) {
        matrixConcatToFloat(&m, &device, out, false);
    } else {
        matrixConcat(&m, &device, out);
    }
}

// ---- The caret report and the inline images of a field's engine

bool CoreFieldHooks::caretReportWanted(const RichEdit& field)
{
    const FieldCaretAnswers* answers = fieldCaretAnswers();
    SObject* node = field.node;
    DisplayList* list = node ? m_player.displayListOfNode(node) : nullptr;
    return answers && list && list->focusNode.value() == node && answers->textInputActive(m_player);
}

SRECT CoreFieldHooks::fieldRectToStage(const RichEdit& field, const SRECT& local)
{
    if (!field.node) {
        return local;
    }
    const MATRIX toStage = m_player.nodeToStageMatrix(field.node, false);
    SRECT out;
    matrixTransformRect(&toStage, &local, &out);
    return out;
}

void CoreFieldHooks::setTextCaretRect(RichEdit&, const SRECT& rect, bool quiet)
{
    if (const FieldCaretAnswers* answers = fieldCaretAnswers()) {
        answers->setTextCaretRect(m_player, rect, quiet);
    }
}

namespace {

// The TextField of a script movie's field and the natives' calls; false
// when either is missing.
bool scriptImageCalls(const RichEdit& field, const FieldScriptCalls** calls, tolvane::ScriptObject** object)
{
    *calls = fieldScriptCalls();
    *object = nodeEventDispatcher(field.node);
    return *calls && *object;
}

const char* imageSource(const ImageTag& image)
{
    return image.src.buffer() ? image.src.buffer() : "";
}

const char* imageId(const ImageTag& image)
{
    return image.hasId ? (image.id.buffer() ? image.id.buffer() : "") : nullptr;
}

}  // namespace

bool CoreFieldHooks::scriptImages(const RichEdit& field)
{
    return field.node && (field.node->flags & SObject::ScriptVersion3) && nodeEventDispatcher(field.node);
}

SObject* CoreFieldHooks::createImageFromClass(RichEdit& field, ImageTag& image, bool* raised)
{
    const FieldScriptCalls* calls = nullptr;
    tolvane::ScriptObject* object = nullptr;
    if (!scriptImageCalls(field, &calls, &object)) {
        *raised = true;
        return nullptr;
    }
    *raised = false;
    return calls->imageFromClass(object, imageSource(image), imageId(image), raised);
}

SObject* CoreFieldHooks::loadImageFromURL(RichEdit& field, ImageTag& image)
{
    const FieldScriptCalls* calls = nullptr;
    tolvane::ScriptObject* object = nullptr;
    if (!scriptImageCalls(field, &calls, &object)) {
        return nullptr;
    }
    return calls->imageFromURL(object, imageSource(image), imageId(image), image.checkPolicyFile);
}

SObject* CoreFieldHooks::createImagePlaceholder(RichEdit& field, const SRECT& box)
{
    const FieldScriptCalls* calls = nullptr;
    tolvane::ScriptObject* object = nullptr;
    if (!scriptImageCalls(field, &calls, &object)) {
        return nullptr;
    }
    return calls->imagePlaceholder(object, static_cast<double>(box.xmax) - box.xmin,
                                   static_cast<double>(box.ymax) - box.ymin);
}

void CoreFieldHooks::setMask(SObject* node, SObject* mask)
{
    if (node) {
        node->setMask(mask);
    }
}

bool CoreFieldHooks::clearMask(SObject* mask)
{
    SObject* masked = mask && (mask->flags & SObject::IsMask) ? mask->ext().maskPartner.value() : nullptr;
    if (!masked) {
        return false;
    }
    masked->setMask(nullptr);
    return true;
}

void CoreFieldHooks::removeImageChild(RichEdit& field, SObject* node)
{
    const FieldScriptCalls* calls = nullptr;
    tolvane::ScriptObject* object = nullptr;
    if (node && scriptImageCalls(field, &calls, &object)) {
        calls->removeImage(object, node);
    }
}

double CoreFieldHooks::nodeProperty(SObject* node, int index)
{
    return node ? m_player.getNodeProperty(node, index) : 0;
}

void CoreFieldHooks::setNodeProperty(SObject* node, int index, double value)
{
    m_player.setNodeProperty(node, index, value);
}

bool CoreFieldHooks::nodeNamed(SObject* node, const ZinthString& id)
{
    const ScriptAtom name = node ? node->name.atom() : ScriptAtom();
    if (!name.isStringType() || !name.stringValue()) {
        return false;
    }
    char* text = name.stringValue()->toNewUtf8();
    const bool same = std::strcmp(text ? text : "", id.buffer() ? id.buffer() : "") == 0;
    Krgc::systemFreeIfSet(text);
    return same;
}

// ---- Text engine lines of the display list

RichEdit* CoreDisplayAnswers::createRichEdit(SObject* node) {
    // Without a node the engine is a field of its own, in the default format
    // (as for measuring): it binds nothing and reads no record.
    if (!node) {
        return newMeasuringRichEdit(nullptr);
    }
    RichEditAnswers* answers = richEditAnswers();
    auto* field = new (m_gc) RichEdit(node, answers, new CTEDevice(&answers->fontCache));
    field->playerHooks = richEditHooks();
    return field;
}

RichEdit* CoreTextPart::newMeasuringRichEdit(const ECharFormat* format) {
    RichEditAnswers* answers = richEditAnswers();
    return new (m_gc) RichEdit(answers, new CTEDevice(&answers->fontCache), format);
}

void CoreDisplayAnswers::updateLayout(RichEdit* engine) {
    if (!engine) {
        return;
    }
    engine->computeStageMatrix();
    engine->updateFromVariable();
    // What script run by that layout (an inline image's class) asked of the
    // field's text waited for the engine: it is made now.
    engine->runDeferredChanges();
}

void CoreDisplayAnswers::unbindRichEdit(RichEdit* engine) {
    if (engine) {
        engine->detachNode();
    }
}

void CoreDisplayAnswers::updateStageMatrix(RichEdit* engine) {
    if (engine) {
        engine->computeStageMatrix();
    }
}

// The field drops whatever drawing a pass left with it.
void CoreDisplayAnswers::invalidateRichEdit(RichEdit* engine) {
    if (engine) {
        engine->releaseDrawingCache();
    }
}

// The inline image of the field shown by the node (or masking it).
void* CoreDisplayAnswers::richEditEmbeddedEntry(RichEdit* engine, SObject* node) {
    if (!engine || !node) {
        return nullptr;
    }
    for (ImageTag* image = engine->imageTags; image; image = image->next) {
        if (image->node == node || image->maskNode == node) {
            return image;
        }
    }
    return nullptr;
}

// A field's images are children of its node: only the engine of the node's
// parent can name it. The entries forget the node, and the field takes its
// stage matrix again.
void CoreDisplayAnswers::clearEmbeddedEntries(SObject* node) {
    RichEdit* engine = node && node->parent.value() ? node->parent.value()->ext().editText.value() : nullptr;
    if (!engine) {
        return;
    }
    bool cleared = false;
    for (ImageTag* image = engine->imageTags; image; image = image->next) {
        if (image->node == node) {
            image->node = nullptr;
            cleared = true;
        }
        if (image->maskNode == node) {
            image->maskNode = nullptr;
            cleared = true;
        }
    }
    if (cleared) {
        engine->computeStageMatrix();
    }
}

void CoreDisplayAnswers::freeTextSelection(void* selection) {
    TextSelection::destroy(static_cast<TextSelection*>(selection));
}

bool CoreDisplayAnswers::richEditAutoSizeBounds(RichEdit* engine, SRECT* out) {
    const SRECT* sized = engine ? engine->applyAutoSize() : nullptr;
    if (!sized) {
        return false;
    }
    *out = *sized;
    return true;
}

// ---- The EditTextTable lines of the classic model

void CoreClassicAnswers::parseEditTextHtml(RichEdit* field, const char* text, int flag) {
    if (field) {
        field->parseHtml(text ? text : "", flag != 0);
    }
}

void CoreClassicAnswers::setEditTextScrollV(RichEdit* field, int32_t line) {
    if (field) {
        field->setScrollV(line);
    }
}

void CoreClassicAnswers::markEditTextDirty(RichEdit* field) {
    if (field && field->node) {
        field->node->setDirty(SObject::Changed, nullptr);
    }
}

RichEdit* CoreClassicAnswers::nextEditTextOfName(RichEdit* field) {
    return field ? field->nextBound : nullptr;
}

bool CoreClassicAnswers::editTextNodeIsLive(RichEdit* field) {
    return field && field->node && field->node->character;
}

void CoreClassicAnswers::setEditTextPendingChange(RichEdit* field, uint8_t value) {
    if (field) {
        field->variableDirty = value != 0;
    }
}

char* CoreClassicAnswers::buildVariablePath(ScriptThread* timeline, ScriptAtom name) {
    if (!timeline) {
        return nullptr;
    }
    char* text = atomToNewCString(name);
    char* path = fullVariablePath(timeline, text);
    Krgc::systemFreeIfSet(text);
    return path;
}

bool CoreTextPart::boundFieldScrollMember(ScriptObject* obj, ScriptAtom name, ScriptAtom* out) {
    if (!obj || !obj->info() || name.kind() != ScriptAtom::kName) {
        return false;
    }
    const ScriptAtom bound = obj->info()->boundName;
    if (bound.kind() != ScriptAtom::kName) {
        return false;
    }
    const bool exact = rootMovieMatchesNamesExactly();
    bool maxScroll = name == constantName(kNameMaxscroll);
    bool scroll = name == constantName(kNameScroll);
    if (!scroll && !maxScroll && !exact) {
        char* text = name.toNewCString();
        scroll = text && strcasecmp(text, "scroll") == 0;
        maxScroll = text && strcasecmp(text, "maxscroll") == 0;
        Krgc::systemFreeIfSet(text);
    }
    if (!scroll && !maxScroll) {
        return false;
    }
    char* fieldName = bound.toNewCString();
    EditTextTable& table = editTextTable();
    table.setCaseSensitive(exact);
    RichEdit* field = fieldName ? table.firstRecord(fieldName) : nullptr;
    Krgc::systemFreeIfSet(fieldName);
    if (!field) {
        return false;
    }
    field->updateFromVariable();
    const int32_t line = scroll ? field->scrollV : field->calcMaxScrollV();
    storeNumberAtom(out, static_cast<double>(line) + 1);
    return true;
}
