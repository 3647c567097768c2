#!/usr/bin/python3
"""A stand-in for the releases API and its downloads on 127.0.0.1, standard library only.

    release_server.py --port PORT --dir DIR [--log FILE] [--slow-seconds S]

GET .../repos/OWNER/NAME/releases answers DIR/releases.json with every "{BASE}"
replaced by this server's address (so the listing can point at its own
downloads). Files of DIR are served under these routes:

  /download/NAME    the file, with its length
  /slow/NAME        the file in small pieces spread over --slow-seconds
  /truncated/NAME   says the whole length, sends half, closes
  /stall/NAME       says the whole length, sends a little, then nothing
  /missing/NAME     404

A path with "/stalled/" anywhere never answers (a stalled API). Every request is
appended to --log: method and path, then the headers joined by " | ".
"""
import argparse
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler

# The threaded server of the other network tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from web_server import Server  # noqa: E402

LOG_LOCK = threading.Lock()


def make_handler(args, base):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *a):
            pass

        def note(self):
            if args.log:
                headers = " | ".join(f"{k}: {v}" for k, v in self.headers.items())
                with LOG_LOCK, open(args.log, "a", encoding="utf-8") as f:
                    f.write(f"{self.command} {self.path}\t{headers}\n")

        def head(self, status, length, ctype="application/octet-stream"):
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(length))
            self.end_headers()

        def do_GET(self):
            self.note()
            try:
                self.route(self.path.partition("?")[0])
            except (BrokenPipeError, ConnectionResetError):
                pass

        def route(self, path):
            if "/stalled/" in path:
                time.sleep(3600)
                return
            if path.endswith("/releases") and "/repos/" in path:
                with open(os.path.join(args.dir, "releases.json"), encoding="utf-8") as f:
                    body = f.read().replace("{BASE}", base).encode("utf-8")
                self.head(200, len(body), "application/json; charset=utf-8")
                self.wfile.write(body)
                return
            parts = path.strip("/").split("/", 1)
            if len(parts) != 2 or parts[0] == "missing":
                body = b"<html><body>Not Found</body></html>"
                self.head(404, len(body), "text/html")
                self.wfile.write(body)
                return
            mode, name = parts
            file = os.path.join(args.dir, os.path.basename(name))
            with open(file, "rb") as f:
                data = f.read()
            if mode == "download":
                self.head(200, len(data))
                self.wfile.write(data)
            elif mode == "slow":
                self.head(200, len(data))
                pieces = 40
                step = max(1, len(data) // pieces)
                for i in range(0, len(data), step):
                    self.wfile.write(data[i:i + step])
                    self.wfile.flush()
                    time.sleep(args.slow_seconds / pieces)
            elif mode == "truncated":
                self.head(200, len(data))
                self.wfile.write(data[:len(data) // 2])
            elif mode == "stall":
                self.head(200, len(data))
                self.wfile.write(data[:100])
                self.wfile.flush()
                time.sleep(3600)

    return Handler


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--log")
    ap.add_argument("--slow-seconds", type=float, default=3.0)
    args = ap.parse_args()
    base = f"http://127.0.0.1:{args.port}"
    Server(("127.0.0.1", args.port), make_handler(args, base)).serve_forever()


if __name__ == "__main__":
    main()
