// Formats values as 8-bit text onto any OutputStream: NUL-terminated text,
// characters, hexadecimal bytes, integers, strings (UTF-8 for 16-bit strings,
// the raw bytes for 8-bit ones), multinames, the diagnostic form of Atoms and
// message templates with up to three arguments. Every writer answers the
// writer, so that calls chain:
//
//     out.writeCString("expected ").writeInt(n).writeCString(", got ").writeAtom(value);
//
// The core's console is a PrintWriter whose stream the embedder attaches;
// until then its output is dropped.
#pragma once

#include "vm/core/Atom.h"
#include "vm/values/strings/OutputStream.h"

#include <concepts>
#include <cstdint>

namespace tolvane {

class PrintWriter;
class String;
class StringCoreBase;

// A name that prints itself onto a writer in a form chosen by flags (the
// object model's Multiname; form 0 is the full form).
template <class Name>
concept PrintableMultiname = requires(const Name& name, PrintWriter& out) {
    { name.print(out, uint32_t{0}) } -> std::same_as<PrintWriter&>;
};

class PrintWriter : public OutputStream {
public:
    PrintWriter(OutputStream* stream, StringCoreBase* core)
        : m_stream(stream)
        , m_core(core)
    {
    }
    ~PrintWriter() override = default;

    // Forward to the stream; without one nothing is written and 0 answered.
    int32_t writeText(const char* text) override;
    int32_t write(const void* bytes, int32_t count) override;

    OutputStream* stream() const { return m_stream; }
    // Attaches the stream that later output goes to.
    void setStream(OutputStream* stream);
    StringCoreBase* core() const { return m_core; }

    PrintWriter& writeCString(const char* text);
    // One byte; 0 writes nothing.
    PrintWriter& writeChar(char c);
    // Two upper-case hexadecimal digits, the high one first.
    PrintWriter& writeHexByte(uint8_t byte);
    // Decimal, with a '-' for negative values.
    PrintWriter& writeInt(int32_t value);
    // An 8-bit string as its bytes, in one write; a 16-bit string as UTF-8,
    // unit by unit (surrogates encoded one by one, zero units dropped).
    PrintWriter& writeString(const String* string);
    // "(null)" for a null string, else writeString.
    PrintWriter& writeNullableString(const String* string);
    // The 16-bit rule of writeString for a run of units.
    PrintWriter& writeUtf16(const uint16_t* units, int32_t count);
    // The multiname in its full form, as the object model prints it.
    template <PrintableMultiname Name>
    PrintWriter& writeMultiname(const Name& name)
    {
        return name.print(*this, 0);
    }
    // The diagnostic form of a value: "null" for every null, strings in
    // double quotes, "undefined", "false" and "true", numbers in decimal,
    // objects and namespaces by their printDiagnostic.
    PrintWriter& writeAtom(Atom atom);
    // An 8-bit NUL-terminated message template: "%1", "%2" and "%3" write s1,
    // s2 and s3 (nothing for a null one); '%' with any other character writes
    // neither; a '%' that ends the template ends the output.
    PrintWriter& writeWithArguments(const char* messageTemplate, const String* s1, const String* s2,
                                    const String* s3);
    // The runtime core's name for writeWithArguments.
    PrintWriter& formatPlaceholders(const char* messageTemplate, const String* s1, const String* s2,
                                    const String* s3)
    {
        return writeWithArguments(messageTemplate, s1, s2, s3);
    }

private:
    OutputStream* m_stream;
    StringCoreBase* m_core;
};

}  // namespace tolvane
