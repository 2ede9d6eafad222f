// The player toplevel's text in named character sets, code pages and the
// system code page: the answers behind every data stream's readMultiByte,
// writeMultiByte and readUTFBytes-without-mark.
#include "api/toplevel/CodePageWriter.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/text/CharsetTable.h"
#include "player/foundation/text/CodePageBytes.h"
#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/TextEncoding.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/bytes/DataInput.h"
#include "vm/values/strings/StringUtf16Buffer.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>
#include <memory>

namespace tolvane {

namespace {

template <class T>
using SystemBuffer = Krgc::SystemOwned<T>;

}  // namespace

uint32_t PlayerToplevel::codePageForCharSet(String* charSet)
{
    CorePlayer* player = playerCore()->corePlayer();
    if (!player || !charSet)
        return 0;
    StringUtf8Buffer name(charSet);
    const int codePage = charsetTableLookup(player, name.c_str());
    return codePage > 0 ? static_cast<uint32_t>(codePage) : 0;
}

String* PlayerToplevel::decodeMultiByte(uint32_t codePage, uint32_t count, DataInput* input)
{
    const bool utf16 = isUtf16CodePage(static_cast<int>(codePage));
    const uint32_t bytes = utf16 ? count & ~1u : count;
    const size_t terminator = utf16 ? 2 : 1;
    // Plain memory: the collector's abort ends the process when it cannot be
    // had. A read past the end raises; the buffer goes with the raise.
    SystemBuffer<char> buffer(static_cast<char*>(Krgc::systemAlloc(size_t{bytes} + terminator)));
    input->read(buffer.get(), bytes);
    std::memset(buffer.get() + bytes, 0, terminator);
    SystemBuffer<uint16_t> units(codePageBytesToNewUtf16(buffer.get(), static_cast<int>(codePage)));
    return core()->newStringFromUtf16(units.get(), -1);
}

void PlayerToplevel::encodeMultiByte(uint32_t codePage, String* text, DataOutput* output)
{
    StringUtf16Buffer units(text);
    writeCodePageText(units.units(), units.length(), codePage, output, utf16ToNewCodePageBytes);
}

String* PlayerToplevel::decodeSystemText(const char* text)
{
    CorePlayer* player = playerCore()->corePlayer();
    if (!player || !player->useCodePage())
        return nullptr;
    SystemBuffer<char> utf8(codePageTextToNewUtf8(text, kEncodingSystemCodePage, /*windowsFlag=*/false));
    const size_t length = std::strlen(utf8.get());
    return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(utf8.get()), static_cast<int32_t>(length),
                                     /*strict=*/false);
}

String* PlayerToplevel::decodeSystemCodePage(const char* text, int32_t length)
{
    // The stream hands over its bytes without a terminator.
    CorePlayer* player = playerCore()->corePlayer();
    if (!player || !player->useCodePage())
        return nullptr;
    SystemBuffer<char> copy(static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(length) + 1)));
    if (length > 0)
        std::memcpy(copy.get(), text, static_cast<size_t>(length));
    copy.get()[length] = 0;
    return decodeSystemText(copy.get());
}

}  // namespace tolvane
