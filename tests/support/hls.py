"""An HLS radio station for the local web server: a master playlist with two
variants and a live media playlist whose window of segments moves on with the
clock, looping over a few segments made once with ffmpeg from a generated
tone. The segments are packed audio (ADTS AAC behind an ID3 tag naming the
song), as HLS radio stations send them.

  /hls/master.m3u8        two variants, both the live playlist: the first by its
                          full address (/hls/absolute.m3u8), the second relative
  /hls/live.m3u8          the live media playlist: no end, a moving window
  /hls/absolute.m3u8      the same with absolute segment addresses (BASE)
  /hls/seg-N.aac          segment N of the loop (N counts on for ever)
  /hls/vod.m3u8           the same segments once, with an end (a recording)

TITLE is what the ID3 tag of every segment calls the song; HZ the tone.
"""
import struct
import subprocess
import threading
import time

TITLE = "Harbour Lights - Evening Tide"
HZ = 523
SEGMENT_SECONDS = 2.0
SEGMENTS = 4    # in the loop
WINDOW = 3      # in the live playlist at a time

BASE = ""  # this server's address, for /hls/absolute.m3u8

_lock = threading.Lock()
_segments = None
_started = time.monotonic()


def _syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def _id3(title):
    text = b"\x03" + title.encode("utf-8")
    frame = b"TIT2" + struct.pack(">I", len(text)) + b"\x00\x00" + text
    return b"ID3\x04\x00\x00" + _syncsafe(len(frame)) + frame


def _adts_frames(data):
    """The ADTS frames of data, each as bytes (the length is in the header)."""
    frames, at = [], 0
    while at + 7 <= len(data) and data[at] == 0xFF and (data[at + 1] & 0xF0) == 0xF0:
        length = ((data[at + 3] & 0x03) << 11) | (data[at + 4] << 3) | (data[at + 5] >> 5)
        if length < 7:
            break
        frames.append(data[at:at + length])
        at += length
    return frames


def segments():
    """The loop's segments: one tone encoded once, cut at frame boundaries."""
    global _segments
    with _lock:
        if _segments is None:
            seconds = SEGMENT_SECONDS * SEGMENTS + 1
            aac = subprocess.run(
                ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                 f"sine=frequency={HZ}:sample_rate=44100:duration={seconds}", "-ac", "2", "-c:a", "aac",
                 "-b:a", "96k", "-f", "adts", "pipe:1"], check=True, capture_output=True).stdout
            frames = _adts_frames(aac)
            per = int(SEGMENT_SECONDS * 44100 / 1024)
            _segments = [_id3(TITLE) + b"".join(frames[i * per:(i + 1) * per]) for i in range(SEGMENTS)]
        return _segments


def _media(first, count, end, prefix=""):
    lines = ["#EXTM3U", "#EXT-X-VERSION:3", f"#EXT-X-TARGETDURATION:{int(SEGMENT_SECONDS + 0.999)}",
             f"#EXT-X-MEDIA-SEQUENCE:{first}"]
    for n in range(first, first + count):
        lines += [f"#EXTINF:{SEGMENT_SECONDS:.3f},", f"{prefix}seg-{n}.aac"]
    if end:
        lines.append("#EXT-X-ENDLIST")
    return "\n".join(lines) + "\n"


def _master():
    # One variant by its full address, one relative to the master.
    return ("#EXTM3U\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=96000,CODECS=\"mp4a.40.2\"\n"
            f"{BASE}/hls/absolute.m3u8?variant=high\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=48000,CODECS=\"mp4a.40.2\"\n"
            "live.m3u8?variant=low\n")
PLAYLIST_TYPE = "application/vnd.apple.mpegurl"


def answer(path):
    """(status, body, content type), or None when the path is not one of these."""
    if path == "/hls/master.m3u8":
        return 200, _master(), PLAYLIST_TYPE
    if path in ("/hls/live.m3u8", "/hls/absolute.m3u8"):
        segments()  # made before the first segment is asked for
        first = int((time.monotonic() - _started) / SEGMENT_SECONDS)
        prefix = BASE + "/hls/" if path == "/hls/absolute.m3u8" else ""
        return 200, _media(first, WINDOW, False, prefix), PLAYLIST_TYPE
    if path == "/hls/vod.m3u8":
        return 200, _media(0, SEGMENTS, True), PLAYLIST_TYPE
    if path.startswith("/hls/seg-") and path.endswith(".aac"):
        try:
            n = int(path[len("/hls/seg-"):-len(".aac")])
        except ValueError:
            return 404, "no such segment", "text/plain"
        return 200, segments()[n % SEGMENTS], "audio/aac"
    return None
