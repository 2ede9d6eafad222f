#include "player/classic/model/ScriptAtom.h"
#include "player/classic/natives/ClassicHelpers.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/classic/xml/XMLNode.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicCoreNatives.h"
#include "player/foundation/numeric/ClassicNumberParsing.h"
#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/UrlText.h"
#include "vm/gc/SystemAlloc.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <strings.h>
#include <limits>
#include <string>

namespace {

enum GlobalIndex : uintptr_t {
    kEscape = 0,
    kUnescape = 1,
    kParseInt = 2,
    kParseFloat = 3,
    kOutput = 4,
    kEscapeXml = 5,
};

constexpr int kFirstUnicodeVersion = 6;
constexpr int kDebuggerOutputKind = 1;

// A text from Krgc::systemAlloc, freed with its holder.
struct OwnedText {
    explicit OwnedText(char* text) : text(text) {}
    ~OwnedText() { Krgc::systemFree(text); }
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    char* text;
};

// Whether the system's text encoding is one of the multibyte code pages
// (Japanese, traditional or simplified Chinese, Korean), asked once.
bool systemEncodingIsMultibyte()
{
    static const bool multibyte = [] {
        const char* codeset = nl_langinfo(CODESET);
        if (!codeset)
            return false;
        for (const char* name : {"SHIFT_JIS", "SJIS", "EUC-JP", "BIG5", "BIG5-HKSCS", "EUC-TW", "EUC-KR", "CP949",
                                 "GB2312", "GBK", "GB18030", "EUC-CN"}) {
            if (strcasecmp(codeset, name) == 0)
                return true;
        }
        return false;
    }();
    return multibyte;
}

void escapeText(CorePlayer* player, const char* text, int version, ScriptAtom* result)
{
    OwnedText converted(nullptr);
    if (version >= kFirstUnicodeVersion && player->useCodePage()) {
        converted.text = newUtf8FromNativeText(text, kEncodingSystemCodePage, false);
        if (converted.text)
            text = converted.text;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto kept = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    // The exact size first (three bytes for each escaped one), then one
    // pass that writes into it.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t size = 0;
    for (const unsigned char* p = bytes; *p; ++p)
        size += kept(*p) ? 1 : 3;
    std::string out(size, '\0');
    char* cursor = out.data();
    for (const unsigned char* p = bytes; *p; ++p) {
        const unsigned char c = *p;
        if (kept(c)) {
            *cursor++ = static_cast<char>(c);
        } else {
            cursor[0] = '%';
            cursor[1] = kHex[c >> 4];
            cursor[2] = kHex[c & 0xF];
            cursor += 3;
        }
    }
    result->setCString(player, out.c_str(), version);
}

void unescapeText(CorePlayer* player, const char* text, int version, ScriptAtom* result)
{
    const bool codePage = player->useCodePage();
    ZinthString decoded;
    for (const char* cursor = text; *cursor;) {
        const char* next = urlDecodeComponent(cursor, decoded, version, codePage, false, false,
                                              codePage && version >= kFirstUnicodeVersion);
        if (!next || next == cursor)
            break;
        cursor = next;
    }
    const char* bytes = decoded.buffer() ? decoded.buffer() : "";
    if (version < kFirstUnicodeVersion || !codePage) {
        result->setCString(player, bytes, version);
        return;
    }
    const int encoding = systemEncodingIsMultibyte() ? kEncodingSystemCodePage : kEncodingWindowsLatin1Table;
    OwnedText utf8(textToNewUtf8(bytes, encoding));
    if (utf8.text)
        result->setCString(player, utf8.text, version);
}

double parseIntText(CorePlayer* player, const NativeCallInfo* call, const char* text)
{
    int radix = 10;
    int skip = 0;
    if (call->argc >= 2) {
        radix = classicnatives::integerOf(player, call->argv[1]);
        skip = hasHexPrefix(text) ? 2 : 0;
    } else if (hasHexPrefix(text)) {
        radix = 16;
        skip = 2;
    } else if (isOctalText(text)) {
        radix = 8;
    }
    return parseIntegerInRadix(text + skip, radix);
}

}  // namespace

void globalFunctionsNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (call->argc < 1 || call->methodIndex > kEscapeXml)
        return;
    const OwnedText text(player->atomToNewCString(call->argv[0]));
    if (!text.text)
        return;
    const int version = player->currentVersion();
    switch (call->methodIndex) {
    case kEscape:
        escapeText(player, text.text, version, &call->result);
        return;
    case kUnescape:
        unescapeText(player, text.text, version, &call->result);
        return;
    case kParseInt:
        call->result.setDouble(parseIntText(player, call, text.text), player);
        return;
    case kParseFloat: {
        double value = 0;
        call->result.setDouble(parseDouble(text.text, &value, false) ? value : std::numeric_limits<double>::quiet_NaN(),
                               player);
        return;
    }
    case kOutput:
        player->playerDebugger().output(text.text, kDebuggerOutputKind);
        return;
    default:
        call->result.setString(XMLNode::escapeXML(player, player->atomToStringRep16(call->argv[0])));
        return;
    }
}
