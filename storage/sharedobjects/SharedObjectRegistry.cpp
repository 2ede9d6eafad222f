#include "storage/sharedobjects/SharedObjectRegistry.h"

#include "player/classic/model/ScriptObject.h"
#include "storage/sharedobjects/SharedObject.h"
#include "storage/sharedobjects/SharedObjectFile.h"
#include "storage/sharedobjects/SharedObjectFiles.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"

#include <vector>

using sharedobjectfile::equalsNoCaseAscii;

SharedObjectRegistry::SharedObjectRegistry(SharedObjectPlayerServices* player) : m_player(player) {}

SharedObjectRegistry::~SharedObjectRegistry() { destroyAll(); }

SharedObject* SharedObjectRegistry::find(const std::string& key, const std::string* remoteUri, bool persistent,
                                         bool secure) const {
    if (key.empty()) {
        return nullptr;
    }
    for (SharedObject* o = m_head; o; o = o->m_next) {
        if (!equalsNoCaseAscii(o->m_key, key) || ((o->m_flags & SharedObject::kSecure) != 0) != secure) {
            continue;
        }
        const bool localOnly = (o->m_flags & SharedObject::kLocalOnly) != 0;
        if (!remoteUri) {
            if (localOnly) {
                return o;
            }
            continue;
        }
        if (!localOnly && equalsNoCaseAscii(o->m_remoteUri, *remoteUri) &&
            ((o->m_flags & SharedObject::kServerPersistent) != 0) == persistent) {
            return o;
        }
    }
    return nullptr;
}

void SharedObjectRegistry::add(SharedObject* object) {
    object->m_next = m_head;
    m_head = object;
}

void SharedObjectRegistry::remove(SharedObject* object) {
    for (SharedObject** link = &m_head; *link; link = &(*link)->m_next) {
        if (*link == object) {
            *link = object->m_next;
            object->m_next = nullptr;
            return;
        }
    }
}

size_t SharedObjectRegistry::size() const {
    size_t n = 0;
    for (SharedObject* o = m_head; o; o = o->m_next) {
        ++n;
    }
    return n;
}

void SharedObjectRegistry::service(uint32_t mode) {
    if ((mode & kServiceFlush) && m_player->sharedObjectHeapAborting()) {
        return;
    }
    // A close may take an object out of the list: walk a copy, and keep each
    // visited object's script object counted so that a release during the
    // walk cannot free it.
    std::vector<SharedObject*> objects;
    for (SharedObject* o = m_head; o; o = o->m_next) {
        objects.push_back(o);
    }
    for (SharedObject* o : objects) {
        ScriptObject* held = o->m_object;
        if (held) {
            held->incrementRef();
        }
        // The remote objects' frame updates.
        if ((mode & kServiceFrame) && o->m_connection) {
            o->sendUpdate(false);
        }
        if ((mode & kServiceFlush) && (o->m_flags & SharedObject::kLocalCopy)) {
            o->flush(0, false);
        }
        if (o->m_deferredClose) {
            o->m_deferredClose = false;
            o->close();
        }
        if (held) {
            held->decrementRef();
        }
    }
}

void SharedObjectRegistry::destroyAll() {
    while (SharedObject* o = m_head) {
        m_head = o->m_next;
        o->m_next = nullptr;
        o->m_registry = nullptr;
        delete o;
    }
}

SharedObject* SharedObjectRegistry::makeRecord(const SharedObjectPaths* paths, const SharedObjectContext& context,
                                               const std::string& name, ScriptObject* object, uint16_t flags,
                                               const std::function<SharedObject*()>& make) {
    SharedObject* o = make ? make() : new SharedObject(m_player, this);
    if (paths) {
        o->m_key = paths->key;
        o->m_legacyFile = paths->legacyFile;
        o->m_file = paths->file;
        o->m_existingFile = paths->existingFile;
        o->m_legacyDir = paths->legacyDir;
        o->m_dir = paths->dir;
        o->m_longName = paths->longName;
    }
    o->m_name = !name.empty() && name[0] == '/' ? name.substr(1) : name;
    o->m_contextUrl = context.url;
    o->m_privilegedContext = context.privileged;
    o->m_domain = context.domain;
    o->m_object = object;
    o->m_flags = flags;
    o->m_updateIntervalMs = m_player->sharedObjectFrameIntervalMs();
    o->m_serial = nextSerial();
    add(o);
    return o;
}

SharedObject* SharedObjectRegistry::createLocal(const SharedObjectPaths& paths, const SharedObjectContext& context,
                                                const std::string& name, ScriptObject* object, bool secure,
                                                const std::function<SharedObject*()>& make) {
    const auto flags = static_cast<uint16_t>(SharedObject::kLocalCopy | SharedObject::kLocalOnly |
                                             (secure ? SharedObject::kSecure : 0));
    SharedObject* o = makeRecord(&paths, context, name, object, flags, make);
    o->resetData();
    o->load(paths.rawLegacyPath);
    return o;
}

SharedObject* SharedObjectRegistry::createRemote(const SharedObjectPaths& paths, const SharedObjectContext& context,
                                                 const std::string& name, const std::string& remoteUri,
                                                 ScriptObject* object, uint16_t flags,
                                                 const std::function<SharedObject*()>& make) {
    const bool localCopy = (flags & SharedObject::kLocalCopy) != 0;
    SharedObject* o = makeRecord(localCopy ? &paths : nullptr, context, name, object, flags, make);
    // The key finds the object again whether or not it has a local copy.
    o->m_key = paths.key;
    o->m_remoteUri = remoteUri;
    o->resetData();
    if (localCopy) {
        o->load(paths.rawLegacyPath);
    }
    return o;
}

const std::string& SharedObjectRegistry::root0() {
    if (m_root0.empty()) {
        std::string folder;
        if (m_player->sharedObjectDocumentsFolder(folder)) {
            m_root0 = folder;
        }
    }
    return m_root0;
}

const std::string& SharedObjectRegistry::root1() {
    if (!m_root1.empty() || root0().empty()) {
        return m_root1;
    }
    using namespace sharedobjectpaths;
    SharedObjectFiles& files = m_player->sharedObjectFiles();
    const std::string base = joinPath(m_root0, kSharedObjectsFolder);
    if (!files.makeFolders(base)) {
        return m_root1;
    }
    std::vector<SharedObjectFiles::Entry> entries;
    if (files.list(base, entries)) {
        for (const auto& e : entries) {
            if (e.isFolder && e.name.size() == kRootFolderLength) {
                m_root1 = joinPath(base, e.name);
                return m_root1;
            }
        }
    }
    uint8_t random[kRootFolderLength];
    if (!m_player->sharedObjectRandomBytes(random, static_cast<int>(kRootFolderLength))) {
        return m_root1;
    }
    std::string folder;
    for (uint8_t byte : random) {
        folder.push_back(kFolderAlphabet[byte & 31]);
    }
    const std::string made = joinPath(base, folder);
    if (files.makeFolders(made)) {
        m_root1 = made;
    }
    return m_root1;
}
