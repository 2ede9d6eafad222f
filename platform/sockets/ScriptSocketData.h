// The typed reads and writes of a script Socket: the virtual machine's
// generic data input and output over the attached stream. Reads take the
// stream's buffered bytes (EOFError 2030 when fewer are buffered than a
// read needs, nothing consumed), writes go to its output queue; the byte
// order and object encoding are the stream's, and errors are raised
// through the owner's toplevel. Header only: the socket layer itself does
// not link the virtual machine, its users do.
#pragma once

#include "platform/sockets/ScriptSocket.h"
#include "vm/values/bytes/DataInput.h"
#include "vm/values/bytes/DataOutput.h"

namespace tolvane {

class SocketDataIO final : public DataInput, public DataOutput {
public:
    SocketDataIO(Socket& socket, Toplevel* toplevel)
        : m_socket(socket)
        , m_toplevel(toplevel)
    {
        setEndian(socket.endian());
        setObjectEncoding(socket.objectEncoding());
    }

    Toplevel* toplevel() const override { return m_toplevel; }
    uint32_t available() override { return m_socket.available(); }
    void read(void* destination, uint32_t count) override
    {
        if (!m_socket.read(destination, count))
            throwEOFError();
    }
    void write(const void* source, uint32_t count) override { m_socket.write(source, count); }

private:
    Socket& m_socket;
    Toplevel* m_toplevel;
};

}  // namespace tolvane
