// A 1 MB local shared object written (flush: image, temporary file, sync,
// rename, folder sync) and read (file, checks, classic values, first image)
// against SQLite keeping the same file image as one row (INSERT OR REPLACE
// with synchronous=FULL; a select of the row), in one temporary folder.
#include "tests/support/classic/TestClassicPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "storage/sharedobjects/SharedDataLinks.h"
#include "storage/sharedobjects/SharedObject.h"
#include "storage/sharedobjects/SharedObjectFiles.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The classic test player on the page heap and a non-incremental collector
// (made once, never torn down).
TestClassicPlayer* benchPlayer() {
    // The lambda runs on the first call only; later calls return the same player.
    static TestClassicPlayer* player = [] {
        Krgc::GCHeapConfig config;
        // The heap instance has to exist before the next statements, as the collector is
        // constructed on GCHeap::instance().
        Krgc::GCHeap::initInstance(config);
        // Static because the player holds what opaque() returns long after this lambda has ended.
        static FakeSecurityContext context;
        auto* made = new TestClassicPlayer(new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental));
        made->current = context.opaque();
        made->linkReleaser = freeParentLinks;
        return made;
    }();
    return player;
}

// The host side of the shared object store, cut down to what the cases need: the shared test
// player, a real file layer and the documents folder. The other answers are constants, with no
// connection, no script global and no caller context, so nothing outside the store adds to the
// times.
class BenchServices final : public SharedObjectPlayerServices {
public:
    explicit BenchServices(std::string documents) : m_documents(std::move(documents)) {}
    ClassicPlayer* sharedObjectClassicPlayer() override { return benchPlayer(); }
    SharedObjectFiles& sharedObjectFiles() override { return m_files; }
    int32_t sharedObjectStorageLimit(const std::string&) override { return -2; }
    bool sharedObjectDocumentsFolder(std::string& out) override {
        out = m_documents;
        return true;
    }
    bool sharedObjectRandomBytes(uint8_t* out, int n) override {
        for (int i = 0; i < n; ++i) {
            // A fixed sequence cut to eight bits: 0, 11, 22 and so on, with index 24 giving 264,
            // stored as 8. Every run therefore gets the same bytes.
            out[i] = static_cast<uint8_t>(i * 11);
        }
        return true;
    }
    bool sharedObjectHeapAborting() override { return false; }
    bool sharedObjectCallerContext(SharedObjectContext&) override { return false; }
    int32_t sharedObjectAllowNetworking() override { return 0; }
    bool allowsLocalSharedObjects() override { return true; }
    bool sharedObjectCallMethod(ScriptObject*, const char*, const ScriptAtom*, int) override { return false; }
    ScriptObject* sharedObjectGlobal() override { return nullptr; }
    void sharedObjectReap() override {}
    SharedObjectConnection* sharedObjectConnectionOf(ScriptObject*) override { return nullptr; }
    // 24 frames a second, about 41.67 ms a frame.
    double sharedObjectFrameIntervalMs() override { return 1000.0 / 24; }

private:
    SharedObjectFiles m_files;
    std::string m_documents;
};

// The fixture the cases share: one object filled once, its file on disk and a copy of that file's
// bytes. The cases that reset the object load it again in the same pass, so the object is handed
// on filled to whichever case runs next. Built on first use, and never destroyed.
struct Bench {
    static Bench& instance() {
        static Bench* shared = new Bench;
        return *shared;
    }
    std::string folder;
    std::unique_ptr<BenchServices> services;
    std::unique_ptr<SharedObjectRegistry> registry;
    SharedObjectContext context;
    SharedObjectPaths paths;
    SharedObject* object = nullptr;
    std::vector<uint8_t> image;

private:
    Bench() {
        // mkdtemp writes the final name over the X characters in place, so the pattern has to be a
        // writable string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "sobench-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern : std::string(".");
        services = std::make_unique<BenchServices>(folder);
        // The registry gets a bare pointer to the services, so they are made first and must live
        // as long as it does.
        registry = std::make_unique<SharedObjectRegistry>(services.get());
        context.url = context.rootUrl = "http://example.com/game.swf";
        context.domain = "example.com";
        // Fills paths, which createLocal takes below.
        SharedObject::buildPaths(*registry, context, nullptr, nullptr, nullptr, "game", true, false, &paths);
        TestClassicPlayer* player = benchPlayer();
        object = registry->createLocal(paths, context, "game", player->keep(player->newScriptObject(0)), false);
        // The values go under the object's data variable, so this relies on createLocal having
        // made one.
        ScriptObject* data = object->m_object->findVariableByCString("data")->m_value.atom().objectValue();
        // About 1 MB: 50,000 numbers in an array and 100 texts of 3,000 bytes.
        ScriptObject* list = player->newArrayObject(0);
        // Entry 3 holds 0.75 and entry 4 holds 1. The texts come to 300,000 bytes, so the larger
        // part of the image is this array.
        for (int i = 0; i < 50000; ++i) {
            list->setVariable(player->internIndexName(i), player->number(i * 0.25), 0);
        }
        data->setVariable(player->name("list"), TestClassicPlayer::objectAtom(list), 0);
        const std::string text(3000, 't');
        for (int i = 0; i < 100; ++i) {
            data->setVariable(player->name(("text" + std::to_string(i)).c_str()), player->string(text.c_str()), 0);
        }
        // Raised by hand before the flush, as in the write case, so the outcome does not depend on
        // how an earlier step left the flag.
        object->m_dirty = true;
        object->flush(0, false);
        // Read back from the file just flushed, so the image is exactly what the store put on
        // disk. It is the SQLite row's value, the input of the decode case and the byte count
        // behind the reported rates; an unreadable file would leave it empty.
        std::ifstream in(object->m_file, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Bench::instance().folder, ignored);
        });
    }
};

