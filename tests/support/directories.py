"""Stand-ins for the three station directories and for stream playlists.

The answers are made up here from the field names the program reads; they
are not copies of any real service's data. BASE is this server's own address
and ICY a stream server's (tests/support/icy_server.py), when one runs.

Some queries ask for a hostile answer instead: "stall", "huge", "deep",
"garbage", "cut", "controls", "badvalues", "bomb", "xxe"; "down" answers 503.

Stations and playlists as services really send them: "Harbour HLS" is an HLS
station (hls.py), TuneIn's s400 a PLS holding an HLS playlist, iHeartRadio's
1006 offers HLS only; /m3u/relative.m3u and /pls/relative.pls list relative
entries, /m3u/moved.m3u is a redirect to a list with one (read against where
it ended), /m3u/upper.m3u writes its scheme "HTTP://", /text/busy is a plain
text answer that is no playlist.
"""
import json
import time
from urllib.parse import parse_qs, quote

BASE = ""
ICY = ""


def stream(name):
    return (ICY or BASE + "/stream") + "?station=" + quote(name)


def radio_browser_stations():
    return [
        {"changeuuid": "c1", "stationuuid": "s1", "name": "Jazz Lounge", "url": BASE + "/pls/jazz.pls",
         "url_resolved": stream("Jazz Lounge"), "homepage": "", "favicon": "", "tags": "jazz,lounge",
         "country": "France", "countrycode": "FR", "codec": "MP3", "bitrate": 128, "votes": 10, "clickcount": 5},
        {"stationuuid": "s2", "name": "Jazz & Blues caf\u00e9", "url": stream("Jazz & Blues"),
         "url_resolved": "", "country": "Belgium", "codec": "AAC", "bitrate": 64, "clickcount": 50},
        {"stationuuid": "s3", "name": "", "url": stream("nameless"), "url_resolved": stream("nameless"),
         "country": "France", "codec": "MP3", "bitrate": 128, "clickcount": 1},
        {"stationuuid": "s4", "name": "Rock Nation", "url": stream("Rock Nation"),
         "url_resolved": stream("Rock Nation"), "country": "Germany", "codec": "OGG", "bitrate": 0,
         "clickcount": 99},
        {"stationuuid": "s5", "name": "Jazz Without Address", "url": "", "url_resolved": "",
         "country": "France", "codec": "MP3", "bitrate": 128, "clickcount": 3},
        {"stationuuid": "s6", "name": "Jazz From Disk", "url": "file:///etc/passwd",
         "url_resolved": "/etc/passwd", "country": "France", "codec": "MP3", "bitrate": 128, "clickcount": 3},
        {"stationuuid": "s7", "name": "Harbour HLS", "url": BASE + "/hls/master.m3u8",
         "url_resolved": BASE + "/hls/master.m3u8", "country": "Norway", "codec": "AAC", "bitrate": 96,
         "hls": 1, "clickcount": 7},
    ]


COUNTRIES = [{"name": "Germany", "iso_3166_1": "DE", "stationcount": 300},
             {"name": "France", "iso_3166_1": "FR", "stationcount": 200},
             {"name": "", "stationcount": 100},
             {"name": "Belgium", "iso_3166_1": "BE", "stationcount": 50}]


def tunein_opml(query):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<opml version="1"><head><title>Search Results</title>'
            '<status>200</status></head><body>\n'
            f'<outline type="link" text="More {query} stations" URL="{BASE}/Browse.ashx?c=more" key="more"/>\n'
            f'<outline type="audio" text="Rock &amp; Roll Radio" URL="{BASE}/Tune.ashx?id=s100&amp;fmt=pls" '
            'bitrate="128" reliability="99" guide_id="s100" subtext="Springfield, USA" genre_id="g1" '
            'formats="mp3" item="station" image="" now_playing_id="s100" preset_id="s100"/>\n'
            f'<outline type="audio" text="Caf&#233; &apos;Talk&apos; &quot;Live&quot;" URL="{BASE}/Tune.ashx?id=s200" '
            'subtext="Paris" item="station"/>\n'
            f'<outline type="audio" text="" URL="{BASE}/Tune.ashx?id=s300" subtext="nameless"/>\n'
            '<outline type="audio" text="No Link"/>\n'
            '</body></opml>\n')


