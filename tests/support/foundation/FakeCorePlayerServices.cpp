#include "tests/support/foundation/FakeCorePlayerServices.h"

#include "player/foundation/text/ZinthString.h"

#include <fstream>

namespace {

class CountedVirtualGlobals final : public VirtualGlobals {
public:
    explicit CountedVirtualGlobals(std::shared_ptr<std::atomic<int>> deleted) : m_deleted(std::move(deleted)) {}
    ~CountedVirtualGlobals() override { m_deleted->fetch_add(1); }

private:
    std::shared_ptr<std::atomic<int>> m_deleted;
};

}  // namespace

void FakeCorePlayerServices::notifyMainThread(NetworkASync* receiver)
{
    m_notifyCount.fetch_add(1);
    if (onNotify)
        onNotify(receiver);
}

void FakeCorePlayerServices::readConfigurationFile(const char* path)
{
    configurationPathsRead.emplace_back(path);
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            configuration[line.substr(0, equals)] = line.substr(equals + 1);
    }
}

bool FakeCorePlayerServices::configurationFolder(ZinthString& out)
{
    if (!hasFolder)
        return false;
    out = folder.c_str();
    return true;
}

VirtualGlobals* FakeCorePlayerServices::createVirtualGlobals()
{
    ++virtualGlobalsCreated;
    return new CountedVirtualGlobals(virtualGlobalsDeleted);
}
