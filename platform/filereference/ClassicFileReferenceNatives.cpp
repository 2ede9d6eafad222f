#include "platform/filereference/ClassicFileReferenceNatives.h"

#include "platform/filereference/BrowseInfo.h"
#include "platform/filereference/FileReference.h"
#include "platform/filereference/FileReferenceManager.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/foundation/platform/CoreFileManager.h"
#include "player/foundation/text/ZinthFileString.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/SystemAlloc.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

namespace {

// The upload and download request kind of the URL request check.
constexpr int32_t kRequestKindFile = 1;
// The flag bit the constructor sets on the object.
constexpr uint8_t kConstructedFlag = 0x2;

// The classic owner of a reference or a list: a weak handle on the object
// (a root over itself, so the handle stays alive), counted holds while an
// operation runs, and the callbacks through the player's services.
class ClassicOwnerObject final : public Krgc::GCRoot,
                                 public FileReferenceClassicList,
                                 public FileReferenceClassicHandle {
public:
    ClassicOwnerObject(ClassicPlayer* player, ScriptObject* object, ClassicFileReferenceServices* services)
        : Krgc::GCRoot(player->gc()), m_player(player), m_handle(object->getHandle()), m_services(services)
    {
    }
    ~ClassicOwnerObject() noexcept override = default;
    ClassicOwnerObject(const ClassicOwnerObject&) = delete;
    ClassicOwnerObject& operator=(const ClassicOwnerObject&) = delete;
    using Krgc::GCRoot::operator new;
    using Krgc::GCRoot::operator delete;

    FileReferenceClassicOwner* object() const override
    {
        return live() ? const_cast<ClassicOwnerObject*>(this) : nullptr;
    }
    void retainOwner() override
    {
        if (ScriptObject* object = live())
            object->incrementRef();
        ++m_holds;
    }
    void releaseOwner() override
    {
        if (m_holds == 0)
            return;
        --m_holds;
        if (ScriptObject* object = live())
            object->decrementRef();
    }
    void callback(const char* method, const char* extra) override
    {
        if (ScriptObject* object = live())
            m_services->callOwner(object, method, extra);
    }
    void callbackProgress(double done, double total) override
    {
        if (ScriptObject* object = live())
            m_services->callOwnerProgress(object, done, total);
    }
    SecurityContext* securityContext() const override
    {
        ScriptObject* object = live();
        return object ? object->securityContext() : nullptr;
    }
    FileReference* appendNewClassicFileReference() override;

    ScriptObject* live() const { return m_handle ? m_handle->getObject(true) : nullptr; }

private:
    ClassicPlayer* m_player;
    ScriptObjectHandle* m_handle;
    ClassicFileReferenceServices* m_services;
    int m_holds = 0;
};

// A list object's owner is its native data; this destructor marks it.
void destroyListOwner(ScriptObject*, uintptr_t data)
{
    delete reinterpret_cast<ClassicOwnerObject*>(data);
}

// A file reference object's native data is its reference, which the manager
// owns; the destructor only marks the kind.
void forgetReferenceObject(ScriptObject*, uintptr_t) {}

void destroyDate(ScriptObject*, uintptr_t data)
{
    delete reinterpret_cast<double*>(data);
}

std::string textOf(ClassicPlayer* player, ScriptAtom value)
{
    char* text = player->atomToNewCString(value);
    std::string out = text ? text : "";
    Krgc::systemFreeIfSet(text);
    return out;
}

// The reference of a classic file reference object: only the native data of
// an object the constructor made, and only a reference the manager still
// holds.
FileReference* referenceOf(ScriptObject* object, FileReferenceManager* manager)
{
    const ScriptObjectInfo* info = object ? object->info() : nullptr;
    if (!info || info->nativeDestructor != &forgetReferenceObject || !manager)
        return nullptr;
    auto* candidate = reinterpret_cast<FileReference*>(info->nativeData);
    for (FileReference* ref = manager->references(); ref; ref = ref->next) {
        if (ref == candidate)
            return ref;
    }
    return nullptr;
}

std::optional<std::string> memberText(ClassicPlayer* player, ScriptObject* object, const char* name)
{
    ScriptAtom value;
    if (!player->getMember(object, player->internName(name), &value, false) || value.isUndefined() || value.isNull())
        return std::nullopt;
    return textOf(player, value);
}

// The filters of a classic type list: the elements up to "length" (or the
// first one that is not an object, which refuses the list).
std::vector<ClassicFilterElement> readFilterArray(ClassicPlayer* player, ScriptObject* array)
{
    std::vector<ClassicFilterElement> elements;
    ScriptAtom lengthValue;
    if (!player->getMember(array, player->internName("length"), &lengthValue, false))
        return elements;
    const double length = player->atomToNumber(lengthValue, false);
    for (double i = 0; i < length; ++i) {
        ScriptAtom element;
        player->getMember(array, player->internName(std::to_string(static_cast<int64_t>(i)).c_str()), &element,
                          false);
        ClassicFilterElement entry;
        ScriptObject* object = element.isObject() ? element.objectValue() : nullptr;
        entry.isObject = object != nullptr;
        if (object) {
            entry.description = memberText(player, object, "description");
            entry.extension = memberText(player, object, "extension");
            entry.macType = memberText(player, object, "macType");
        }
        elements.push_back(std::move(entry));
        // A refused element ends the list: the parser refuses it whatever
        // follows, and a lying length costs nothing more.
        if (!object)
            break;
    }
    return elements;
}

// Filters of the first argument: none without arguments; refused (false
// answer) for a non-object or a list the parser refuses.
bool filtersOf(NativeCallInfo* call, FileReferenceManager* manager, std::unique_ptr<FileFilterList>* filters)
{
    if (call->argc == 0)
        return true;
    ScriptObject* array = call->argv[0].isObject() ? call->argv[0].objectValue() : nullptr;
    if (!array)
        return false;
    const std::vector<ClassicFilterElement> elements = readFilterArray(call->player, array);
    *filters = parseClassicFileFilters(manager->player(), &elements);
    return *filters != nullptr;
}

ScriptObject* newDate(ClassicPlayer* player, double ms)
{
    ScriptObject* date = player->newScriptObject(0);
    if (!date)
        return nullptr;
    player->setObjectClassByCString(date, "Date", false);
    date->setKind(ScriptObject::kKindConvertsToString);
    date->setNativeData(reinterpret_cast<uintptr_t>(new double(ms)));
    date->setNativeDataDestructor(&destroyDate);
    return date;
}

void upload(NativeCallInfo* call, FileReference* ref, ClassicFileReferenceServices* services, bool uploadsBlocked)
{
    ClassicPlayer* player = call->player;
    call->result.setBool(false);
    if (uploadsBlocked || !(ref->flags & FileReference::kFlagSelected) || call->argc == 0)
        return;
    std::string fieldName = "Filedata";
    if (call->argc >= 2) {
        fieldName = textOf(player, call->argv[1]);
        if (fieldName.empty() || fieldName == "null")
            return;
    }
    const bool testUpload = call->argc >= 3 && player->atomToBoolean(call->argv[2]);
    const std::string urlText = textOf(player, call->argv[0]);
    SecurityContext* context = player->currentSecurityContext();
    URLRecord url;
    if (!urlText.empty())
        resolveAgainstRoot(url, urlText.c_str(), context);
    if (urlText.empty() || url.m_protocol != UrlResolution::kProtocolWeb) {
        ref->notify(FileReference::kUploadFailed, FileReference::kCodeIO);
        return;
    }
    if (services->checkUrlRequest(url.url(), context, kRequestKindFile) != ClassicFileReferenceServices::kRequestAllowed) {
        ref->notify(FileReference::kUploadFailed, FileReference::kCodeSecurity);
        return;
    }
    ref->uploadFieldName = fieldName;
    ref->testUpload = testUpload ? 1 : 0;
    ref->url = url;
    ref->rememberCallerContext();
    ref->requestUploadPermission();
    call->result.setBool(true);
}

void download(NativeCallInfo* call, FileReference* ref, FileReferenceManager* manager,
              ClassicFileReferenceServices* services, bool downloadsBlocked)
{
    ClassicPlayer* player = call->player;
    SecurityContext* context = player->currentSecurityContext();
    call->result.setBool(false);
    if (downloadsBlocked || !services->hasTrustedAccess(context) || call->argc == 0)
        return;
    const std::string urlText = textOf(player, call->argv[0]);
    if (urlText.empty())
        return;
    std::string name;
    if (call->argc >= 2) {
        name = textOf(player, call->argv[1]);
        if (!checkDownloadFileName(name).ok)
            return;
    }
    if (services->checkUrlRequest(urlText.c_str(), context, kRequestKindFile) !=
        ClassicFileReferenceServices::kRequestAllowed) {
        ref->rememberCallerContext();
        ref->notify(FileReference::kDownloadFailed, FileReference::kCodeSecurity);
        return;
    }
    call->result.setBool(manager->download(ref, urlText.c_str(), manager->player(), name) ==
                         FileReferenceManager::kStarted);
}

void construct(NativeCallInfo* call, ScriptObject* object, FileReferenceManager* manager,
               ClassicFileReferenceServices* services)
{
    struct Property {
        const char* name;
        uint32_t getter;
        uint32_t setter;
    };
    static constexpr Property kProperties[] = {
        {"name", kClassicGetName, kClassicNoSetter},
        {"type", kClassicGetType, kClassicNoSetter},
        {"size", kClassicGetSize, kClassicNoSetter},
        {"modificationDate", kClassicGetModificationDate, kClassicNoSetter},
        {"creationDate", kClassicGetCreationDate, kClassicNoSetter},
        {"creator", kClassicGetCreator, kClassicNoSetter},
        {"postData", kClassicGetPostData, kClassicSetPostData},
    };
    for (const Property& property : kProperties)
        object->addPropertyByCString(property.name, &classicFileReferenceNative, property.getter, property.setter, 0);
    object->setObjFlags(object->objFlags() | kConstructedFlag);
    auto* owner = new ClassicOwnerObject(call->player, object, services);
    FileReference* ref = manager->createClassicReference(owner);
    ref->ownedClassicHandle.reset(owner);
    object->setNativeData(reinterpret_cast<uintptr_t>(ref));
    object->setNativeDataDestructor(&forgetReferenceObject);
}

void readProperty(NativeCallInfo* call, FileReference* ref, FileReferenceManager* manager)
{
    ClassicPlayer* player = call->player;
    const int version = player->currentVersion();
    const bool hasPath = ref->path.has_value();
    CoreFileManager* files = manager->player() ? manager->player()->playerFileManager() : nullptr;
    switch (call->methodIndex) {
    case kClassicGetName:
        if (ref->name)
            call->result.setCString(player, ref->name->c_str(), version);
        break;
    case kClassicGetType:
        if (hasPath) {
            if (const std::string* type = ref->typeText())
                call->result.setCString(player, type->c_str(), version);
        }
        break;
    case kClassicGetSize:
        if (hasPath) {
            int32_t size = 0;
            call->result.setDouble(ref->fileSize(&size) ? size : 0, player);
        }
        break;
    case kClassicGetModificationDate:
    case kClassicGetCreationDate: {
        double creation = 0;
        double modification = 0;
        if (hasPath && files && files->getFileTimes(ZinthFileString(ref->path->c_str()), &creation, &modification)) {
            if (ScriptObject* date =
                    newDate(player, call->methodIndex == kClassicGetCreationDate ? creation : modification))
                call->result.setObject(date);
        }
        break;
    }
    case kClassicGetCreator:
        if (hasPath) {
            if (const std::optional<std::string> creator = ref->creatorText())
                call->result.setCString(player, creator->c_str(), version);
        }
        break;
    case kClassicGetPostData:
        if (!ref->postData.empty())
            call->result.setCString(player, ref->postData.c_str(), version);
        break;
    case kClassicSetPostData:
        if (call->argc >= 1) {
            const std::string text = textOf(player, call->argv[0]);
            if (!text.empty() && text != "null")
                ref->postData = text;
        }
        break;
    default:
        break;
    }
}

std::mutex& servicesLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<const ClassicPlayer*, ClassicFileReferenceServices*>& servicesByPlayer()
{
    static std::unordered_map<const ClassicPlayer*, ClassicFileReferenceServices*> table;
    return table;
}

}  // namespace

