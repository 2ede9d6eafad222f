// SCharacter: one character of a movie (a shape, bitmap, button, font, text,
// sound, sprite, morph shape, edit text, video, binary data, text line, or a
// record made at run time), kept in the defining movie's dictionary under
// its 16-bit id. The record lives in plain memory and is freed explicitly.
//
// The part that depends on the type is a union of one struct per type; what
// a struct owns is released by freeData.
#pragma once

#include "player/foundation/geometry/SRECT.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "player/swf/EmbeddedFontServices.h"

#include <cstdint>

class EmbeddedFontServices;
class HashTable;
class IGPURenderInterface;
class RColor;
class RasterPlayerServices;
class SBitmapCore;
struct EmbeddedFontObject;
struct EmbeddedFontStream;
struct EmbeddedGlyphMetrics;
struct EmbeddedGlyphScaler;
struct FillEdgeTarget;
struct MATRIX;
struct QuadCurve;
struct REdge;
class IGPUShape;
class GPUCacheItem;
class ScriptPlayer;
class VarHashTable;

struct SCharacter {
    // Type codes.
    enum Type : uint32_t {
        kShape = 0,
        kBitmap = 1,
        kButton = 2,
        kFont = 3,
        kText = 4,
        kSound = 5,
        kSprite = 6,
        kMorphShape = 7,
        kEditText = 9,
        kVideo = 10,
        kBitmapObject = 12,
        kBinaryData = 13,
        kTextLine = 14,
        kImportPlaceholder = 96,
        kLoadedMovie = 97,
        kTimelineRoot = 98,
    };
    // Ids of records made at run time.
    static constexpr uint16_t kIdScriptBitmap = 0xFFFF;
    static constexpr uint16_t kIdPlacedBitmap = 0xFFF4;
    static constexpr uint16_t kIdLoaderContent = 0xFFFD;
    static constexpr uint16_t kIdWindowRoot = 0xFFF5;
    static constexpr uint16_t kIdMovieInClip = 0xFFFC;
    static constexpr uint16_t kIdTimelineRoot = 0xFFFE;
    static constexpr uint16_t kIdScriptShape = 0xFFF8;
    static constexpr uint16_t kIdTextLine = 0xFFF1;
    // The id of a record freed while still shown.
    static constexpr uint16_t kIdRetired = 0xFFF3;
    // m_flags bits.
    static constexpr uint8_t kFlagOwnedByNode = 0x01;
    static constexpr uint8_t kFlagClassBound = 0x02;
    // The tag code of records made by script for display objects.
    static constexpr uint16_t kTagCodeScript = 0xFF;
    // Font flags the records' readers test.
    static constexpr uint8_t kFontBoldFlag = 0x01;
    static constexpr uint8_t kFontItalicFlag = 0x02;
    static constexpr uint8_t kFontWideCodesFlag = 0x04;
    static constexpr uint8_t kFontCffHasDataFlag = 0x04;
    static constexpr uint8_t kFontWideOffsetsFlag = 0x08;
    static constexpr uint8_t kFontShiftJisFlag = 0x40;
    static constexpr uint8_t kFontHasLayoutFlag = 0x80;
    // m_dataLength until a handler sets it.
    static constexpr int32_t kUnknownLength = 0x7FFFFFFF;

