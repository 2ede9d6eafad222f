// The path and host helpers used together the way a file manager and the web
// view use them: a file whose name holds non-ASCII characters is read
// through a path built from UTF-16, its name is listed in the system code
// page, and a host with a non-ASCII label is made ready for a URL.
#include "player/foundation/text/HostNameToAscii.h"
#include "player/foundation/text/ZinthFileString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint16_t> terminatedUnits(std::u16string_view text) {
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

// What the program prints: the file's content, the bytes of its name in the
// system code page, and the URL with the converted host.
void readNameAndHost(std::ostream& out, const std::string& folder, std::u16string_view fileName,
                     std::u16string_view host) {
    ZinthFileString name;
    name.assignUtf16(terminatedUnits(fileName).data());
    ZinthFileString path(folder.c_str());
    path.appendPath(name);

    if (FILE* file = std::fopen(path.utf8(), "rb")) {
        char content[64] = {};
        const size_t n = std::fread(content, 1, sizeof content - 1, file);
        std::fclose(file);
        out << "read: " << std::string(content, n) << "\n";
    } else {
        out << "read: cannot open " << path.utf8() << "\n";
    }

    ZinthFileString last;
    path.splitLastComponent(&last);
    out << "name bytes:";
    for (const char* p = last.mbcs(); *p; ++p) {
        out << ' ' << std::hex << std::uppercase << std::setw(2) << std::setfill('0')
            << static_cast<int>(static_cast<unsigned char>(*p));
    }
    out << std::dec << "\n";

    const std::vector<uint16_t> hostUnits(host.begin(), host.end());
    char ascii[kMaxHostBytes];
    int length = kMaxHostBytes;
    int error = 0;
    if (idnToAscii(hostUnits.data(), static_cast<int>(hostUnits.size()), ascii, &length, &error) == 0) {
        out << "url: http://" << std::string(ascii, static_cast<size_t>(length)) << "/\n";
    } else {
        out << "url: host conversion failed with " << error << "\n";
    }
}

TEST(FileNameAndHostTest, ReadsListsAndConverts) {
    std::string folderTemplate = (std::filesystem::temp_directory_path() / "zinth-paths-XXXXXX").string();
    ASSERT_NE(mkdtemp(folderTemplate.data()), nullptr);
    const std::filesystem::path folder(folderTemplate);
    // The file is made by its UTF-8 name, as the platform stores names.
    {
        std::ofstream file(folder / "caf\xC3\xA9-cr\xC3\xA8me.txt", std::ios::binary);
        file << "bonjour";
    }

    std::ostringstream out;
    readNameAndHost(out, folder.string(), u"caf\u00E9-cr\u00E8me.txt", u"www.b\u00FCcher.example");
    std::filesystem::remove_all(folder);

    EXPECT_EQ(out.str(),
              "read: bonjour\n"
              "name bytes: 63 61 66 8E 2D 63 72 8F 6D 65 2E 74 78 74\n"
              "url: http://www.xn--bcher-kva.example/\n");
}

}  // namespace
