// The player toplevel's encoded objects: readObject and writeObject of every
// typed stream come here and go to the AMF0 or AMF3 coder by the stream's
// object encoding.
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/amf/ObjectCoding.h"

namespace tolvane {

namespace {

constexpr uint32_t kFirstTolvaneEncoding = 3;

}  // namespace

Atom PlayerToplevel::readObjectWithEncoding(uint32_t encoding, DataInput* input)
{
    if (encoding < kFirstTolvaneEncoding) {
        ClassicObjectInput decoder(input);
        return decoder.readAtom();
    }
    TolvaneObjectInput decoder(input);
    return decoder.readAtom();
}

void PlayerToplevel::writeObjectWithEncoding(uint32_t encoding, DataOutput* output, Atom value)
{
    if (encoding < kFirstTolvaneEncoding) {
        ClassicObjectOutput encoder(output);
        encoder.writeAtom(value);
        return;
    }
    TolvaneObjectOutput encoder(output);
    encoder.writeAtom(value);
}

}  // namespace tolvane