    // ---- The type-specific data
    struct ShapeData {
        // DefineShape4's flags byte, else 0.
        uint8_t flags;
        // Two cached drawing objects (owned).
        void* cache[2];
    };
    struct BitmapData {
        SBitmapCore* bitmap;
    };
    struct ButtonData {
        // The first DefineButtonSound and DefineButtonCxform bodies after
        // the button id, and their bytes to the tag end (null: none yet).
        const uint8_t* soundData;
        int32_t soundLength;
        const uint8_t* cxformData;
        int32_t cxformLength;
        // DefineButton2's track-as-menu flags byte, 0 for DefineButton.
        uint8_t flags;
    };
    struct FontData {
        // DefineFont2/3 flags (layout 0x80, Shift-JIS 0x40, small 0x20, ANSI
        // 0x10, wide offsets 0x08, wide codes 0x04, italic 0x02, bold 0x01).
        uint8_t flags;
        uint8_t language;
        uint16_t glyphCount;
        // The data after the id, and its length.
        const uint8_t* data;
        int32_t dataLength;
        // Bytes from the name field to the glyph offset table.
        int32_t nameToOffsets;
        // One SRECT per glyph from the layout block (owned, plain memory).
        SRECT* glyphBounds;
        // Kerning: (first << 16 | second) to a signed 16-bit adjustment.
        HashTable* kerning;
        // The text services' and renderers' data: the font object, the
        // glyph scaler, the glyph-to-code table (glyph-count entries, from
        // the text-services allocator), the platform handle (released
        // through the player) and the GPU glyph-shape cache (127 buckets,
        // keyed by the drawing code's 32-bit key).
        EmbeddedFontObject* fontData;
        EmbeddedGlyphScaler* textFont;
        uint16_t* glyphTables;
        void* platformHandle;
        HashTable* gpuGlyphCache;
        // What the font tags add: the first FontInfo body (after the font
        // id) and its length, and the FontInfo tag's code (13 or 62); the
        // alignment zones by character code (FontAlignZone records, owned);
        // the CSM table hint (0 thin, 1 medium, 2 thick); a DefineFont4's
        // name (inside the data) and its text-services context, with the
        // mark of a record holding CFF data.
        const uint8_t* fontInfo;
        int32_t fontInfoLength;
        uint16_t fontInfoTagCode;
        uint8_t csmTableHint;
        uint8_t isCff;
        HashTable* alignZones;
        const char* cffName;
        void* textServices;
        // The embedded font's text-services objects besides the font: the
        // stream over the font bytes, the font a record made around an
        // existing text-services font keeps a second time (not closed by
        // the record), the scaler's glyph count, and the outline walk: the
        // scaler's command and coordinate cursors with their ends, and the
        // pen position in twips.
        EmbeddedFontStream* fontStream;
        EmbeddedFontObject* borrowedFont;
        uint16_t scalerGlyphCount;
        // Device-font static text: the font's state (0 unknown, 1 usable
        // device font, 2 unusable).
        uint8_t deviceFontState;
        const int32_t* outlineCursor;
        const int32_t* outlineEnd;
        const int32_t* outlineCoordinates;
        const int32_t* outlineCoordinatesEnd;
        int32_t outlineX;
        int32_t outlineY;
        // The glyph bitmap rasterizeGlyph made last (its rows are the
        // scaler's, valid until the next one).
        EmbeddedGlyphBitmap glyphBitmap;
    };
    // One glyph's alignment zones: the first two ZONEDATA entries (zeros
    // when fewer were given) and the ZoneMask byte.
    struct FontAlignZone {
        uint32_t zones[2];
        uint8_t mask;
    };
    struct TextData {
        uint32_t words[2];
        // A static text's or edit text's CSMTextSettings (renderer and grid
        // fitting byte, thickness, sharpness) and the bytes to its tag end,
        // and how often a CSMTextSettings tag set them (a node's settings
        // made before the last one are made again).
        const uint8_t* csmSettings;
        int32_t csmSettingsLength;
        int32_t csmSettingsVersion;
        // Device-font static text: the text's state (0 fonts not checked,
        // 1 checked, 2 unusable, never tried again).
        uint8_t deviceTextState;
    };
    struct SpriteData {
        uint16_t frameCount;
        int32_t tagLength;
        uint32_t cleared;
        // Frame labels, null until filled (owned).
        VarHashTable* frameLabels;
    };
    struct MorphShapeData {
        SRECT endBounds;
        SRECT endEdgeBounds;
        uint8_t flags;
        void* cache[2];
    };
    struct VideoData {
        // Two per-frame tables of frameCount entries (owned, plain memory,
        // null until a frame is read): each frame's encoded data and its
        // bytes to the tag end.
        const uint8_t** frameData;
        int32_t* frameLengths;
        uint16_t frameCount;
        // The last decoded frame, kNoFrame before the first.
        static constexpr uint16_t kNoFrame = 0xFFFF;
        uint16_t lastFrame;
        uint8_t codec;
        uint8_t videoFlags;
    };
    struct BitmapObjectData {
        // The BitmapUserLink joining the bitmap to its node (owned).
        void* userLink;
    };
    union TypeData {
        ShapeData shape;
        BitmapData bitmap;
        ButtonData button;
        FontData font;
        TextData text;
        // A sound's record (complete set by DefineSound).
        SoundDataRecord sound;
        SpriteData sprite;
        MorphShapeData morph;
        VideoData video;
        BitmapObjectData bitmapObject;
    };

