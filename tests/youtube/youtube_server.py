#!/usr/bin/python3
"""Local stand-ins for the web services of the YouTube tests, standard library only.

    youtube_server.py --port PORT --folder DIR [--log FILE]

Every request is appended to --log as "METHOD PATH?QUERY".

  /youtube/v3/search       the Data API's search, made up here: key "goodkey" gives a
                           first page of three videos and "nextPageToken": "CDIQAA==" (a
                           token as the service writes them, padding and all);
                           pageToken=CDIQAA== gives two more and no token; any other key an
                           error answer without "items" (status 400). The first title
                           carries the query: "First: QUERY".
  /repos/yt-dlp/yt-dlp/releases/latest
                           DIR/release.json as it stands (the test writes it)
  /download/NAME           the file DIR/NAME
  /truncated/NAME          promises DIR/NAME's length, sends half of it
  /moved/NAME              a redirect to /download/NAME
"""
import argparse
import json
import os
import socketserver
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlparse

LOCK = threading.Lock()
NEXT_PAGE = "CDIQAA=="


def search_answer(query):
    q = parse_qs(query)
    key = q.get("key", [""])[0]
    if key != "goodkey":
        return 400, {"error": {"code": 400, "message": "API key not valid. Please pass a valid API key.",
                               "errors": [{"reason": "badRequest"}]}}
    text = q.get("q", [""])[0]

    def item(vid, title, channel):
        return {"kind": "youtube#searchResult", "etag": "e" + vid,
                "id": {"kind": "youtube#video", "videoId": vid},
                "snippet": {"publishedAt": "2020-01-01T00:00:00Z", "channelId": "UCx" + vid,
                            "title": title, "description": "About " + title,
                            "thumbnails": {"default": {"url": "https://i.ytimg.com/vi/" + vid + "/default.jpg"}},
                            "channelTitle": channel, "liveBroadcastContent": "none"}}
    if q.get("pageToken", [""])[0] == NEXT_PAGE:
        return 200, {"kind": "youtube#searchListResponse", "prevPageToken": "PAGE1", "regionCode": "FR",
                     "pageInfo": {"totalResults": 5, "resultsPerPage": 25},
                     "items": [item("apiapiapi04", "Fourth", "Delta"), item("apiapiapi05", "Fifth", "")]}
    return 200, {"kind": "youtube#searchListResponse", "nextPageToken": NEXT_PAGE, "regionCode": "FR",
                 "pageInfo": {"totalResults": 5, "resultsPerPage": 25},
                 "items": [item("apiapiapi01", "First: " + text, "Alpha"),
                           item("apiapiapi02", "Rock &amp; Roll &#39;live&#39;", "Beta &quot;B&quot;"),
                           {"kind": "youtube#searchResult", "id": {"kind": "youtube#channel", "channelId": "UCz"},
                            "snippet": {"title": "A channel, not a video", "channelTitle": "Zed"}},
                           item("apiapiapi03", "Third", "Gamma")]}


def make_handler(args):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *a):
            pass

        def send(self, status, body, ctype="application/octet-stream", length=None):
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body) if length is None else length))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            if args.log:
                with LOCK, open(args.log, "a", encoding="utf-8") as f:
                    f.write(f"{self.command} {self.path}\n")
            url = urlparse(self.path)
            path = url.path
            try:
                if path == "/youtube/v3/search":
                    status, body = search_answer(url.query)
                    return self.send(status, json.dumps(body).encode(), "application/json; charset=UTF-8")
                if path == "/repos/yt-dlp/yt-dlp/releases/latest":
                    with open(os.path.join(args.folder, "release.json"), "rb") as f:
                        return self.send(200, f.read(), "application/json; charset=utf-8")
                name = os.path.basename(path)
                if path.startswith("/moved/"):
                    self.send_response(302)
                    self.send_header("Location", "/download/" + name)
                    self.send_header("Content-Length", "0")
                    return self.end_headers()
                if path.startswith("/download/") or path.startswith("/truncated/"):
                    with open(os.path.join(args.folder, name), "rb") as f:
                        data = f.read()
                    if path.startswith("/truncated/"):
                        return self.send(200, data[:len(data) // 2], length=len(data))
                    return self.send(200, data)
                return self.send(404, b"Not Found", "text/plain")
            except FileNotFoundError:
                return self.send(404, b"Not Found", "text/plain")
            except (BrokenPipeError, ConnectionResetError):
                return None

    return Handler


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--folder", required=True)
    ap.add_argument("--log")
    args = ap.parse_args()
    Server(("127.0.0.1", args.port), make_handler(args)).serve_forever()


if __name__ == "__main__":
    main()