void setClassicFileReferenceServices(const ClassicPlayer* player, ClassicFileReferenceServices* services)
{
    std::lock_guard<std::mutex> hold(servicesLock());
    if (services)
        servicesByPlayer()[player] = services;
    else
        servicesByPlayer().erase(player);
}

ClassicFileReferenceServices* classicFileReferenceServices(const ClassicPlayer* player)
{
    if (!player)
        return nullptr;
    std::lock_guard<std::mutex> hold(servicesLock());
    const auto found = servicesByPlayer().find(player);
    return found == servicesByPlayer().end() ? nullptr : found->second;
}

FileReference* ClassicOwnerObject::appendNewClassicFileReference()
{
    ScriptObject* list = live();
    FileReferenceManager* manager = m_services->fileReferenceManager();
    if (!list || !manager)
        return nullptr;
    ScriptAtom fileList;
    if (!m_player->getMember(list, m_player->internName("fileList"), &fileList, false) || !fileList.isObject())
        return nullptr;
    ScriptObject* array = fileList.objectValue();
    ScriptObject* object = m_player->newScriptObject(0);
    if (!object)
        return nullptr;
    m_player->setObjectClassByCString(object, "FileReference", false);
    NativeCallInfo construction{};
    construction.player = m_player;
    construction.methodIndex = kClassicConstructor;
    construction.thisAtom = ScriptAtom::object(object);
    construction.result = ScriptAtom::undefined();
    construct(&construction, object, manager, m_services);
    ScriptAtom lengthValue;
    m_player->getMember(array, m_player->internName("length"), &lengthValue, false);
    const auto index = static_cast<int64_t>(m_player->atomToNumber(lengthValue, false));
    array->setVariable(m_player->internName(std::to_string(index).c_str()), ScriptAtom::object(object), 0);
    return referenceOf(object, manager);
}

