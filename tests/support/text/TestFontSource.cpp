/*
 * Serves font tables from memory through the callbacks of tykFontSource and counts the calls, so
 * that tests can check how a client loads and purges. The bytes in tables are the master; clients
 * get pointers into copies held in cached. A copy that is replaced or purged moves to retired,
 * which keeps its address valid until the source goes away.
 */
#include "tests/support/text/TestFontSource.h"

namespace tyk::test {

namespace {

// Valid only for sources that are TestFontSource objects, as the cast is unchecked.
TestFontSource* self(tykFontSource* source) { return static_cast<TestFontSource*>(source); }

const std::uint8_t* getTableData(tykStatus* status, tykFontSource* source, std::uintptr_t, std::uint32_t tag,
                                 std::uint32_t* length)
{
    // An earlier error stops the load; neither that nor a missing table counts in loads or sets
    // length.
    if (*status != 0)
        return nullptr;
    TestFontSource* s = self(source);
    auto found = s->tables.find(tag);
    if (found == s->tables.end())
        return nullptr;
    auto copy = std::make_unique<std::vector<std::uint8_t>>(found->second);
    // An empty vector may have a null data pointer, which a caller would take for a missing table;
    // reserving a byte gives it an address.
    if (copy->empty())
        copy->reserve(1);
    const std::uint8_t* data = copy->data();
    auto& slot = s->cached[tag];
    // Moving the unique_ptr leaves the bytes in place, so pointers from earlier loads still work.
    if (slot)
        s->retired.push_back(std::move(slot));
    slot = std::move(copy);
    *length = std::uint32_t(found->second.size());
    s->loads++;
    return data ? data : reinterpret_cast<const std::uint8_t*>("");
}

int hasTable(tykStatus*, tykFontSource* source, std::uintptr_t, std::uint32_t tag)
{
    return self(source)->tables.count(tag) ? 1 : 0;
}

std::uint32_t tableLength(tykStatus*, tykFontSource* source, std::uintptr_t, std::uint32_t tag)
{
    // Gives 0 for an empty table as for a missing one; hasTable tells them apart.
    auto found = self(source)->tables.find(tag);
    return found == self(source)->tables.end() ? 0 : std::uint32_t(found->second.size());
}

// A kind-1 source reads through readers over its own copies.
tykTableReader* createOwnReader(tykMemory* memory, tykStatus* status, tykFontSource* source, std::uintptr_t,
                                std::uint32_t tag)
{
    TestFontSource* s = self(source);
    auto found = s->tables.find(tag);
    if (found == s->tables.end())
        return nullptr;
    // Unlike getTableData, this shares one copy among readers until a purge. Bytes changed by
    // addTable in between show up only after that purge.
    auto& slot = s->cached[tag];
    if (!slot)
        slot = std::make_unique<std::vector<std::uint8_t>>(found->second);
    return tykTableReaderOverBytes(memory, status, slot->data(), std::int32_t(slot->size()));
}

void beginLoad(tykStatus*, tykFontSource* source, tykFont*) { self(source)->beginLoads++; }
void endLoad(tykStatus*, tykFontSource* source) { self(source)->endLoads++; }

void purgeCache(tykFontSource* source)
{
    TestFontSource* s = self(source);
    s->purges++;
    for (auto& [tag, copy] : s->cached)
        if (copy)
            s->retired.push_back(std::move(copy));
    s->cached.clear();
}

// Just counts: the test owns the object, so it can still read the counters afterwards.
void destroy(tykFontSource* source) { self(source)->destroyed++; }

} // namespace

TestFontSource::TestFontSource(tykMemory* mem, std::uint32_t sourceKind)
    : tykFontSource{0,
                    sourceKind,
                    nullptr,
                    nullptr,
                    nullptr,
                    tyk::test::hasTable,
                    tyk::test::tableLength,
                    nullptr,
                    tyk::test::purgeCache,
                    tyk::test::destroy,
                    mem}
{
    // Callbacks of the other kind stay null. The qualified names are needed because the members
    // hide the functions of the same name.
    if (sourceKind == tykSourceKindTables) {
        getTableData = tyk::test::getTableData;
        createReader = tykTableReaderCreate;
    } else {
        beginLoad = tyk::test::beginLoad;
        endLoad = tyk::test::endLoad;
        createReader = createOwnReader;
    }
}

TestFontSource::~TestFontSource() = default;

void TestFontSource::addTable(std::uint32_t tag, std::vector<std::uint8_t> bytes) { tables[tag] = std::move(bytes); }

} // namespace tyk::test
