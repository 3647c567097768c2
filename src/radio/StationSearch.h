#pragma once
// Station directories: Radio Browser, TuneIn's OPML search and iHeartRadio.
// Each search blocks its thread (the dialog waits on a worker; a CancelScope
// ends it) and gives the stations in the directory's order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HttpFailure.h"
#include "radio/StreamPlaylist.h"

namespace tav {

enum StationKind : int32_t {
    kStationDirect = 0,   // Radio Browser: url is the stream (or a stream playlist)
    kStationTuneIn = 1,   // url is a link that answers with a playlist
    kStationIHeart = 2,   // stationId names the station; its streams are looked up
};

struct StationResult {
    std::string name;
    std::string url;
    std::string stationId;
    std::string location;
    std::string codec;
    int32_t bitrate = 0;  // kbit/s
    int32_t kind = kStationDirect;
};

// Where each directory is reached: scheme, host and port without a trailing
// slash. The services' public hosts unless the environment names others
// (TAVROLUNE_RADIOBROWSER_URL, TAVROLUNE_TUNEIN_URL, TAVROLUNE_IHEART_URL),
// as the tests do with their stand-ins on 127.0.0.1.
struct DirectoryHosts {
    std::string radioBrowser;
    std::string tuneIn;
    std::string iHeart;
};
DirectoryHosts& TheDirectoryHosts();

// The country names of Radio Browser, most stations first; empty on failure.
std::vector<std::string> FetchCountryNames();

// Each appends what it found to results; true when it found any. failure
// (optional) says why the directory gave nothing to read (not reached, or an
// error answer), so that "No stations found" is said only of a real answer.
bool SearchRadioBrowser(const std::string& query, const std::string& country, std::vector<StationResult>& results,
                        HttpFailure* failure = nullptr);
bool SearchTuneIn(const std::string& query, std::vector<StationResult>& results, HttpFailure* failure = nullptr);
bool SearchIHeart(const std::string& query, std::vector<StationResult>& results, HttpFailure* failure = nullptr);

// The preferred stream of an iHeartRadio station, or empty.
std::string ResolveIHeartStream(const std::string& stationId);
// Every stream of an iHeartRadio station with its label, without repeats.
std::vector<StationStream> IHeartStreams(const std::string& stationId);

// The playable address of a result (playlists resolved), or empty.
std::string ResolveStationUrl(const StationResult& result);
// Every stream a result offers, playlists resolved.
std::vector<StationStream> ListStationStreams(const StationResult& result);

// Reading each directory's answer, as the searches above do after fetching
// it: what they add to results (at most 100), or the names and streams.
std::vector<std::string> ReadCountryNames(std::string_view body);
size_t ReadRadioBrowserStations(std::string_view body, std::vector<StationResult>& results);
size_t ReadTuneInOutlines(std::string_view body, std::vector<StationResult>& results);
size_t ReadIHeartStations(std::string_view body, std::vector<StationResult>& results);
std::string ReadIHeartPreferredStream(std::string_view body);
std::vector<StationStream> ReadIHeartStreams(std::string_view body);

// The line a result shows in the list: name, " (location)", " [128k]".
std::string StationLine(const StationResult& result);

}  // namespace tav
