#include "shell/ios/runtime/DescriptorStartUp.h"

#include "api/desktop/ApplicationObject.h"
#include "api/desktop/WindowObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/filesystem/FileObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/found/Bundle.h"
#include "host/found/Paths.h"
#include "platform/files/CTFileManager.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/text/ZinthFileString.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/DomainEnv.h"
#include "player/security/OSXFileManager.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/runtime/BoundedFileRead.h"
#include "shell/ios/runtime/ApplicationPaths.h"
#include "shell/ios/runtime/OXURuntime.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"

namespace runtime {

namespace {

struct NamespaceVersion {
    const char* version;
    int32_t api;
};

constexpr NamespaceVersion kNamespaceTable[] = {
    {"1.0", 661}, {"1.1", 661}, {"1.5", 663}, {"1.5.1", 664}, {"1.5.2", 666},
    {"1.5.3", 666}, {"2.0", 668}, {"2.5", 669}, {"2.6", 671},
};

std::string currentDirectoryPath()
{
    CTFileManager files;
    ZinthFileString current;
    if (files.getCurrentDirectory(current))
        return current.utf8();
    return host::Paths::currentDirectory();
}

bool beginsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

tolvane::String* vmString(tolvane::PlayerAvmCore* core, const std::string& text)
{
    return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                                   false);
}

// Opens the initial window on the content URL and starts the root movie's
// load.
tolvane::ScriptObject* openInitialWindow(OXURuntime& runtime, const std::string& contentUrl, const std::string& title,
                                         tolvane::ScriptObject* options, int32_t maxSWFMajorVersion,
                                         const std::string& namespaceURI)
{
    tolvane::PlayerAvmCore* core = runtime.core();
    core->setConfiguredApiVersion(DescriptorStartUp::apiVersionForNamespace(namespaceURI));
    tolvane::ScriptObject* window = runtime.newNativeWindow(options, vmString(core, title));
    runtime.setInitialWindow(dynamic_cast<tolvane::WindowObject*>(window));
    runtime.setMaxSWFMajorVersion(maxSWFMajorVersion);
    CTPlayer* player = runtime.player();
    // A transfer answered in place (the embedded movie, a bundle file) ends
    // now: its bytes reach the root movie before the first frame.
    if (player->openContentURL(contentUrl.c_str(), CorePlayer::kContentURLCodePage, nullptr))
        player->CorePlayer::processLoadResults(false);
    return window;
}

void startInitialWindow(OXURuntime& runtime, CTAppDescriptor& descriptor, tolvane::ApplicationObject* application)
{
    tolvane::PlayerAvmCore* core = runtime.core();
    tolvane::PlayerToplevel* top = runtime.toplevel();
    // The option names belong to the descriptor's API version: it is in
    // force before the options are made.
    core->setConfiguredApiVersion(DescriptorStartUp::apiVersionForNamespace(descriptor.namespaceURI()));
    tolvane::ScriptObject* options =
        top->constructWithSignature(top->resolveClassById(Runtime::kWindowInitOptionsClassId), "");
    top->setPublicProperty(options, "type", vmString(core, "normal")->toAtom());
    top->setPublicProperty(options, "systemChrome", vmString(core, "standard")->toAtom());
    for (const char* flag : {"transparent", "minimizable", "maximizable", "resizable"})
        top->setPublicProperty(options, flag, tolvane::kFalseAtom);

    const DescriptorStartUp::InitialContent content =
        DescriptorStartUp::initialContentFor(descriptor.initialWindowContent(), currentDirectoryPath());
    if (application) {
        tolvane::ScriptObject* directory = runtime.newFile(vmString(core, content.applicationDirectory));
        application->setApplicationDirectory(static_cast<tolvane::FileObject*>(directory));
    }
    runtime.createRootSecurityContext(content.contentUrl.c_str(), top);
    if (ScriptPlayer* root = runtime.player()->rootMovie())
        root->m_domainEnv = runtime.applicationDomainEnv();
    openInitialWindow(runtime, content.contentUrl, descriptor.initialWindowTitle(), options,
                      descriptor.maxSWFMajorVersion(), descriptor.namespaceURI());
}

}  // namespace

int32_t DescriptorStartUp::apiVersionForNamespace(const std::string& namespaceURI)
{
    const std::string prefix = std::string(kDescriptorNamespace) + "/";
    for (const NamespaceVersion& row : kNamespaceTable) {
        if (namespaceURI == prefix + row.version)
            return row.api;
    }
    return kDefaultApiVersion;
}

DescriptorStartUp::InitialContent DescriptorStartUp::initialContentFor(const std::string& initialWindowContent,
                                                                      const std::string& currentDirectory)
{
    const bool web = beginsWith(initialWindowContent, "http://");
    const std::string base = currentDirectory == "/" ? host::Paths::homeDirectory() : currentDirectory;
    const std::string path =
        host::Paths::appendingPathComponent(base, web ? std::string(kTestModeDescriptorPath) : initialWindowContent);
    InitialContent content;
    content.applicationDirectory = host::Paths::deletingLastPathComponent(path);
    content.fileName = host::Paths::lastPathComponent(path);
    content.contentUrl = web ? initialWindowContent : "app:/" + content.fileName;
    return content;
}

