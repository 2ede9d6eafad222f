// The application's start-up once the machine is entered: the descriptor
// "META-INF/OXU/application.xml" read into the NativeApplication, the
// application's identity, version and storage handed over, the initial
// window opened on its content URL, the root movie's load started, and the
// start-up "status" and "invoke" events dispatched.
#pragma once

#include "shell/ios/CTAppDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runtime {

class OXURuntime;

class DescriptorStartUp {
public:
    // The namespace of application descriptors, before "/" and the version.
    static constexpr const char* kDescriptorNamespace = kApplicationDescriptorNamespace;
    // The API version of a namespace outside the table.
    static constexpr int32_t kDefaultApiVersion = 659;
    // The largest descriptor read; a larger file counts as none.
    static constexpr size_t kMaxDescriptorBytes = 1024 * 1024;
    // The descriptor path below the application directory for web content.
    static constexpr const char* kTestModeDescriptorPath = "OXU.app/TestApps/URL/application.xml";

    // The API version of a descriptor namespace (exact comparison).
    static int32_t apiVersionForNamespace(const std::string& namespaceURI);

    // Where the initial window's content leads: its URL and the application
    // directory (the folder of the content's path).
    struct InitialContent {
        std::string contentUrl;
        std::string applicationDirectory;
        std::string fileName;
    };
    // currentDirectory "/" stands for the home directory.
    static InitialContent initialContentFor(const std::string& initialWindowContent,
                                            const std::string& currentDirectory);

    // The arguments of the start-up invoke event: the URL to open alone when
    // there is one, else everything after the first "--".
    static std::vector<std::string> invokeArguments(const std::vector<std::string>& arguments,
                                                    const std::optional<std::string>& urlToOpen);

    // The descriptor's text: none when the file is missing, unreadable, not
    // a regular file or larger than the limit.
    static std::optional<std::string> readDescriptor(const std::string& path, size_t limit = kMaxDescriptorBytes);
    // The descriptor's path in the bundle.
    static std::string descriptorPath();

    // The start-up with the arguments of the delegate's entry; inside the
    // entry protocol. A script error ends it quietly.
    static void run(OXURuntime& runtime, const std::vector<std::string>& arguments);
    // The start-up events: "resize" on the initial window's stage, the
    // window's activation, "status" and "invoke" on the application;
    // false when a script error ended it.
    static bool dispatchStartUpInvoke(OXURuntime& runtime);
};

}  // namespace runtime
