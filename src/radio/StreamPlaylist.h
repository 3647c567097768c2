#pragma once
// Station links that lead to a small playlist (.pls, .m3u, .m3u8, or a
// directory link answering with one) instead of audio: the playlist is
// fetched and the stream address taken out of it. Downloaded text only;
// playlist files on disk are the playlist subsystem's.
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// One stream a station offers, for the stream-choice menu.
struct StationStream {
    std::string url;
    std::string label;
    bool operator==(const StationStream&) const = default;
};

// The address (query ignored, any case) ends in .m3u, .m3u8 or .pls.
bool IsStreamPlaylistUrl(std::string_view url);

// An HLS playlist (a master playlist of variants, or a media playlist of
// segments that the server renews): FFmpeg plays it as one stream, so it is
// played by its own address instead of being taken apart.
bool IsHlsPlaylist(std::string_view text);

// The first stream address of a PLS or M3U text, or a bare address the
// server answered with; empty when there is none. Addresses may have their
// scheme in any case (they come back with it in lower case). With base (the
// address the text came from), relative entries ("live.mp3") are read
// against it; without, only absolute web addresses count.
std::string FirstStreamUrl(std::string_view text, std::string_view base = {});

// Every stream of a PLS (File1..File20, titled by TitleN or "Stream N") or,
// failing that, M3U text (titled by #EXTINF or "Stream N"). base as above.
std::vector<StationStream> PlaylistStreams(std::string_view text, std::string_view base = {});

// Fetches url and follows playlists that point to playlists, at most three
// fetches; empty when nothing came back. Blocks (a CancelScope ends it).
std::string ResolveStreamPlaylist(const std::string& url);

// The streams of the playlist at url, following one playlist that holds
// only another playlist; playlist addresses and repeats are left out.
std::vector<StationStream> StreamsFromPlaylist(const std::string& url);

// What the resolution fetches a stream playlist with: a small size cap, and
// an audio answer (the link was the stream itself) refused at once instead
// of read until the cap.
std::string FetchPlaylistText(const std::string& url);

// The same fetch with what relative entries are read against: base is the
// address the text finally came from (after redirects) when the answer is
// recognisably a playlist (by its type, its address or its first line), else
// empty, so that the lines of an error page never become addresses.
struct PlaylistDocument {
    std::string text;
    std::string base;
};
PlaylistDocument FetchPlaylistDocument(const std::string& url);

}  // namespace tav
