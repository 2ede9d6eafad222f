// Real files written by ffmpeg once per test program into a temporary
// folder, with what ffprobe reports about them. Tests that need them skip
// with a message when ffmpeg or ffprobe is missing.
#pragma once

#include "media/streams/files/BaseIO.h"
#include "media/streams/files/MP4File.h"
#include "player/security/OSXFileManager.h"
#include "TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace streamfiles {

using Record = std::map<std::string, std::string>;

// Wraps text in single quotes so that the shell reads it as one literal word. A quote inside
// closes the string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
inline std::string shellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the command in a shell and collects its standard output. The exit status is not looked at,
// and a pipe that cannot be opened gives an empty string, so callers notice a failed command only
// as missing or short output.
inline std::string capture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t got;
        // fread returns 0 both at the end and on an error, and either one ends the loop. Appending
        // by count keeps zero bytes in the output.
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

// ffprobe's compact output (key=value fields separated by '|'), one record a line.
inline std::vector<Record> compactRecords(const std::string& text)
{
    std::vector<Record> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        Record record;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            // The split is at the first '=', so a value may contain more of them. A field without
            // any '=' is dropped.
            const size_t eq = field.find('=');
            if (eq != std::string::npos)
                record[field.substr(0, eq)] = field.substr(eq + 1);
        }
        records.push_back(record);
    }
    return records;
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty vector, not
// an error.
inline std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Owns the temporary folder and the files in it. The constructor does all the writing, and
// afterwards the tests only look up paths and run ffprobe on them.
class RealFiles {
public:
    // The static is built on the first call, so ffmpeg runs when a test first asks for the files,
    // and later tests reuse them.
    static RealFiles& instance()
    {
        static RealFiles files;
        return files;
    }

    bool available() const { return m_available; }
    const std::string& why() const { return m_why; }
    std::string path(const std::string& name) const { return m_folder.file(name); }
    OSXFileManager& manager() { return m_manager; }

    // Without the edit lists: the tables as the file stores them.
    std::vector<Record> streams(const std::string& name) const
    {
        // With p=0 ffprobe leaves out the section name at the start of a line, so the first field
        // is a key=value pair like the rest. Dispositions come out under keys such as
        // disposition:attached_pic.
        return compactRecords(capture("ffprobe -v error -ignore_editlist 1 -show_entries stream=index,codec_type,codec_name,time_base,"
                                      "duration_ts,profile,level,width,height:stream_disposition=attached_pic "
                                      "-of compact=p=0 " + shellQuote(path(name))));
    }
    std::vector<Record> packets(const std::string& name) const
    {
        // One record per packet, with dts in ticks of the stream's time base. The pos field can be
        // N/A, so check it before converting it to a number.
        return compactRecords(capture("ffprobe -v error -ignore_editlist 1 -show_entries packet=stream_index,pos,size,dts -of compact=p=0 " +
                                      shellQuote(path(name))));
    }

private:
    // Each early return leaves m_available false and a reason in m_why, which becomes the skip
    // message of the tests.
    RealFiles() : m_manager(m_folder.path().c_str())
    {
        if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0) {
            m_why = "ffmpeg or ffprobe is not installed (apt-get install ffmpeg)";
            return;
        }
        const std::string dir = shellQuote(m_folder.path());
        // The stream is a temporary: it is closed at the end of this statement, so the subtitles
        // are on disk before ffmpeg reads them.
        std::ofstream(m_folder.file("subs.srt")) << "1\n00:00:01,000 --> 00:00:02,500\nFirst line\n\n"
                                                   "2\n00:00:04,000 --> 00:00:05,000\nSecond line\n";
        // Changing into the folder first lets the commands below use bare file names. The -nostdin
        // option keeps ffmpeg from reading the test program's input, and -y lets it overwrite
        // without asking.
        const std::string ff = "cd " + dir + " && ffmpeg -nostdin -v error -y ";
        // The order matters: cover.png is an input of movie.mp4, and movie.mp4 is the input of
        // fragmented.mp4, which maps only streams 0 and 1 and so leaves the picture out.
        const char* commands[] = {
            "-f lavfi -i color=c=red:s=32x32 -frames:v 1 cover.png",
            "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -i cover.png "
            "-map 0:v -map 1:a -map 2:v -t 10 -pix_fmt yuv420p -c:v:0 libx264 -preset ultrafast -c:a aac "
            "-c:v:1 png -disposition:v:1 attached_pic -metadata title='Test title' movie.mp4",
            "-f lavfi -i testsrc=size=176x144:rate=15 -f lavfi -i sine=sample_rate=22050 -t 10 -c:v h263 -c:a aac "
            "clip.3gp",
            "-f lavfi -i testsrc=size=320x240:rate=25 -i subs.srt -t 6 -pix_fmt yuv420p -c:v libx264 "
            "-preset ultrafast -c:s mov_text subs.mp4",
            "-f lavfi -i testsrc=size=160x120:rate=10 -t 2 -c:v mjpeg images.mov",
            "-i movie.mp4 -map 0:0 -map 0:1 -c copy -movflags frag_keyframe+empty_moov fragmented.mp4",
        };
        for (const char* command : commands) {
            if (std::system((ff + command + " >/dev/null 2>&1").c_str()) != 0) {
                m_why = std::string("ffmpeg could not write a test file: ") + command;
                return;
            }
        }
        // A plain copy: movie.f4v has the same bytes as movie.mp4 and differs only in its name.
        if (std::system(("cp " + shellQuote(path("movie.mp4")) + " " + shellQuote(path("movie.f4v"))).c_str()) != 0) {
            m_why = "could not copy the F4V file";
            return;
        }
        m_available = true;
    }

    // Must stay declared before m_manager, whose initializer uses the folder's path. Members are
    // built in the order of declaration, whatever the initializer list says.
    TempFolder m_folder;
    OSXFileManager m_manager;
    bool m_available = false;
    std::string m_why;
};

// GTEST_SKIP returns from the function it stands in, so use this directly in a test body; in a
// helper it would leave only the helper.
#define STREAMFILES_NEED_FFMPEG()                                         \
    do {                                                                  \
        if (!::streamfiles::RealFiles::instance().available())            \
            GTEST_SKIP() << ::streamfiles::RealFiles::instance().why();   \
    } while (0)

// A whole-file parse through a local file source.
inline bool parseLocal(const std::string& path, MP4File& file)
{
    // The source lives only for this call. Tests go on to use nextSample and buildMetaData on the
    // file, so these have to work from what the parse stored.
    ReadFileIO io(ZinthFileString(path.c_str()), &RealFiles::instance().manager());
    if (!io.open())
        return false;
    int64_t size = 0;
    io.getSize(&size);
    io.lock(false);
    // The result is kept in a variable so that the unlock runs whether or not the parse succeeds.
    const bool ok = file.parse(&io, size, -1);
    io.unlock(false);
    return ok;
}

// nextSample moves the file's own position forward, so call this once per parsed file. The margin
// of 8 stops a sequence that does not end, yet still lets an overrun show in the count.
inline std::vector<MP4File::SampleDescriptor> allSamples(MP4File& file)
{
    std::vector<MP4File::SampleDescriptor> out;
    MP4File::SampleDescriptor d;
    while (out.size() < file.messageTotal + 8 && file.nextSample(&d))
        out.push_back(d);
    return out;
}

}  // namespace streamfiles
