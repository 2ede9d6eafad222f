#include "storage/sharedobjects/SharedObject.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "storage/sharedobjects/SharedDataLinks.h"
#include "storage/sharedobjects/SharedObjectFile.h"
#include "storage/sharedobjects/SharedObjectFiles.h"
#include "storage/sharedobjects/SharedObjectNative.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// The storage limits of the settings hook.
constexpr double kLimitNone = -1;
constexpr double kLimitUnlimited = -2;

ScriptObject* dataObjectOf(ScriptObject* object) {
    if (!object) {
        return nullptr;
    }
    ScriptVariable* record = object->findVariableByCString("data");
    return record && record->m_value.atom().isObject() ? record->m_value.atom().objectValue() : nullptr;
}

// The temporary path beside a target: its last two characters become "xx"
// (".sol" becomes ".sxx").
std::string temporaryPathFor(const std::string& target) {
    return target.size() < 2 ? target + "xx" : target.substr(0, target.size() - 2) + "xx";
}

}  // namespace

SharedObject::SharedObject(SharedObjectPlayerServices* player, SharedObjectRegistry* registry)
    : m_player(player), m_registry(registry) {}

SharedObject::~SharedObject() { detach(); }

void SharedObject::detach() {
    if (m_object) {
        close();
        if (ScriptObject* data = dataObjectOf(m_object)) {
            // The data is no longer watched, nor anything below it.
            shareddatalinks::unlinkChildren(data);
            data->setKind(ScriptObject::kKindPlain);
        }
        m_object->setNativeDataDestructor(nullptr);
        m_object->setNativeData(0);
        m_object = nullptr;
    }
    if (m_registry) {
        m_registry->remove(this);
    }
}

SharedObjectDataImage* SharedObject::dataImage() { return &m_image; }

ScriptObject* SharedObject::dataObject() const { return dataObjectOf(m_object); }

void SharedObject::resetData() {
    if (!m_object) {
        return;
    }
    ClassicPlayer* classic = m_player->sharedObjectClassicPlayer();
    // What hung below the old data is no longer watched.
    if (ScriptObject* old = dataObjectOf(m_object); old && old->kind() == ScriptObject::kKindSharedObjectData) {
        shareddatalinks::unlinkChildren(old);
    }
    // Counted from the start: the store below may reap objects nothing counts.
    RCScriptAtom held;
    held.setNewObject(classic);
    ScriptObject* data = held.atom().toScriptObject();
    if (!data) {
        return;
    }
    data->setKind(ScriptObject::kKindSharedObjectData);
    m_object->setVariable(classic->internName("data"), held.atom(), 0);
}

bool SharedObject::invokeHandler(const char* name, const ScriptAtom* args, int argc) {
    return m_object && m_player->sharedObjectCallMethod(m_object, name, args, argc);
}

void SharedObject::raiseStatus(const char* code, const char* level, const char* description, const char* details) {
    ClassicPlayer* classic = m_player->sharedObjectClassicPlayer();
    RCScriptAtom info;
    info.setNewObject(classic);
    ScriptObject* status = info.atom().toScriptObject();
    if (!status) {
        return;
    }
    status->setStringByCString("code", code);
    status->setStringByCString("level", level);
    if (description) {
        status->setStringByCString("description", description);
    }
    if (details) {
        status->setStringByCString("details", details);
    }
    // An error a connected object does not handle is offered to "System",
    // as its connection offers its own.
    m_inCallback = true;
    const ScriptAtom args[] = {info.atom()};
    const bool handled = invokeHandler("onStatus", args, 1);
    if (!handled && m_connection && level && sharedobjectfile::equalsNoCaseAscii(level, "error")) {
        if (ScriptObject* system = systemObjectOf(m_player)) {
            m_player->sharedObjectCallMethod(system, "onStatus", args, 1);
        }
    }
    m_inCallback = false;
}

WKScriptVariableParser* SharedObject::newReader(const uint8_t* bytes, uint32_t length) {
    return new WKScriptVariableParser(bytes, length, m_player->sharedObjectClassicPlayer(), false);
}

