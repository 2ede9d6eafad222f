// The player toplevel's encoded objects: readObject and writeObject of every
// typed stream come here and go to the AMF0 or AMF3 coder by the stream's
// object encoding.
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/amf/ObjectCoding.h"

namespace tolvane {

namespace {

constexpr uint32_t kFirstTolvaneEncoding = 3;

}  // namespace

Atom DataInputWrapper::readObject(uint32_t encoding)
{
    if (encoding < kFirstTolvaneEncoding) {
        ClassicObjectInput decoder(m_input);
        return decoder.readAtom();
    }
    TolvaneObjectInput decoder(m_input);
    return decoder.readAtom();
}

void DataOutputWrapper::writeObject(uint32_t encoding, Atom value)
{
    if (encoding < kFirstTolvaneEncoding) {
        ClassicObjectOutput encoder(m_output, writesStrictArrays());
        encoder.writeAtom(value);
        return;
    }
    TolvaneObjectOutput encoder(m_output);
    encoder.writeAtom(value);
}

Atom PlayerToplevel::readObjectWithEncoding(uint32_t encoding, DataInput* input)
{
    return DataInputWrapper(input).readObject(encoding);
}

void PlayerToplevel::writeObjectWithEncoding(uint32_t encoding, DataOutput* output, Atom value)
{
    DataOutputWrapper(output).writeObject(encoding, value);
}

}  // namespace tolvane