std::vector<std::string> DescriptorStartUp::invokeArguments(const std::vector<std::string>& arguments,
                                                            const std::optional<std::string>& urlToOpen)
{
    if (urlToOpen)
        return {*urlToOpen};
    std::vector<std::string> out;
    bool after = false;
    for (const std::string& argument : arguments) {
        if (after)
            out.push_back(argument);
        else if (argument == "--")
            after = true;
    }
    return out;
}

std::optional<std::string> DescriptorStartUp::readDescriptor(const std::string& path, size_t limit)
{
    std::vector<uint8_t> bytes;
    if (!readBoundedFile(path, limit, bytes))
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

std::string DescriptorStartUp::descriptorPath()
{
    std::shared_ptr<host::Bundle> bundle = host::Bundle::main();
    const std::string root = bundle ? bundle->path() : currentDirectoryPath();
    return host::Paths::appendingPathComponent(
        host::Paths::appendingPathComponent(host::Paths::appendingPathComponent(root, "META-INF"), "OXU"),
        "application.xml");
}

void DescriptorStartUp::run(OXURuntime& runtime, const std::vector<std::string>& arguments)
{
    tolvane::PlayerAvmCore* core = runtime.core();
    tolvane::PlayerToplevel* top = runtime.toplevel();
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
    if (!core || !top || !descriptor || !runtime.player())
        return;
    tolvane::ExceptionFrame frame;
    frame.run(
        core,
        [&] {
            frame.catchAction = tolvane::ExceptionFrame::kCatch;
            tolvane::MethodFrameGuard method(core, top->playerglobalEnv());
            // A missing, unreadable or oversized file leaves the application
            // without a descriptor; a malformed one raises here and ends the
            // start-up.
            tolvane::ScriptObject* xml = nullptr;
            if (const std::optional<std::string> text = readDescriptor(descriptorPath()))
                xml = top->constructWithSignature(top->xmlClass(), "S", vmString(core, *text));
            descriptor->setArgs(arguments);
            // The application's own folders are named after its id.
            OSXFileManager::setApplicationId(descriptor->appID().c_str());
            runtime.setUpApplication(top, vmString(core, descriptor->appID()), core->kEmptyString);
            auto* application = dynamic_cast<tolvane::ApplicationObject*>(core->nativeApplication());
            if (application) {
                if (xml)
                    application->setApplicationDescriptor(reinterpret_cast<tolvane::XMLObject*>(xml));
                application->setApplicationVersion(vmString(core, descriptor->version()));
                application->setStoragePath(localStoreDirectoryString(core, top));
                application->setApplicationIdPrefix(storagePrefixString(core));
                OXURuntime* owner = &runtime;
                application->setStartupContinuation([owner](tolvane::ApplicationObject*) {
                    if (tolvane::WindowObject* window = owner->initialWindow())
                        window->activate();
                });
            }
            runtime.setResolveURLAgainstRootSWF(descriptor->resolveURLAgainstRootSWF() != 0);
            startInitialWindow(runtime, *descriptor, application);
        },
        [](tolvane::Exception*) {});
    // The start-up events: a listener the movie adds later still hears them.
    if (runtime.initialWindow())
        dispatchStartUpInvoke(runtime);
}

bool DescriptorStartUp::dispatchStartUpInvoke(OXURuntime& runtime)
{
    tolvane::PlayerAvmCore* core = runtime.core();
    tolvane::PlayerToplevel* top = runtime.toplevel();
    tolvane::ApplicationObject* application = runtime.application();
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
    if (!core || !top || !application || !descriptor)
        return false;
    runtime.countStartUpInvoke();
    tolvane::ExceptionFrame frame;
    return frame.run(
        core,
        [&] {
            frame.catchAction = tolvane::ExceptionFrame::kCatch;
            tolvane::MethodFrameGuard method(core, top->playerglobalEnv());
            // The initial window's stage hears "resize" before the window
            // shows: content lays itself out for the window's size.
            if (tolvane::WindowObject* window = runtime.initialWindow()) {
                if (tolvane::ScriptObject* stage = window->getStage())
                    runtime.player()->dispatchStageEvent(stage, "resize");
                window->activate();
            }
            tolvane::ScriptObject* status = top->constructWithSignature(
                top->resolveClassById(tolvane::EventDispatcherObject::kStatusEventClassId), "SbbSS",
                core->internConstantCString("status"), 0, 0, core->internConstantCString("primary"),
                core->internConstantCString("status"));
            top->callMethodWithSignature(application, "dispatchEvent", "o", status);
            tolvane::ScriptObject* current = runtime.newFile(vmString(core, currentDirectoryPath()));
            auto* list = static_cast<tolvane::ArrayClass*>(top->arrayClass.value())->newArray();
            for (const std::string& argument : invokeArguments(descriptor->args(), descriptor->urlToOpen())) {
                const tolvane::Atom value = vmString(core, argument)->toAtom();
                list->push(&value, 1);
            }
            tolvane::ScriptObject* invoke =
                runtime.newInvokeEvent(core->internConstantCString("invoke"), false, false, current, list,
                                       core->internConstantCString("standard"));
            top->callMethodWithSignature(application, "dispatchEvent", "o", invoke);
        },
        [](tolvane::Exception*) {});
}

}  // namespace runtime
