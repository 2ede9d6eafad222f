/*
 * Raises the end-of-file, range and memory errors, each with a fixed id, through the toplevel()
 * that the concrete stream supplies.
 */
#include "vm/values/bytes/DataIOBase.h"

#include "vm/core/Toplevel.h"
#include "vm/values/bytes/ByteErrors.h"

namespace tolvane {

void DataIOBase::throwEOFError() const
{
    toplevel()->throwEOFError(kByteEndOfFileError);
}

void DataIOBase::throwRangeError() const
{
    toplevel()->throwRangeError(kByteIndexOutOfBoundsError);
}

void DataIOBase::throwMemoryError() const
{
    toplevel()->throwMemoryError(kByteOutOfMemoryError);
}

}  // namespace tolvane
