#pragma once

// Tag helpers: scenes and frame labels, shared assets and scripts. Action and
// ABC bytes are taken as given and never interpreted: blocks from AbcBuilder,
// or the generator's .abc or 24-byte .stub files.

#include "tests/support/swf/SwfTagWriter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace swftest {

struct Scene {
    uint32_t frameOffset = 0;
    std::string name;
};

struct FrameLabel {
    uint32_t frame = 0;
    std::string name;
};

SwfTag defineSceneAndFrameLabelData(std::span<const Scene> scenes, std::span<const FrameLabel> labels);

// An id and a name: the entries of ExportAssets, ImportAssets and SymbolClass.
struct AssetEntry {
    uint16_t id = 0;
    std::string name;
};

SwfTag exportAssets(std::span<const AssetEntry> entries);
SwfTag importAssets(std::string_view url, std::span<const AssetEntry> entries);
SwfTag importAssets2(std::string_view url, std::span<const AssetEntry> entries, uint8_t reserved1 = 1,
                     uint8_t reserved2 = 0);
SwfTag symbolClass(std::span<const AssetEntry> entries);

SwfTag doAction(std::span<const uint8_t> actions);
SwfTag doInitAction(uint16_t spriteId, std::span<const uint8_t> actions);

constexpr uint32_t kDoAbcLazyInitialize = 1;
// DoABC (code 72): the block alone.
SwfTag doAbc(std::span<const uint8_t> abc);
// DoABC2 (code 82): flags, a name, then the block.
SwfTag doAbc2(uint32_t flags, std::string_view name, std::span<const uint8_t> abc);

}  // namespace swftest