TUNE = {
    "s100": ("[playlist]\nNumberOfEntries=2\nFile1=" + "{stream}Rock%201" + "\nTitle1=Rock High\n"
             "File2={stream}Rock%202\nTitle2=Rock Low\nLength1=-1\n"),
    "s200": "#EXTM3U\n#EXTINF:-1,Cafe Talk\n{stream}Cafe\n",
    "s300": "{stream}Nameless\n",
    "s400": "[playlist]\nNumberOfEntries=1\nFile1={base}/hls/master.m3u8\nTitle1=Harbour HLS\n",
}

IHEART_HITS = [
    {"id": 1001, "name": "WXYZ News", "description": "News all day", "callLetters": "WXYZ",
     "city": "Springfield", "state": "IL", "frequency": "99.1", "band": "FM"},
    {"id": 1002, "name": "Hits", "callLetters": "KABC", "city": "Shelbyville", "state": "",
     "markets": [{"city": "Elsewhere", "name": "Market Name"}]},
    {"id": 1003, "name": "", "description": "Described Only", "callLetters": "", "city": "", "state": "TX"},
    {"id": "", "name": "No Id Station"},
    {"id": 1004, "name": "Playlist Station", "callLetters": ""},
    {"id": 1005, "name": "", "description": "", "callLetters": "KNOW"},
]


def iheart_station(station_id):
    streams = {
        "1001": {"shoutcast_stream": stream("WXYZ")},
        "1002": {"shoutcast_stream": stream("KABC hi"), "secure_shoutcast_stream": stream("KABC hi"),
                 "hls_stream": stream("KABC hls"), "stw_stream": "", "pls_stream": "ftp://127.0.0.1/x.pls"},
        "1003": {},
        "1004": {"pls_stream": BASE + "/pls/jazz.pls"},
        "1006": {"hls_stream": BASE + "/hls/absolute.m3u8", "secure_hls_stream": BASE + "/hls/absolute.m3u8"},
    }.get(station_id)
    if streams is None:
        return 404, "<html>no station</html>", "text/html"
    return 200, json.dumps({"hits": [{"id": int(station_id), "name": "x", "streams": streams}]}), "application/json"


PLAYLISTS = {
    "/pls/jazz.pls": "[playlist]\r\nFile1={stream}Jazz%20Lounge\r\nTitle1=Jazz Lounge\r\nNumberOfEntries=1\r\n",
    "/pls/self.pls": "[playlist]\nFile1={base}/pls/self.pls\n",
    "/pls/a.pls": "[playlist]\nFile1={base}/pls/b.pls\n",
    "/pls/b.pls": "[playlist]\nFile1={base}/m3u/c.m3u\n",
    "/m3u/c.m3u": "{base}/pls/d.pls\n",
    "/pls/d.pls": "[playlist]\nFile1={stream}Deep\n",
    "/pls/outer.pls": "[playlist]\nFile1={base}/m3u/inner.m3u\n",
    "/m3u/inner.m3u": "#EXTM3U\n#EXTINF:-1,First\n{stream}One\n{stream}Two\n{stream}One\n",
    "/m3u/empty.m3u": "#EXTM3U\n# nothing here\n",
    "/pls/local.pls": "[playlist]\nFile1=/home/someone/music.mp3\nFile2=file:///etc/passwd\n",
    "/m3u/relative.m3u": "#EXTM3U\n#EXTINF:-1,Relative Live\nlive.mp3\n#EXTINF:-1,Up One\n../stream?station=Up\n",
    "/pls/relative.pls": "[playlist]\nNumberOfEntries=1\nFile1=../stream?station=Relative%20PLS\nTitle1=Relative PLS\n",
    "/m3u/sub/list.m3u": "#EXTM3U\nlive.mp3\n",
    "/m3u/upper.m3u": "#EXTM3U\n" + "HTTP{upper}/stream?station=Upper\n",
}


def deep_json():
    return "[" * 100000 + "]" * 100000


def hostile(word):
    """(status, body, type) for a hostile query word, or None."""
    if word == "stall":
        time.sleep(3600)
    if word == "deep":
        return 200, deep_json(), "application/json"
    if word == "down":
        return 503, "<html><body>Service Unavailable</body></html>", "text/html"
    if word == "garbage":
        return 200, "<html><body>502 Bad Gateway</body></html>\x00\xff", "text/html"
    if word == "cut":
        body = json.dumps(radio_browser_stations()[:2] + [{"name": "Cut Station", "url": stream("cut")}])
        return 200, body[:-20], "application/json"
    if word == "badvalues":
        # A lone surrogate and a number no double holds, amid good stations.
        return 200, ('[{"name":"Before","url_resolved":"%s","bitrate":1},'
                     '{"name":"Lone \\ud800 surrogate","url_resolved":"%s","bitrate":2},'
                     '{"name":"Huge number","url_resolved":"%s","bitrate":1e999},'
                     '{"name":"After","url_resolved":"%s","bitrate":4}]'
                     % (stream("before"), stream("lone"), stream("huge"), stream("after"))), "application/json"
    if word == "controls":
        return 200, json.dumps([
            {"name": "Bell\u0007 and\u001b[2J escape\u0000", "url_resolved": stream("bell"), "country": "Here\r\nThere",
             "codec": "MP3", "bitrate": 1},
            {"name": "L" * 100000, "url_resolved": stream("long"), "country": "", "bitrate": 2},
            {"name": "Escaped caf\u00e9", "url_resolved": stream("escaped"), "bitrate": 3},
        ]).replace("/", "\\/"), "application/json"
    return None


