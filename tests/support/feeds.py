"""Podcast routes of the local web server: the iTunes search stand-in, feeds
made on request, and episode answers for the download tests. BASE is this
server's own address and FILES the folder of --files.

  /search?term=T      the file search.json of FILES (its "BASE" replaced by
                      this server's address), or an empty result list;
                      term "stall" never answers, "garbage" is no JSON,
                      "down" answers 503
  /feeds/many?items=N a clean RSS feed of N items whose enclosures point to
                      /episode/slow/N.mp3
  /feeds/endless      a feed that never ends (items without end)
  /feeds/moved?to=P   a redirect to this server's path P (a feed that moved:
                      its relative addresses are read against where it ended)
  /episode/slow/NAME  32 KB of audio bytes over about ms (default 600)
                      milliseconds; counts how many run at the same time
  /episode/stats      {"max": most at once, "current": now, "count": started}
  /episode/cut/NAME   promises 100000 bytes, sends 1000 and closes
  /episode/stall/NAME says 2 GB, sends 1000 bytes, then nothing
  /episode/trickle/NAME says 2 GB, then sends 1000 bytes every 50 ms for ever
                      (never a stall, never an end)
  /episode/missing/N  404 with an HTML page
"""
import json
import os
import threading
import time
from urllib.parse import parse_qs
from xml.sax.saxutils import escape

BASE = ""
FILES = "."

_lock = threading.Lock()
_current = 0
_max = 0
_count = 0


def feed_text(items, title="Generated Podcast"):
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0" '
             'xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel>'
             f'<title>{escape(title)}</title><link>{BASE}/</link><description>Made for tests</description>']
    for i in range(items):
        parts.append(f'<item><title>Episode {i + 1}</title>'
                     f'<description>&lt;p&gt;Notes of episode {i + 1} with a &lt;b&gt;bold&lt;/b&gt; word.&lt;/p&gt;'
                     f'</description><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>'
                     f'<guid>ep-{i + 1}</guid><itunes:duration>{i % 3600}</itunes:duration>'
                     f'<enclosure url="{BASE}/episode/slow/{i + 1}.mp3" length="32768" type="audio/mpeg"/></item>')
    parts.append("</channel></rss>\n")
    return "".join(parts)


def _slow(handler, ms):
    global _current, _max, _count
    with _lock:
        _current += 1
        _count += 1
        _max = max(_max, _current)
    counted = True
    try:
        size = 32768
        handler.send_response(200)
        handler.send_header("Content-Type", "audio/mpeg")
        handler.send_header("Content-Length", str(size))
        handler.end_headers()
        chunks = 8
        for i in range(chunks):
            time.sleep(ms / 1000.0 / chunks)
            if i == chunks - 1:
                # Counted out before the last bytes go: the client cannot be
                # done (and start its next download) while this one still counts.
                with _lock:
                    _current -= 1
                counted = False
            handler.wfile.write(b"\xff\xfb" * (size // chunks // 2))
            handler.wfile.flush()
    finally:
        if counted:
            with _lock:
                _current -= 1


def answer(path, query, handler):
    """(status, body, content type), "sent", or None when the path is not one of these."""
    q = {k: v[0] for k, v in parse_qs(query, keep_blank_values=True).items()}
    if path == "/search":
        term = q.get("term", "")
        if term == "stall":
            time.sleep(3600)
            return "sent"
        if term == "down":
            return 503, "<html><body>Service Unavailable</body></html>", "text/html"
        if term == "garbage":
            return 200, "{\"results\": [{\"collectionName\": \"Cut", "application/json"
        found = os.path.join(FILES, "search.json")
        if os.path.exists(found):
            with open(found, encoding="utf-8") as f:
                return 200, f.read().replace("BASE", BASE), "application/json"
        return 200, json.dumps({"resultCount": 0, "results": []}), "application/json"
    if path == "/feeds/many":
        return 200, feed_text(int(q.get("items", "10"))), "application/rss+xml"
    if path == "/feeds/moved":
        handler.redirect(BASE + q.get("to", "/"))
        return "sent"
    if path == "/feeds/endless":
        handler.send_response(200)
        handler.send_header("Content-Type", "application/rss+xml")
        handler.end_headers()
        handler.wfile.write(b"<rss><channel><title>Endless</title>")
        item = b"<item><title>Again</title><enclosure url=\"http://127.0.0.1/a.mp3\"/></item>" * 1000
        try:
            while True:
                handler.wfile.write(item)
        except (BrokenPipeError, ConnectionResetError):
            pass
        return "sent"
    if path == "/episode/stats":
        with _lock:
            return 200, json.dumps({"max": _max, "current": _current, "count": _count}), "application/json"
    if path.startswith("/episode/slow/"):
        _slow(handler, int(q.get("ms", "600")))
        return "sent"
    if path.startswith("/episode/cut/"):
        handler.send_response(200)
        handler.send_header("Content-Type", "audio/mpeg")
        handler.send_header("Content-Length", "100000")
        handler.end_headers()
        handler.wfile.write(b"\xff" * 1000)
        handler.wfile.flush()
        handler.close_connection = True
        return "sent"
    if path.startswith("/episode/stall/"):
        handler.send_response(200)
        handler.send_header("Content-Type", "audio/mpeg")
        handler.send_header("Content-Length", str(2 << 30))
        handler.end_headers()
        handler.wfile.write(b"\xff" * 1000)
        handler.wfile.flush()
        time.sleep(3600)
        return "sent"
    if path.startswith("/episode/trickle/"):
        handler.send_response(200)
        handler.send_header("Content-Type", "audio/mpeg")
        handler.send_header("Content-Length", str(2 << 30))
        handler.end_headers()
        try:
            while True:
                handler.wfile.write(b"\xff" * 1000)
                handler.wfile.flush()
                time.sleep(0.05)
        except (BrokenPipeError, ConnectionResetError):
            pass
        return "sent"
    if path.startswith("/episode/missing/"):
        return 404, "<html><body><h1>Not Found</h1></body></html>", "text/html"
    return None