WKScriptVariableParser* SharedObject::newWriter() {
    return new WKScriptVariableParser(m_player->sharedObjectClassicPlayer(), false);
}

WKScriptVariableParser* SharedObject::newImageWriter() {
    WKScriptVariableParser* writer = newWriter();
    // The last image's size and an eighth more.
    const SharedObjectDataImage* image = dataImage();
    if (const size_t last = image ? image->bytes.size() : 0; writer && last > 0 && last < (size_t{1} << 30)) {
        writer->reserve(static_cast<uint32_t>(last + last / 8));
    }
    return writer;
}

bool SharedObject::writeData(WKScriptVariableParser& writer, bool reset) {
    ClassicSharedObject so{m_object, m_version, m_flags, false};
    if (!dataObjectOf(m_object)) {
        // No data object: the body is the word alone.
        writer.writeU32(m_version);
        return false;
    }
    return writer.writeLocalSharedObjectData(&so, reset);
}

void SharedObject::readData(WKScriptVariableParser& reader, uint32_t endOffset, uint32_t encoding) {
    // Classic data is AMF0 only: a body of the other encoding contributes
    // nothing to a classic object.
    if (encoding > 2) {
        return;
    }
    ClassicSharedObject so{m_object, 0, m_flags, false};
    reader.readSharedObjectData(&so, endOffset, true);
    if (!(m_flags & kLocalOnly)) {
        m_version = so.headerWord;
        m_changesPending = m_changesPending || so.pendingChange;
    }
}

void SharedObject::linkLoadedData() {
    // Read again from the start: what hung there before is untied first, so
    // that a second load or a server's events tie every object once.
    if (ScriptObject* data = dataObject(); data && data->kind() == ScriptObject::kKindSharedObjectData) {
        shareddatalinks::unlinkChildren(data);
        shareddatalinks::linkChildren(data);
    }
}

uint32_t SharedObject::serialize(WKScriptVariableParser& writer, bool* empty) {
    sharedobjectfile::beginImage(writer, m_reserved, m_name);
    const bool wrote = writeData(writer, true);
    sharedobjectfile::finishImage(writer, m_longName);
    if (empty) {
        *empty = !wrote;
    }
    return writer.error() ? 0 : writer.length();
}

bool SharedObject::loadImage(const uint8_t* bytes, size_t size) {
    sharedobjectfile::Header header;
    if (!sharedobjectfile::readHeader(bytes, size, &header)) {
        return false;
    }
    m_reserved = header.reserved;
    if (!sharedobjectfile::equalsNoCaseAscii(header.name, m_name)) {
        return false;
    }
    const uint32_t start = header.encodingOffset;
    std::unique_ptr<WKScriptVariableParser> reader(newReader(bytes + start, header.endOffset - start));
    m_storing = true;
    readData(*reader, header.endOffset - start, header.encoding);
    m_storing = false;
    if (reader->error()) {
        // A body that cannot be read whole is ignored whole: the object
        // starts empty rather than with part of its data.
        resetData();
        m_changesPending = false;
        return false;
    }
    return true;
}

void SharedObject::load(const std::string& rawLegacyPath) {
    SharedObjectFiles& files = m_player->sharedObjectFiles();
    std::string source;
    bool migrate = false;
    if (!m_existingFile.empty()) {
        if (files.exists(m_existingFile)) {
            source = m_existingFile;
        }
    } else if (!rawLegacyPath.empty() && files.exists(rawLegacyPath)) {
        source = rawLegacyPath;
        migrate = true;
    }
    bool loaded = false;
    std::vector<uint8_t> bytes;
    if (!source.empty() && files.readFile(source, bytes, sharedobjectfile::kReadLimit) &&
        loadImage(bytes.data(), bytes.size())) {
        linkLoadedData();
        loaded = true;
    }
    SharedObjectDataImage* image = dataImage();
    if (image && loaded && !migrate) {
        // The file's own bytes are the first image: data that differs from
        // the file makes the object dirty, and nothing is serialised here.
        image->bytes = std::move(bytes);
        image->empty = false;
        return;
    }
    if (migrate) {
        m_dirty = true;
        if (flush(0, false)) {
            files.removeFile(source);
        }
    }
    if (image) {
        const bool dirty = m_dirty;
        checkForChanges();
        m_dirty = dirty;
    }
}

