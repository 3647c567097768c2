#!/usr/bin/python3
"""A local web server for the network tests, standard library only.

    web_server.py --port PORT [--host ADDRESS] [--log FILE] [--files DIR] [--tls CERT KEY] [--icy URL]

Every request is appended to --log as one line: method, path with query, then
the request headers as "Name: value" joined by " | ". Routes:

  Well-behaved:  /ok, /headers (echoes the request headers), /redirect/N
                 (N hops to /ok), /redirect-upper (to this server's /ok,
                 its scheme written "HTTP://"), /auth (Basic user:secret), /bytes/N
                 (N bytes with a Content-Length), /to?url=U (redirects to U),
                 /zero (a zero byte inside), /ansi (text with terminal controls),
                 /badutf8, /file/NAME (a file of --files), /slow/NAME (that
                 file in twenty pieces over two seconds)
  Hostile:       /stall-head (never answers), /stall-body (headers, then
                 nothing), /huge (says 2 GB, sends zeros), /endless (zeros
                 without a length), /loop (redirects to itself), /to-file,
                 /to-ftp, /404 (HTML page), /drip (a byte every 0.2 s),
                 /truncated (promises 1000 bytes, sends 10), /gzip-bomb
                 (64 MB of zeros, gzip-compressed), /stream (an endless
                 audio/mpeg answer)
  Directories:   see directories.py beside this file (/json/..., /Search.ashx,
                 /Tune.ashx, /api/v2/..., /api/v3/..., /pls/..., /m3u/...)
  Podcasts:      see feeds.py beside this file (/search, /feeds/..., /episode/...)
  HLS:           see hls.py beside this file (/hls/master.m3u8, /hls/live.m3u8, ...)
"""
import argparse
import base64
import gzip
import os
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import directories  # noqa: E402
import feeds  # noqa: E402
import hls  # noqa: E402

LOG_LOCK = threading.Lock()


def make_handler(args):
    gzip_bomb = gzip.compress(b"\0" * (64 << 20), 9)

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *a):
            pass

        def note(self):
            if not args.log:
                return
            headers = " | ".join(f"{k}: {v}" for k, v in self.headers.items())
            with LOG_LOCK, open(args.log, "a", encoding="utf-8") as f:
                f.write(f"{self.command} {self.path}\t{headers}\n")

        def send(self, status, body, ctype="text/plain; charset=utf-8", headers=()):
            if isinstance(body, str):
                body = body.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            for k, v in headers:
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(body)

        def redirect(self, where, status=302):
            self.send_response(status)
            self.send_header("Location", where)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def zeros_forever(self):
            block = b"\0" * 65536
            try:
                while True:
                    self.wfile.write(block)
            except (BrokenPipeError, ConnectionResetError):
                pass

        def do_GET(self):
            self.note()
            path, _, query = self.path.partition("?")
            try:
                self.route(path, query)
            except (BrokenPipeError, ConnectionResetError):
                pass

        def route(self, path, query):
            if path == "/ok":
                return self.send(200, "hello")
            if path == "/headers":
                return self.send(200, "".join(f"{k}: {v}\n" for k, v in self.headers.items()))
            if path == "/redirect-upper":
                return self.redirect("HTTP" + directories.BASE[directories.BASE.find(":"):] + "/ok")
            if path == "/to":
                return self.redirect(parse_qs(query).get("url", ["/ok"])[0])
            if path.startswith("/redirect/"):
                n = int(path.rsplit("/", 1)[1])
                return self.redirect("/ok" if n <= 1 else f"/redirect/{n - 1}")
            if path == "/auth":
                want = "Basic " + base64.b64encode(b"user:secret").decode()
                if self.headers.get("Authorization") == want:
                    return self.send(200, "welcome")
                return self.send(401, "who are you?", headers=[("WWW-Authenticate", 'Basic realm="feeds"')])
            if path.startswith("/bytes/"):
                n = int(path.rsplit("/", 1)[1])
                return self.send(200, bytes((i * 7) & 0xFF for i in range(n)), "application/octet-stream")
            if path == "/ansi":
                return self.send(200, "Not\x1b[2J a\x07 feed\r\nsecond line")
            if path == "/zero":
                return self.send(200, b"abc\0def")
            if path == "/badutf8":
                return self.send(200, b"caf\xe9 \xc3\xa9 \xff end")
            if path.startswith("/file/"):
                name = os.path.basename(path[len("/file/"):])
                with open(os.path.join(args.files, name), "rb") as f:
                    return self.send(200, f.read(), "application/octet-stream")
            if path.startswith("/slow/"):
                name = os.path.basename(path[len("/slow/"):])
                with open(os.path.join(args.files, name), "rb") as f:
                    data = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                step = max(1, -(-len(data) // 20))
                for at in range(0, len(data), step):
                    self.wfile.write(data[at:at + step])
                    self.wfile.flush()
                    time.sleep(0.1)
                return None
            if path == "/stall-head":
                time.sleep(3600)
                return None
            if path == "/stall-body":
                self.send_response(200)
                self.send_header("Content-Length", "100")
                self.end_headers()
                self.wfile.flush()
                time.sleep(3600)
                return None
            if path == "/huge":
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(2 << 30))
                self.end_headers()
                return self.zeros_forever()
            if path == "/endless":
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.end_headers()
                return self.zeros_forever()
            if path == "/stream":
                self.send_response(200)
                self.send_header("Content-Type", "audio/mpeg")
                self.end_headers()
                return self.zeros_forever()
            if path == "/loop":
                return self.redirect("/loop")
            if path == "/to-file":
                return self.redirect("file:///etc/passwd")
            if path == "/to-ftp":
                return self.redirect("ftp://127.0.0.1/pub/file")
            if path == "/404":
                return self.send(404, "<html><body><h1>Not Found</h1></body></html>", "text/html")
            if path == "/drip":
                self.send_response(200)
                self.end_headers()
                while True:
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.2)
            if path == "/truncated":
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(b"0123456789")
                return None
            if path == "/gzip-bomb":
                return self.send(200, gzip_bomb, "application/json", [("Content-Encoding", "gzip")])
            answer = feeds.answer(path, query, self)
            if answer is None:
                answer = hls.answer(path)
            if answer is None:
                answer = directories.answer(path, query, self)
            if answer == "sent":
                return None
            if answer is not None:
                status, body, ctype = answer
                return self.send(status, body, ctype)
            return self.send(404, "<html><body>No such page</body></html>", "text/html")

    return Handler


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--host", default="127.0.0.1", help="the loopback address to listen on")
    ap.add_argument("--log")
    ap.add_argument("--files", default=".")
    ap.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    ap.add_argument("--icy", default="", help="address of a stream server the stations point to")
    args = ap.parse_args()
    server = Server((args.host, args.port), make_handler(args))
    server.base = f"{'https' if args.tls else 'http'}://{args.host}:{args.port}"
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    directories.BASE = server.base
    feeds.BASE = server.base
    hls.BASE = server.base
    feeds.FILES = args.files
    directories.ICY = args.icy
    server.serve_forever()


if __name__ == "__main__":
    main()
