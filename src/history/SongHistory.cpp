#include "history/SongHistory.h"

#include <ctime>

namespace tav {

std::string SongHistoryLine(const SongHistoryEntry& entry) {
    const std::time_t when = static_cast<std::time_t>(entry.timestamp);
    std::tm local{};
    char stamp[64] = "";
    if (localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return entry.title + "\t" + stamp;
}

}  // namespace tav