void classicFileReferenceNative(NativeCallInfo* call)
{
    ClassicPlayer* player = call->player;
    ClassicFileReferenceServices* services = classicFileReferenceServices(player);
    FileReferenceManager* manager = services ? services->fileReferenceManager() : nullptr;
    if (!manager)
        return;
    const uintptr_t selector = call->methodIndex;
    ScriptAtom target = call->thisAtom;
    if (selector == kClassicConstructor && call->argc > 0 && call->argv[0].isObject())
        target = call->argv[0];
    ScriptObject* object = target.isObject() ? target.objectValue() : nullptr;
    if (!object)
        return;
    FileReference* ref = referenceOf(object, manager);
    if (selector != kClassicConstructor && !ref)
        return;
    SecurityContext* context = player->currentSecurityContext();
    const bool downloadsBlocked = services->downloadsBlocked(context);
    const bool uploadsBlocked = services->uploadsBlocked(context);
    if (services->localFileReadDisabled(context) || (downloadsBlocked && uploadsBlocked)) {
        call->result.setBool(false);
        return;
    }
    call->result.setUndefined();
    switch (selector) {
    case kClassicBrowse: {
        call->result.setBool(false);
        if (services->allowNetworking(context) == ClassicFileReferenceServices::kNetworkingNone || uploadsBlocked ||
            !services->hasTrustedAccess(context))
            return;
        std::unique_ptr<FileFilterList> filters;
        if (!filtersOf(call, manager, &filters))
            return;
        call->result.setBool(manager->browse(ref, std::move(filters)));
        return;
    }
    case kClassicUpload:
        upload(call, ref, services, uploadsBlocked);
        return;
    case kClassicDownload:
        download(call, ref, manager, services, downloadsBlocked);
        return;
    case kClassicCancel:
        ref->cancelled = 1;
        ref->cancelTransfer();
        ref->cancelDownloadStream();
        return;
    case kClassicConstructor:
        if (!ref)
            construct(call, object, manager, services);
        return;
    case kClassicNoSetter:
        return;
    default:
        readProperty(call, ref, manager);
        return;
    }
}

