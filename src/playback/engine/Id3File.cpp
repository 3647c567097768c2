/*
 * Reads the ID3v2 tag at the start of a file and rebuilds a smaller tag that holds only the frames
 * listed in kWanted. ReadId3v2Tag first gets the file size and checks the 10-byte header. It then
 * skips any extended header and walks the frame headers, bounding every size by the tag's end
 * before reading. Each wanted frame is copied with its size rewritten after capping, and a fresh
 * header whose size covers just the kept frames is put in front. Be32 and Synchsafe decode size
 * fields, and SizeField encodes them back in the form the version uses.
 */
#include "playback/engine/Id3File.h"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tav::engine::detail {

namespace {

// The frames the tag readers use: the information keys, comments, chapters.
constexpr std::array<std::string_view, 9> kWanted = {"TIT2", "TPE1", "TALB", "TYER", "TDRC",
                                                     "TRCK", "TCON", "COMM", "CHAP"};

uint32_t Be32(const unsigned char* b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
// Seven bits per byte with the top bit dropped, so bytes 00 00 02 01 give 2<<7 | 1 = 257.
uint32_t Synchsafe(const unsigned char* b) {
    return uint32_t(b[0] & 0x7F) << 21 | uint32_t(b[1] & 0x7F) << 14 | uint32_t(b[2] & 0x7F) << 7 | (b[3] & 0x7F);
}
// The inverse of Synchsafe or Be32. Kept frame and tag sizes stay within the 4 MiB cap, which fits
// in the 28 bits a synchsafe field holds.
std::string SizeField(uint32_t n, bool synchsafe) {
    if (synchsafe)
        return {static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F),
                static_cast<char>((n >> 7) & 0x7F), static_cast<char>(n & 0x7F)};
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

bool ReadAt(std::FILE* f, uint64_t at, void* buf, size_t n) {
    return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

}  // namespace

std::optional<std::string> ReadId3v2Tag(std::FILE* f) {
    if (!f || fseeko(f, 0, SEEK_END) != 0) return std::nullopt;
    const off_t end = ftello(f);
    if (end < 10) return std::nullopt;
    const uint64_t fileSize = static_cast<uint64_t>(end);

    unsigned char h[10];
    if (!ReadAt(f, 0, h, sizeof h) || std::memcmp(h, "ID3", 3) != 0) return std::nullopt;
    // A set top bit in any synchsafe size byte makes the tag size unreadable, so the file is
    // refused.
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return std::nullopt;
    const int version = h[3];
    if (version != 3 && version != 4) return std::nullopt;  // 2.2 has another frame layout
    // Clamping to the file size means a header that claims more than the file holds cannot lead to
    // reads past the end; a 1000-byte file declaring 5000 gives tagEnd 1000.
    const uint64_t tagEnd = std::min<uint64_t>(fileSize, 10 + uint64_t{Synchsafe(h + 6)});

    uint64_t pos = 10;
    if (h[5] & 0x40) {
        unsigned char e[4];
        if (tagEnd - pos < 4 || !ReadAt(f, pos, e, sizeof e)) return std::nullopt;
        // 2.3 counts the extended header without its size field, 2.4 with it.
        const uint64_t ext = version == 3 ? uint64_t{Be32(e)} + 4 : Synchsafe(e);
        // The extended header must be at least 6 bytes and end within the tag.
        if (ext < 6 || ext > tagEnd - pos) return std::nullopt;
        pos += ext;
    }

    std::string frames;
    // Each pass needs a whole 10-byte frame header before tagEnd, which also keeps the subtraction
    // on the size check below from wrapping.
    for (int walked = 0; walked < kMaxId3Frames && tagEnd - pos >= 10; ++walked) {
        unsigned char fh[10];
        if (!ReadAt(f, pos, fh, sizeof fh) || fh[0] == 0) break;  // padding
        const uint64_t size = version == 4 ? Synchsafe(fh + 4) : Be32(fh + 4);
        if (size == 0 || size > tagEnd - pos - 10) break;  // runs past the end: not read
        const std::string_view id(reinterpret_cast<const char*>(fh), 4);
        if (std::find(kWanted.begin(), kWanted.end(), id) != kWanted.end()) {
            // An oversized frame keeps only its start: a 3 MiB frame is stored as its first 1 MiB
            // with a 1 MiB size field, while pos still moves past all 3 MiB.
            const uint32_t keep = static_cast<uint32_t>(std::min<uint64_t>(size, kMaxId3FrameBytes));
            if (frames.size() + 10 + keep > kMaxId3TagBytes) break;
            const size_t at = frames.size();
            frames.append(id);
            frames += SizeField(keep, version == 4);
            frames.append(reinterpret_cast<const char*>(fh + 8), 2);
            // Grows the buffer and reads straight into it; on a failed read the partial frame is
            // cut off again.
            frames.resize(at + 10 + keep);
            if (!ReadAt(f, pos + 10, frames.data() + at + 10, keep)) {
                frames.resize(at);
                break;
            }
        }
        pos += 10 + size;  // at least 11 bytes on
    }

    std::string tag = "ID3";
    tag += static_cast<char>(version);
    tag += static_cast<char>(h[4]);
    // Only the unsynchronisation flag is copied; the extended-header and footer bits are cleared
    // because neither is written.
    tag += static_cast<char>(h[5] & 0x80);  // unsynchronisation stays; no extended header or footer
    tag += SizeField(static_cast<uint32_t>(frames.size()), true);
    return tag + frames;
}

}  // namespace tav::engine::detail
