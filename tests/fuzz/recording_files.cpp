// What recording reads that others could have written: the file-name template
// of the settings file (strftime with any text), and a WAV file whose header
// is mended after a failed write (any bytes on disk).
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "FuzzSupport.h"
#include "playback/Recorder.h"
#include "playback/Recording.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = tavfuzz::Text(data, size);

    // The template: at most 255 characters come out, and never a folder.
    std::tm local{};
    local.tm_year = 124;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    const std::string name = tav::ExpandRecordingTemplate(std::string(text.substr(0, 8192)), local);
    Require(name.find('/') == std::string::npos, "a name holds no folder");
    size_t chars = 0;
    for (unsigned char c : name) chars += (c & 0xC0) != 0x80;
    Require(chars <= 255, "a name is at most 255 characters");

    // The same bytes as a WAV file: mending never makes it longer, and a
    // mended file has sizes that agree with its length.
    const std::string path = tavfuzz::ScratchFile("mend.wav");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const bool mended = tav::PatchWavHeader(path);
    struct stat st{};
    Require(stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) <= size, "mending never adds bytes");
    if (mended) {
        std::ifstream in(path, std::ios::binary);
        unsigned char head[8];
        in.read(reinterpret_cast<char*>(head), 8);
        const uint32_t riff = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
        Require(riff + 8 == static_cast<uint64_t>(st.st_size), "the RIFF size is the file's length");
    }
    return 0;
}
