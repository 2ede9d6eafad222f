#include "tests/support/foundation/FakeCorePlayerServices.h"

#include "player/foundation/tables/VarHashTable.h"
#include "player/foundation/text/StringRep16.h"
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

// ---- Strings and character sets

FakeCorePlayerServices::FakeCorePlayerServices(Krgc::GC* gc, int version)
    : version(version), m_gc(gc), m_root(std::make_unique<Krgc::GCRoot>(gc, nullptr, 0))
{
    keep(StringRep16::createPlayerEmptyString(gc));
}

FakeCorePlayerServices::~FakeCorePlayerServices() = default;

void FakeCorePlayerServices::keep(StringRep16* s)
{
    m_strings.push_back(s);
    m_root->setRange(m_strings.data(), m_strings.size() * sizeof(StringRep16*));
}

StringRep16* FakeCorePlayerServices::internStringRep(StringRep16* s)
{
    ++internCalls;
    if (s->isEmpty())
        return emptyStringRep16();
    for (size_t i = 1; i < m_strings.size(); ++i) {
        if (StringRep16::compare(m_strings[i], s) == 0)
            return m_strings[i];
    }
    keep(s);
    return s;
}

std::vector<StringRep16*> FakeCorePlayerServices::interned() const
{
    if (m_strings.empty())
        return {};
    return {m_strings.begin() + 1, m_strings.end()};
}

void FakeCorePlayerServices::adoptCharsetTable(VarHashTable* table)
{
    ++charsetTablesAdopted;
    m_charsetTable.reset(table);
}

void FakeCorePlayerServices::VarHashTableDeleter::operator()(VarHashTable* table) const
{
    delete table;
}
