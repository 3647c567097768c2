#pragma once
// The ID3v2 tag at the start of a file, read the way a hostile file cannot
// abuse: only the frames the program reads, each and all together capped,
// every size checked against the file's real size before anything is read.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tav::engine::detail {

// What is kept of one frame, and of the whole tag. A frame over the cap is
// cut to it (its start is what is read; a chapter's title comes first).
inline constexpr uint32_t kMaxId3FrameBytes = 1u << 20;
inline constexpr uint32_t kMaxId3TagBytes = 4u << 20;
// Frames walked at most (chapters of a long podcast number in the hundreds).
inline constexpr int kMaxId3Frames = 20000;

// A version 2.3 or 2.4 tag rebuilt from the kept frames (header included, no
// extended header, footer or padding), so the tag readers walk it as they walk
// a tag; nullopt when the file does not start with one.
std::optional<std::string> ReadId3v2Tag(std::FILE* file);

}  // namespace tav::engine::detail