void classicFileReferenceListNative(NativeCallInfo* call)
{
    ClassicPlayer* player = call->player;
    ClassicFileReferenceServices* services = classicFileReferenceServices(player);
    FileReferenceManager* manager = services ? services->fileReferenceManager() : nullptr;
    ScriptObject* list = call->thisAtom.isObject() ? call->thisAtom.objectValue() : nullptr;
    if (!manager || !list || call->methodIndex != kClassicBrowse)
        return;
    SecurityContext* context = player->currentSecurityContext();
    call->result.setBool(false);
    if (services->localFileReadDisabled(context) || services->uploadsBlocked(context))
        return;
    if (services->allowNetworking(context) == ClassicFileReferenceServices::kNetworkingNone ||
        !services->hasTrustedAccess(context))
        return;
    std::unique_ptr<FileFilterList> filters;
    if (!filtersOf(call, manager, &filters))
        return;
    // The list's owner is its native data (made on its first browse); an
    // object that carries other native data cannot be a list.
    const ScriptObjectInfo* info = list->info();
    ClassicOwnerObject* owner = nullptr;
    if (info && info->nativeDestructor == &destroyListOwner) {
        owner = reinterpret_cast<ClassicOwnerObject*>(info->nativeData);
    } else if (!info || (info->nativeData == 0 && !info->nativeDestructor)) {
        owner = new ClassicOwnerObject(player, list, services);
        list->setNativeData(reinterpret_cast<uintptr_t>(owner));
        list->setNativeDataDestructor(&destroyListOwner);
    } else {
        return;
    }
    ScriptObject* array = player->newArrayObject(0);
    if (!array)
        return;
    list->setVariable(player->internName("fileList"), ScriptAtom::object(array), 0);
    call->result.setBool(manager->browseMultipleClassic(owner, std::move(filters)));
}
