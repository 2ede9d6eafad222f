// FileStream objects over real files of a temporary folder (the desktop
// fixture's player, File objects and files on disk), ByteArrays to read into
// and write from, a recorder of the stream's five event types with their
// numbers, and the player's message pump run until a condition holds.
#pragma once

#include "tests/api/desktop/DesktopFixture.h"

#include "api/events/EventObject.h"
#include "api/filesystem/FileStream.h"
#include "api/filesystem/FileStreamAsync.h"
#include "api/filesystem/FileStreamObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {

struct StreamEvent {
    std::string type;
    double first = 0;   // bytesLoaded, bytesPending or errorID
    double second = 0;  // bytesTotal
};

class FileStreamFixture : public DesktopFixture {
protected:
    FileStreamObject* stream()
    {
        FileStreamObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = static_cast<FileStreamObject*>(
                toplevel->constructWithSignature(toplevel->resolveClassById(kFileStreamClassId), ""));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made ? keep(made) : nullptr;
    }
    ByteArrayObject* bytes(const std::string& content = "")
    {
        auto* made = keep(static_cast<ByteArrayObject*>(toplevel->constructWithSignature(toplevel->byteArrayClass(), "")));
        fill(made, content);
        return made;
    }
    // The array holds exactly the content.
    static ByteArrayObject* fill(ByteArrayObject* array, const std::string& content)
    {
        ByteArray& a = array->byteArray();
        a.setLength(static_cast<uint32_t>(content.size()));
        if (!content.empty())
            std::memcpy(a.writableBuffer(), content.data(), content.size());
        a.setPosition(0);
        return array;
    }
    std::string contentOf(ByteArrayObject* array)
    {
        ByteArray& a = array->byteArray();
        return std::string(reinterpret_cast<const char*>(a.writableBuffer()), a.length());
    }
    static std::string pattern(size_t n, uint32_t seed = 0)
    {
        std::string out(n, '\0');
        uint32_t x = seed * 2654435761u + 12345u;
        for (size_t i = 0; i < n; ++i) {
            x = x * 1103515245u + 12345u;
            out[i] = static_cast<char>(x >> 24);
        }
        return out;
    }

    // Records every event of the five types on the stream; each recorded
    // event then runs the action of its type, if any.
    void record(FileStreamObject* s, std::vector<StreamEvent>* log,
                std::function<void(const StreamEvent&)> action = {})
    {
        TestListener* l = listener([this, log, action](EventObject* e) {
            StreamEvent heard;
            heard.type = text(e->get_type());
            if (heard.type == "ioError")
                heard.first = core->atomToNumber(toplevel->getPublicProperty(e, "errorID"));
            if (heard.type == "progress") {
                heard.first = core->atomToNumber(toplevel->getPublicProperty(e, "bytesLoaded"));
                heard.second = core->atomToNumber(toplevel->getPublicProperty(e, "bytesTotal"));
            }
            if (heard.type == "outputProgress") {
                heard.first = core->atomToNumber(toplevel->getPublicProperty(e, "bytesPending"));
                heard.second = core->atomToNumber(toplevel->getPublicProperty(e, "bytesTotal"));
            }
            log->push_back(heard);
            if (action)
                action(heard);
        });
        for (const char* type : {"ioError", "progress", "outputProgress", "complete", "close"})
            listen(s, type, l);
    }
    static std::vector<std::string> typesOf(const std::vector<StreamEvent>& log)
    {
        std::vector<std::string> types;
        for (const StreamEvent& e : log)
            types.push_back(e.type);
        return types;
    }
    static size_t countOf(const std::vector<StreamEvent>& log, const std::string& type)
    {
        size_t n = 0;
        for (const StreamEvent& e : log)
            n += e.type == type;
        return n;
    }

    // Pumps the player's messages until the condition holds (false when it
    // does not within the seconds given).
    bool pumpUntil(const std::function<bool()>& done, int seconds = 120)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            player->asyncManager()->pump(50);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // Pumps until a "close" or an "ioError" arrived.
    bool pumpUntilEnded(const std::vector<StreamEvent>& log, int seconds = 120)
    {
        return pumpUntil([&] { return countOf(log, "close") + countOf(log, "ioError") > 0; }, seconds);
    }
    std::string fileSlice(const std::string& name, size_t from, size_t count)
    {
        const std::string all = readFile(name);
        return from >= all.size() ? std::string() : all.substr(from, count);
    }
};

}  // namespace tolvane
