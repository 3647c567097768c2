// An episode's title and address as they come from a feed, made into a file
// name: it never leaves the download folder, never hides, never holds a
// character the file system or another system refuses.
#include "FuzzSupport.h"
#include "podcasts/Downloads.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = tavfuzz::Text(data, size);
    const size_t cut = text.find('\n');
    tav::Episode e;
    e.title = std::string(text.substr(0, cut));
    e.url = cut == std::string_view::npos ? "" : std::string(text.substr(cut + 1));
    const std::string name = tav::EpisodeFileName(e);
    Require(!name.empty() && name.size() <= 255 - 5, "room for the .part of the transfer");
    Require(name.front() != '.' && name.front() != ' ', "no hidden file, no dot name");
    for (const unsigned char c : name)
        Require(c >= 0x20 && c != 0x7F && c != '/' && c != '\\' && c != ':' && c != '*' && c != '?' && c != '"' &&
                    c != '<' && c != '>' && c != '|',
                "only characters a file name may hold");
    const std::string ext = tav::UrlFileExtension(e.url);
    Require(ext.size() >= 2 && ext.size() <= 11 && ext[0] == '.', "a short extension");
    return 0;
}
