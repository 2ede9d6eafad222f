// Finds the XMP packet of an ISO base media file: the payload of a top-level
// "uuid" box whose user type is the XMP identifier. The search stops at the
// first box after the movie box that is not a "uuid" box, so it never walks
// through the media data of a file without a packet.
#pragma once

#include "media/streams/files/ISOFile.h"

#include <vector>

class XMPFile final : public ISOFile {
public:
    // Packets of this size or more are not kept.
    static constexpr int64_t kPacketLimit = 67108864;
    static const uint8_t kXmpUserType[16];

    XMPFile();
    ~XMPFile() override;

    void reset();
    bool parse(BaseIO* source, int64_t limit, int64_t end) override;
    // "onXMPData" (the caller frees it with Krgc::systemFree); null without a packet.
    uint8_t* buildXMPData(bool amf3, uint32_t* length);

    bool stopped = false;
    bool found = false;
    // The packet followed by four zero bytes.
    std::vector<uint8_t> packet;
};