def answer(path, query, handler):
    """(status, body, content type) or None when the path is not a directory's."""
    q = {k: v[0] for k, v in parse_qs(query, keep_blank_values=True).items()}
    if path == "/json/countries":
        return 200, json.dumps(COUNTRIES), "application/json"
    if path == "/json/stations/search":
        name = q.get("name", "")
        bad = hostile(name)
        if bad:
            return bad
        if name == "huge":
            handler.send_response(200)
            handler.send_header("Content-Type", "application/json")
            handler.end_headers()
            handler.wfile.write(b"[")
            handler.zeros_forever()
            return "sent"
        found = [s for s in radio_browser_stations()
                 if name.lower() in s["name"].lower() and (not q.get("country") or s["country"] == q["country"])]
        if name == "" and not q.get("country"):
            found = []
        return 200, json.dumps(found), "application/json"
    if path == "/Search.ashx":
        word = q.get("query", "")
        if word == "bomb":
            laughs = "".join(f'<!ENTITY l{i} "{("&l%d;" % (i - 1)) * 10}">' for i in range(1, 11))
            return 200, ('<?xml version="1.0"?><!DOCTYPE opml [<!ENTITY l0 "laugh">' + laughs + ']>'
                         f'<opml><body><outline type="audio" text="Bomb &l10;" URL="{BASE}/Tune.ashx?id=s200"/>'
                         '</body></opml>'), "text/xml"
        if word == "xxe":
            return 200, (f'<?xml version="1.0"?><!DOCTYPE opml [<!ENTITY x SYSTEM "{BASE}/entity">'
                         '<!ENTITY f SYSTEM "file:///etc/hostname">]>'
                         f'<opml><body><outline type="audio" text="Ext &x;&f;" URL="{BASE}/Tune.ashx?id=s200"/>'
                         '</body></opml>'), "text/xml"
        bad = hostile(word)
        if bad:
            return bad
        return 200, tunein_opml(word), "text/xml"
    if path == "/Tune.ashx":
        body = TUNE.get(q.get("id", ""))
        if body is None:
            return 404, "<html>unknown</html>", "text/html"
        return 200, body.format(stream=(ICY or BASE + "/stream") + "?station=", base=BASE), "audio/x-scpls"
    if path == "/api/v2/content/liveStations":
        word = q.get("q", "")
        bad = hostile(word)
        if bad:
            return bad
        if word.startswith("fallback"):
            return 200, json.dumps({"total": 0, "message": "use search"}), "application/json"
        return 200, json.dumps({"total": len(IHEART_HITS), "hits": IHEART_HITS}), "application/json"
    if path.startswith("/api/v2/content/liveStations/"):
        return iheart_station(path.rsplit("/", 1)[1])
    if path == "/api/v3/search/all":
        word = q.get("keywords", "")
        if word == "down":
            return hostile(word)
        stations = [{"id": 2001, "name": "Fallback FM", "callLetters": "FBFM", "city": "Ogdenville"}]
        if word == "fallback-nested":
            return 200, json.dumps({"stations": {"results": stations}}), "application/json"
        return 200, json.dumps({"results": {"stations": stations, "artists": []}}), "application/json"
    if path == "/m3u/moved.m3u":
        handler.redirect(BASE + "/m3u/sub/list.m3u")
        return "sent"
    if path == "/text/busy":
        return 200, "Busy\nTry again later\n", "text/plain"
    if path in PLAYLISTS:
        body = PLAYLISTS[path].format(base=BASE, stream=(ICY or BASE + "/stream") + "?station=",
                                      upper=BASE[BASE.find(":"):])
        return 200, body, "audio/x-mpegurl" if path.endswith(".m3u") else "audio/x-scpls"
    return None
