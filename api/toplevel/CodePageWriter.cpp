/*
 * Runs the encoder over the text, owns the returned copy while it is written, and measures that
 * copy by code page, because UTF-16 text holds zero bytes inside ordinary characters and strlen
 * would stop at the first one.
 */
#include "api/toplevel/CodePageWriter.h"

#include "player/foundation/text/TextEncoding.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/bytes/DataOutput.h"

#include <cstring>
#include <memory>

namespace tolvane {

namespace {

size_t unitCount(const char* text)
{
    size_t count = 0;
    for (uint16_t unit;; ++count) {
        // Copied rather than dereferenced: a char buffer need not be aligned for uint16_t.
        std::memcpy(&unit, text + count * sizeof unit, sizeof unit);
        if (!unit)
            return count;
    }
}

}  // namespace

void writeCodePageText(const uint16_t* units, int32_t length, uint32_t codePage, DataOutput* output,
                       CodePageEncoder encode)
{
    static const uint16_t kNoUnits[1] = {0};
    // Null units need length 0, since the fallback write reads length units from here.
    const uint16_t* text = units ? units : kNoUnits;
    // The output may raise: the converted copy is freed on the way out.
    Krgc::SystemText converted(encode(text, static_cast<int>(codePage)));
    if (!converted) {
        output->write(text, static_cast<uint32_t>(length) * sizeof(uint16_t));
        return;
    }
    const size_t bytes = isUtf16CodePage(static_cast<int>(codePage)) ? unitCount(converted.get()) * sizeof(uint16_t)
                                                                     : std::strlen(converted.get());
    output->write(converted.get(), static_cast<uint32_t>(bytes));
}

}  // namespace tolvane
