#pragma once
// A font source over tables held in memory, for tests. As a kind-0 source it
// hands out a fresh copy of a table on each load (as a platform source that
// caches table copies does) and drops its cached copies on purge; copies a
// purge drops stay allocated until the source is destroyed, so that a reader
// that keeps a locked range can still read it. As a kind-1 source it counts
// beginLoad and endLoad and makes readers over its copies itself.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "text/services/tykFontSource.h"
#include "text/services/tykTableReader.h"

namespace tyk::test {

struct TestFontSource : tykFontSource {
    explicit TestFontSource(tykMemory* memory, std::uint32_t kind = tykSourceKindTables);
    ~TestFontSource();

    void addTable(std::uint32_t tag, std::vector<std::uint8_t> bytes);

    std::map<std::uint32_t, std::vector<std::uint8_t>> tables;
    std::map<std::uint32_t, std::unique_ptr<std::vector<std::uint8_t>>> cached;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> retired;
    int loads = 0;        // getTableData calls that returned data
    int purges = 0;
    int beginLoads = 0;
    int endLoads = 0;
    int destroyed = 0;
};

} // namespace tyk::test