    SCharacter(ScriptPlayer* owner, uint16_t id, uint32_t type, uint8_t tagCode);
    // Placeholders that stand for this record lose it (find gives null for
    // them); a placeholder leaves its record's list of stand-ins.
    ~SCharacter();
    SCharacter(const SCharacter&) = delete;
    SCharacter& operator=(const SCharacter&) = delete;

    // Makes this record (an import placeholder of another movie) stand for
    // the record: m_data points at it, and the record knows its stand-in,
    // so that freeing the record drops the link instead of leaving it
    // dangling.
    void standFor(SCharacter* record);
    // The first placeholder standing for this record, and the next one
    // standing for the same record.
    SCharacter* firstStandIn() const { return m_standIns; }
    SCharacter* nextStandIn() const { return m_nextStandIn; }

    // Releases what the record owns for its type (after unbinding it from
    // its movie's class table when bit 1 is set).
    void freeData();
    // Deletes an alignment-zone table with its records.
    static void freeAlignZones(HashTable* zones);
    // A DefineFont2/3 font's code table offset: the offset table's entry
    // after its glyphs (32-bit with wide offsets); -1 when the data is too
    // short to hold it.
    int32_t getCodeTableOffset() const;
    // The 9-slice grid the character carries (DefineScalingGrid's RECT, read
    // inside its bytes), or the empty rectangle without one.
    void readScalingGrid(SRECT* out) const;

    // ---- Embedded fonts (DefineFont4, or a font of the text services)
    // The glyph index 0xFFFF stands for "none" in both directions.
    static constexpr uint16_t kNoGlyph = 0xFFFF;
    static constexpr uint16_t kNoCode = 0xFFFF;
    // nextOutlineStep's answers: a segment, a move, the end.
    static constexpr int32_t kOutlineSegment = 0;
    static constexpr int32_t kOutlineMove = 1;
    static constexpr int32_t kOutlineEnd = 0x80;
    // Makes a zeroed record a font character around an existing
    // text-services font (tag code 91, wide codes).
    static void initTextServicesFont(SCharacter* character, EmbeddedFontServices* allocator,
                                     EmbeddedFontObject* font);
    // The text services a font character reaches (null for none).
    EmbeddedFontServices* fontServices() const;
    // The font object, opened from the font bytes on first use (tag 91 only).
    EmbeddedFontObject* getFontData();
    // The glyph scaler, made on first use; null when it cannot be had.
    EmbeddedGlyphScaler* getTextServicesFont();
    bool getGlyphMetrics(uint16_t glyph, bool hinting, bool pixelSize, EmbeddedGlyphMetrics* out);
    // Rasterises a glyph at the matrix into glyphBitmap: grey coverage, or
    // sub-pixel (three bytes a pixel) with subPixel; snapRows hints the
    // glyph to the pixel grid. False (and an empty bitmap) when the text
    // services cannot.
    bool rasterizeGlyph(uint16_t glyph, const EmbeddedGlyphMatrix& matrix, bool snapRows, bool subPixel);
    // Loads a glyph's outline under the matrix for nextOutlineStep.
    void loadGlyphOutline(uint16_t glyph, const MATRIX* matrix);
    // The next step of the loaded outline in twips, mapped by the matrix
    // when one is given: kOutlineSegment (segment filled), kOutlineMove
    // (segment's anchor2 is the new point) or kOutlineEnd.
    int32_t nextOutlineStep(const MATRIX* matrix, QuadCurve* segment);
    uint16_t glyphIndexForCode(uint16_t code);
    uint16_t codeForGlyphIndex(uint16_t glyph);
    // Where drawEmbeddedGlyph's edges or GPU glyph records go: the edge
    // list with its allocator owner and render state (software), or the
    // display list's render interface (GPU) with the raster its glyph
    // colour is bound to.
    struct GlyphDrawTarget {
        REdge** edges = nullptr;
        RasterPlayerServices* owner = nullptr;
        const FillEdgeTarget* renderState = nullptr;
        IGPURenderInterface* gpu = nullptr;
    };
    // Draws one glyph in the colour: edges at the 1024 outline scale under
    // the matrix, or a glyph record queued on the chain's glyph colour.
    void drawEmbeddedGlyph(const GlyphDrawTarget& target, uint8_t rule, RColor* colour, uint16_t glyph,
                           const MATRIX* matrix);
    // Closes the scaler, the font (unless borrowed) and the stream, and
    // frees the glyph-to-code table.
    void closeEmbeddedFont();