void SharedObject::checkForChanges() {
    SharedObjectDataImage* image = dataImage();
    if (!image) {
        return;
    }
    std::unique_ptr<WKScriptVariableParser> writer(newImageWriter());
    bool empty = true;
    const uint32_t length = serialize(*writer, &empty);
    const uint8_t* bytes = writer->buffer();
    if (writer->error() ||
        (length == image->bytes.size() && (length == 0 || std::equal(bytes, bytes + length, image->bytes.begin())))) {
        return;
    }
    image->bytes.assign(bytes, bytes + length);
    image->empty = empty;
    m_dirty = true;
}

bool SharedObject::flush(double minimumDiskSpace, bool force) {
    if (!(m_flags & kLocalCopy)) {
        return false;
    }
    checkForChanges();
    if (!m_dirty && minimumDiskSpace == 0) {
        return true;
    }
    double limit = force ? kLimitUnlimited : m_player->sharedObjectStorageLimit(m_domain);
    if (!m_dirty && (limit > minimumDiskSpace || limit == kLimitUnlimited)) {
        return true;
    }
    // The image just taken is what the file gets; without one it is built.
    std::unique_ptr<WKScriptVariableParser> writer;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    bool empty = false;
    if (SharedObjectDataImage* image = dataImage(); image && !image->bytes.empty()) {
        bytes = image->bytes.data();
        length = static_cast<uint32_t>(image->bytes.size());
        empty = image->empty;
    } else {
        writer.reset(newWriter());
        length = serialize(*writer, &empty);
        if (writer->error()) {
            return false;
        }
        bytes = writer->buffer();
    }
    if (m_file.empty()) {
        return false;
    }
    if (limit == kLimitNone) {
        limit = 0;
    }
    if (limit != kLimitUnlimited) {
        const double minimum = std::min(minimumDiskSpace, static_cast<double>(INT_MAX));
        const double needed =
            minimumDiskSpace > 0 ? std::max(static_cast<double>(static_cast<int32_t>(minimum)), static_cast<double>(length))
                                 : static_cast<double>(length);
        const double used =
            static_cast<double>(sharedObjectFolderUsage(m_player->sharedObjectFiles(), m_dir, m_existingFile));
        if (needed > limit - used) {
            return false;
        }
    }
    if (!writeFile(bytes, length, empty)) {
        return false;
    }
    m_dirty = false;
    return true;
}

bool SharedObject::writeFile(const uint8_t* image, uint32_t length, bool empty) {
    SharedObjectFiles& files = m_player->sharedObjectFiles();
    const std::string& target = m_privilegedContext ? m_legacyFile : m_file;
    if (target.empty()) {
        return false;
    }
    const std::string temporary = temporaryPathFor(target);
    // A folder that cannot be made is a failed write: the object stays
    // dirty and its data is still in memory for a later flush.
    if (!files.makeFolders(parentFolderOf(target))) {
        return false;
    }
    if (empty) {
        // No property: no file remains.
        bool gone = files.removeFile(target) && files.removeFile(temporary);
        if (!m_legacyFile.empty() && m_legacyFile != target) {
            gone = files.removeFile(m_legacyFile) && gone;
        }
        if (gone) {
            m_existingFile.clear();
        }
        return gone;
    }
    if (!replaceFileAtomically(files, target, temporary, image, length)) {
        return false;
    }
    m_existingFile = target;
    return true;
}

void SharedObject::close() {
    if (m_player->sharedObjectHeapAborting()) {
        return;
    }
    if (m_flags & kLocalCopy) {
        flush(0, false);
    }
    // A remote object sends its last update and its release.
    if (m_connection) {
        closeRemote();
    }
}