// The whole write path on unchanged values: each pass builds the image again and stores it again.
void BM_SharedObjectWrite(benchmark::State& state) {
    Bench& b = Bench::instance();
    for (auto _ : state) {
        b.object->m_dirty = true;
        benchmark::DoNotOptimize(b.object->flush(0, false));
    }
    // Counts the bytes of the fixture's file image, as the other cases do, so the rates of both
    // sides have the same base.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
    state.counters["file_bytes"] = static_cast<double>(b.image.size());
}

void BM_SharedObjectRead(benchmark::State& state) {
    Bench& b = Bench::instance();
    for (auto _ : state) {
        // Reset, file name and load belong together in this order: each pass drops the values of
        // the one before and names the file again, so no load starts from the result of an earlier
        // one. The reset is part of the measured time.
        b.object->resetData();
        b.object->m_existingFile = b.object->m_file;
        b.object->load(std::string());
        benchmark::DoNotOptimize(b.object->m_image.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
}

// The two halves of the write and the read: the image built in memory alone,
// and the image decoded from memory alone (the rest is file work).
void BM_SharedObjectSerializeOnly(benchmark::State& state) {
    Bench& b = Bench::instance();
    for (auto _ : state) {
        // A new writer each pass, owned here, so its allocation and release are timed and no
        // buffer is carried over.
        std::unique_ptr<WKScriptVariableParser> writer(b.object->newWriter());
        // Passed by address to serialize, so it is set afresh for each call.
        bool empty = true;
        benchmark::DoNotOptimize(b.object->serialize(*writer, &empty));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
}

// The image as the flush builds it: in a writer with the room of the last
// image taken at once.
void BM_SharedObjectSerializeSized(benchmark::State& state) {
    Bench& b = Bench::instance();
    for (auto _ : state) {
        // The only difference from the case above is the call that makes the writer, so the gap
        // between the two times is what taking the room at once saves. The flush in the fixture
        // has already produced a last image to take the size from.
        std::unique_ptr<WKScriptVariableParser> writer(b.object->newImageWriter());
        bool empty = true;
        benchmark::DoNotOptimize(b.object->serialize(*writer, &empty));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
}

void BM_SharedObjectDecodeOnly(benchmark::State& state) {
    Bench& b = Bench::instance();
    for (auto _ : state) {
        // Clears what the previous pass decoded, so each decode fills an emptied object; the time
        // includes this reset.
        b.object->resetData();
        benchmark::DoNotOptimize(b.object->loadImage(b.image.data(), b.image.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
}

// One connection with its two statements, prepared once and reused. Each SQLite case makes its own
// peer, but they open the same file in the fixture's folder, so a peer may find the table and row
// of an earlier one.
struct SqlitePeer {
    sqlite3* db = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* get = nullptr;
    SqlitePeer() {
        const std::string path = Bench::instance().folder + "/peer.db";
        sqlite3_open(path.c_str(), &db);
        // Runs before the prepares, which fail on a missing table. The synchronous setting belongs
        // to the connection and not to the file, so each peer sets it; the table is made only if
        // an earlier peer has not done so.
        sqlite3_exec(db, "pragma synchronous=FULL; create table if not exists so(key text primary key, value blob)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "insert or replace into so(key, value) values (?, ?)", -1, &put, nullptr);
        sqlite3_prepare_v2(db, "select value from so where key = ?", -1, &get, nullptr);
    }
    ~SqlitePeer() {
        // Both statements go before the connection, because sqlite3_close refuses to close while a
        // prepared statement remains.
        sqlite3_finalize(put);
        sqlite3_finalize(get);
        sqlite3_close(db);
    }
    // INSERT OR REPLACE of the object's row.
    int store(const uint8_t* bytes, size_t n) {
        // SQLITE_STATIC makes no copy, so the caller's bytes must stay in place until the step is
        // over. No transaction is open, so the step also commits and a store carries its own sync.
        // The result is SQLITE_DONE on success.
        sqlite3_bind_text(put, 1, kKey, -1, SQLITE_STATIC);
        sqlite3_bind_blob(put, 2, bytes, static_cast<int>(n), SQLITE_STATIC);
        const int result = sqlite3_step(put);
        sqlite3_reset(put);
        return result;
    }
    // The row's bytes handed to use while the statement holds them.
    template <class Use>
    void select(Use use) {
        // The blob pointer is valid only until the reset below, so use has to copy or decode the
        // bytes before it returns. Without a row, use is not called.
        sqlite3_bind_text(get, 1, kKey, -1, SQLITE_STATIC);
        if (sqlite3_step(get) == SQLITE_ROW) {
            use(static_cast<const uint8_t*>(sqlite3_column_blob(get, 0)),
                static_cast<size_t>(sqlite3_column_bytes(get, 0)));
        }
        sqlite3_reset(get);
    }
    // One key for every store, so repeated writes replace a single row and the table does not grow
    // with the number of passes.
    static constexpr const char* kKey = "/example.com/game/game.swf";
};

void BM_SqliteWriteRow(benchmark::State& state) {
    Bench& b = Bench::instance();
    // Made outside the loop, so opening the file and preparing the statements are not timed.
    SqlitePeer peer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(peer.store(b.image.data(), b.image.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
}

void BM_SqliteReadRow(benchmark::State& state) {
    Bench& b = Bench::instance();
    SqlitePeer peer;
    // Puts the row in place untimed, so this case also works when it is run alone, with no write
    // case before it.
    peer.store(b.image.data(), b.image.size());
    std::vector<uint8_t> copy;
    for (auto _ : state) {
        // The copy gives the caller its own bytes, as the file read does. The vector keeps its
        // capacity, so passes after the first need no new allocation.
        peer.select([&](const uint8_t* bytes, size_t n) { copy.assign(bytes, bytes + n); });
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
}

// Like with like: each side with the same work around its storage. The
// store's file work alone (the image written whole with its syncs and
// rename; the file read whole) against the row's, and the row's with the
// classic image built before the insert and decoded after the select.
void BM_SharedObjectWriteFileOnly(benchmark::State& state) {
    Bench& b = Bench::instance();
    for (auto _ : state) {
        // Hands over the finished image, so neither the values nor the dirty flag play a part
        // here.
        benchmark::DoNotOptimize(b.object->writeFile(b.image.data(), static_cast<uint32_t>(b.image.size()), false));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
}

void BM_SharedObjectReadFileOnly(benchmark::State& state) {
    Bench& b = Bench::instance();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        // 64u << 20 is 67,108,864, far above the image of about 1 MB. The vector lives outside the
        // loop and can be reused by each read.
        benchmark::DoNotOptimize(b.services->sharedObjectFiles().readFile(b.object->m_file, bytes, 64u << 20));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
}

void BM_SqliteWriteRowWithImage(benchmark::State& state) {
    Bench& b = Bench::instance();
    SqlitePeer peer;
    for (auto _ : state) {
        // The writer owns the buffer that store binds without copying, so it must outlive that
        // call. The length stored is the one serialize returns.
        std::unique_ptr<WKScriptVariableParser> writer(b.object->newWriter());
        bool empty = true;
        const uint32_t length = b.object->serialize(*writer, &empty);
        benchmark::DoNotOptimize(peer.store(writer->buffer(), length));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
}

void BM_SqliteReadRowDecoded(benchmark::State& state) {
    Bench& b = Bench::instance();
    SqlitePeer peer;
    peer.store(b.image.data(), b.image.size());
    for (auto _ : state) {
        b.object->resetData();
        // Decodes straight from SQLite's own memory while the row is held, without the copy that
        // BM_SqliteReadRow makes.
        peer.select([&](const uint8_t* bytes, size_t n) { benchmark::DoNotOptimize(b.object->loadImage(bytes, n)); });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.image.size()));
}

// Each store case is followed by the SQLite case that does the same work around its storage; the
// three memory-only cases come last and have no peer.
BENCHMARK(BM_SharedObjectWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteWriteRowWithImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedObjectWriteFileOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteWriteRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedObjectRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReadRowDecoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedObjectReadFileOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReadRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedObjectSerializeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedObjectSerializeSized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedObjectDecodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
