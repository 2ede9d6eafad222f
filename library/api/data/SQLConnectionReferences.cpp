/*
 * Turns the script value naming a database into a descriptor and hands it to the connection. Both
 * open natives run the argument checks, then the reference read, then openDatabase, so a bad mode
 * or page size is reported before a File is touched. Attaching has no mode or page size and starts
 * at the read. No state is kept here; everything lives in the connection passed in.
 */
#include "library/api/data/SQLConnectionReferences.h"

#include "api.ids.h"
#include "api/filesystem/FileObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "storage/sql/SQLConnectionObject.h"
#include "storage/sql/SQLConnectionSupport.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <string>

namespace tolvane {

SQLDatabaseReference SQLConnectionReferences::read(SQLConnectionObject* self, Atom reference)
{
    SQLDatabaseReference database;
    // Null and undefined leave with the descriptor's defaults, so the class test below sees only
    // real values.
    if (atomIsNull(reference) || isUndefinedAtom(reference))
        return database;
    auto* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
    if (!toplevel->isInstanceOfClassId(reference, int32_t(aot::api::File::kClassIndex)))
        toplevel->throwArgumentErrorWithName(kSQLErrorNotAFile, nullptr);
    // This cast is unchecked and relies on the class test above having thrown for other values.
    auto* file = static_cast<FileObject*>(atomToObject(reference));
    // The existence question runs the File's guard: 2037 without a path.
    database.exists = file->_exists();
    database.inMemory = false;
    database.path = file->nativePath();
    return database;
}

void SQLConnectionReferences::checkOpenArguments(SQLConnectionObject* self, String* openMode, int32_t pageSize)
{
    // The text is copied because the buffer ends with the inner block, while the flags are
    // computed after it.
    std::string mode;
    if (openMode) {
        StringUtf8Buffer buffer(openMode);
        mode.assign(buffer.c_str(), size_t(buffer.length()));
    }
    // A null mode is passed on as a null pointer, which keeps it distinct from an empty string.
    const int flags = openFlagsForMode(openMode ? &mode : nullptr);
    auto* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
    if (!flags)
        toplevel->throwArgumentErrorWithName(kSQLErrorInvalidOpenMode, nullptr);
    // The page size is judged against the flags, so the mode has to be resolved first.
    if (!validOpenPageSize(flags, pageSize))
        toplevel->throwArgumentErrorWithName(kSQLErrorInvalidPageSize, nullptr);
}

void SQLConnectionReferences::internalOpen(SQLConnectionObject* self, Atom reference, String* openMode,
                                           bool autoCompact, int32_t pageSize, ByteArrayObject* encryptionKey)
{
    checkOpenArguments(self, openMode, pageSize);
    const SQLDatabaseReference database = read(self, reference);
    // The null responder and the final true mark the synchronous open; the asynchronous variant
    // passes its responder and false.
    self->openDatabase(database, openMode, nullptr, autoCompact, pageSize, encryptionKey, true);
}

void SQLConnectionReferences::internalOpenAsync(SQLConnectionObject* self, Atom reference, String* openMode,
                                                ScriptObject* responder, bool autoCompact, int32_t pageSize,
                                                ByteArrayObject* encryptionKey)
{
    checkOpenArguments(self, openMode, pageSize);
    const SQLDatabaseReference database = read(self, reference);
    self->openDatabase(database, openMode, responder, autoCompact, pageSize, encryptionKey, false);
}

void SQLConnectionReferences::internalAttach(SQLConnectionObject* self, String* name, Atom reference,
                                             ScriptObject* responder, ByteArrayObject* encryptionKey)
{
    const SQLDatabaseReference database = read(self, reference);
    self->attachDatabase(name, database, responder, encryptionKey);
}

}  // namespace tolvane
