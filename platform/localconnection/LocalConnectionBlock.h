// The shared block local connections meet in: its layout, the names of its
// two kinds (global and per user) and the limits every reader of it keeps.
//
// The block is another player's bytes: every field is read as it may have
// been left by a writer that crashed or wrote another layout, so lengths
// are checked against these limits before anything is read behind them.
//
// | offset | size   | field                                          |
// |--------|--------|------------------------------------------------|
// | 0      | 4      | set-up marker (1 once set up)                   |
// | 4      | 4      | second marker (1, never read)                   |
// | 8      | 4      | message time stamp (writer's lock time, 0 empty)|
// | 12     | 4      | message length (0 empty)                        |
// | 16     | 40,960 | message bytes                                   |
// | 40,976 | 23,552 | name registry, to the end of the block          |
#pragma once

#include <cstddef>
#include <cstdint>

namespace lcd {

inline constexpr uint32_t kBlockSize = 0xFC10;
inline constexpr uint32_t kMarkerOffset = 0;
inline constexpr uint32_t kSecondMarkerOffset = 4;
inline constexpr uint32_t kTimeStampOffset = 8;
inline constexpr uint32_t kLengthOffset = 12;
inline constexpr uint32_t kMessageOffset = 16;
inline constexpr uint32_t kMaxMessageLength = 40960;
inline constexpr uint32_t kRegistryOffset = kMessageOffset + kMaxMessageLength;
inline constexpr uint32_t kRegistrySize = kBlockSize - kRegistryOffset;
static_assert(kBlockSize == 64528);
static_assert(kRegistryOffset == 0xA010);
static_assert(kRegistrySize == 0x5C00);

// A message older than this (the reader's lock time minus the stamp) is
// taken to have lost its receiver.
inline constexpr int32_t kStaleMilliseconds = 300;
// The buffer the target name of a message is read into.
inline constexpr size_t kTargetNameBufferSize = 1024;
// The version character of classic registrations.
inline constexpr char kClassicVersionChar = '3';

// The segment key and the semaphore of the global block.
inline constexpr int32_t kGlobalSegmentKey = 0x53414E44;
inline constexpr const char* kGlobalSemaphoreName = "QuillanovaSemaphoreDig";
// Permission bits of the two kinds' semaphores and segments, and the
// segment call's create bit (octal 01000).
inline constexpr int kPerUserPermissions = 0600;
inline constexpr int kGlobalPermissions = 0666;
inline constexpr int kSegmentCreate = 01000;

// The per-user block's name: a hash of the user id, never 0.
uint32_t perUserHash(uint32_t uid);
// The semaphore name of a kind ("%u" of the hash per user) into a buffer of
// at least kSemaphoreNameSize bytes; the segment key of a kind.
inline constexpr size_t kSemaphoreNameSize = 24;
void semaphoreName(bool perUser, uint32_t uid, char* out);
int32_t segmentKey(bool perUser, uint32_t uid);

// Little-endian words of the block (the host's order), read and written
// through memcpy: the block is a byte array.
uint32_t readWord(const uint8_t* block, uint32_t offset);
void writeWord(uint8_t* block, uint32_t offset, uint32_t value);

}  // namespace lcd
