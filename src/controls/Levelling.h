#pragma once
// The loudness levelling key: off, track, album, automatic, and round again.
namespace tav {

struct Core;

// The next mode, applied to what plays, said ("Track levelling") and saved.
void CycleLevelling(Core& core);

}  // namespace tav
