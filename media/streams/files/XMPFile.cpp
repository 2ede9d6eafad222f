/*
 * Walks a file from box header to box header, seeking over the payloads, and keeps the bytes of a
 * matching box for buildXMPData to wrap in a named object. Two flags carry the outcome: found
 * means the packet is held, stopped means the search has been given up. A false result with
 * stopped still clear lets a later top-level call start again from offset 0.
 */
#include "media/streams/files/XMPFile.h"

#include "media/streams/files/BaseIO.h"

#include <cstdint>
#include <cstring>

const uint8_t XMPFile::kXmpUserType[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                           0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};

XMPFile::XMPFile()
{
    reset();
}

XMPFile::~XMPFile()
{
    reset();
}

void XMPFile::reset()
{
    packet = {};
    stopped = false;
    found = false;
    freeBuffer();
}

bool XMPFile::parse(BaseIO* source, int64_t limit, int64_t end)
{
    // Tested before the reset below, so a search that was given up stays so until reset() is
    // called from outside.
    if (stopped)
        return false;
    // An end of -1 asks for a search of the whole source; any other end continues from the
    // source's current position and keeps the earlier state.
    const bool topLevel = end == -1;
    if (topLevel) {
        reset();
        if (!source->seekTo(0, BaseIO::kFromStart) || !source->getSize(&end))
            return false;
    }
    auto finish = [&]() { return topLevel ? found : true; };
    bool movieSeen = false;
    for (;;) {
        if (found)
            return true;
        int64_t pos = 0;
        if (!source->tell(&pos) || (limit >= 0 && pos >= limit - 1)) {
            stopped = true;
            return finish();
        }
        if (pos >= end)
            return finish();
        bool error = false;
        uint64_t size = readUInt(source, 4, &error);
        const uint32_t type = uint32_t(readUInt(source, 4, &error));
        if (error)
            return false;
        int64_t header = 8;
        // Size 0 means the box runs to the end, so nothing can follow it.
        if (size == 0) {
            if (!source->seekTo(end, BaseIO::kFromStart))
                return false;
            return finish();
        }
        // Size 1 means the real size follows the type as 64 bits, which makes the header 16 bytes
        // long.
        if (size == 1) {
            size = readUInt(source, 8, &error);
            if (error)
                return false;
            if (int64_t(size) < 0) {
                stopped = true;
                return false;
            }
            header = 16;
        }
        // A box shorter than its header would never move the search on, and
        // one ending beyond 2^63 can never be valid.
        if (int64_t(size) < header || int64_t(size) > INT64_MAX - pos) {
            stopped = true;
            return false;
        }
        const int64_t boxEnd = pos + int64_t(size);
        if (type == fourCC("moov")) {
            movieSeen = true;
        } else if (type == fourCC("uuid")) {
            int64_t available = -1;
            // The whole box must be present before it is read. If it reaches past the limit,
            // waiting for more data cannot help and the search stops for good.
            if (!source->getSize(&available) || available < boxEnd) {
                if (limit >= 0 && limit < boxEnd)
                    stopped = true;
                return false;
            }
            uint8_t userType[16];
            int32_t got = 0;
            if (!source->read(userType, 16, &got) || got != 16)
                return false;
            // A box of 74 bytes with an 8-byte header leaves 50 for the packet, which is then
            // stored in 54 bytes. A negative rest means the box is too short for a user type.
            const int64_t rest = boxEnd - pos - header - 16;
            if (rest >= 0 && rest < kPacketLimit && std::memcmp(userType, kXmpUserType, 16) == 0) {
                packet.assign(size_t(rest) + 4, 0);
                int32_t read = 0;
                if (rest > 0 && (!source->read(packet.data(), int32_t(rest), &read) || read != rest)) {
                    packet = {};
                    return false;
                }
                found = true;
            }
        } else if (movieSeen) {
            stopped = true;
            return false;
        }
        // Seeks by the box's own end, so the position is right however much of the payload was
        // read; a packet just found is reported at the top of the loop.
        if (!source->seekTo(boxEnd, BaseIO::kFromStart))
            return false;
    }
}

uint8_t* XMPFile::buildXMPData(bool amf3, uint32_t* length_)
{
    *length_ = 0;
    if (!found)
        return nullptr;
    beginBuffer();
    if (amf3)
        writeByte(0x00);
    beginNamedObject("onXMPData");
    writeKey("data");
    // No length is passed: the zero bytes after the packet end the string.
    writeString(reinterpret_cast<const char*>(packet.data()), true);
    endObject();
    return takeBuffer(length_);
}