    // ---- GPU shapes cached per character under the drawing code's key
    // The cached shape (made most recent in its GPU cache), or null.
    IGPUShape* findCachedGPUShape(uint32_t key);
    // Caches the shape (owned from here on, destroyed when refused) in the
    // table and in the render interface's GPU cache.
    bool addCachedGPUShape(uint32_t key, IGPUShape* shape, IGPURenderInterface* renderInterface);
    // The eviction callback: the item leaves the character's table.
    void removeCachedGPUShape(GPUCacheItem* item);
    // Destroys every cached shape without calling eviction callbacks.
    void freeGPUShapeCache();

    TypeData u;
    SRECT m_edgeBounds;
    SRECT m_bounds;
    const uint8_t* m_scale9Grid;
    int32_t m_scale9GridLength;
    SCharacter* m_next;
    // The owning movie; null for private copies.
    ScriptPlayer* m_player;
    const char* m_exportName;
    // The definition data in the movie's block; for a placeholder, the
    // record it stands for.
    const void* m_data;
    int32_t m_dataLength;
    uint32_t m_type;
    uint16_t m_id;
    uint16_t m_tagCode;
    uint8_t m_flags;
    int32_t m_streamOffset;

private:
    void leaveStandInList();

    // Placeholders of importing movies that stand for this record, linked
    // through their m_nextStandIn; m_standsFor is the record whose list
    // holds this placeholder (null when none).
    SCharacter* m_standIns = nullptr;
    SCharacter* m_nextStandIn = nullptr;
    SCharacter* m_standsFor = nullptr;
};

// Each type's struct fits the union, pointers pointer-sized.
static_assert(sizeof(SCharacter::ShapeData) <= sizeof(SCharacter::TypeData));
static_assert(sizeof(SCharacter::FontData) == sizeof(SCharacter::TypeData), "the font is the largest type");
static_assert(sizeof(SCharacter::MorphShapeData) <= sizeof(SCharacter::TypeData));
static_assert(sizeof(SCharacter::VideoData) <= sizeof(SCharacter::TypeData));
static_assert(sizeof(SCharacter::BitmapData) == sizeof(void*));
static_assert(sizeof(SCharacter::BitmapObjectData) == sizeof(void*));
static_assert(sizeof(SoundDataRecord) <= sizeof(SCharacter::TypeData));
static_assert(sizeof(SCharacter::SpriteData) <= sizeof(SCharacter::TypeData));
static_assert(sizeof(SCharacter::ButtonData) <= sizeof(SCharacter::TypeData));
static_assert(sizeof(SCharacter::TextData) <= sizeof(SCharacter::TypeData));
