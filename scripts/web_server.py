#!/usr/bin/env python3
"""Serves QuorView's page, a folder of static files, on 127.0.0.1.

    web_server.py FOLDER PORT

Python's http.server, made fit to leave running: every request is answered
with a status (400 for a path it cannot serve, such as one with a NUL byte),
a connection that sends nothing for IDLE_SECONDS is closed, and a browser
that accepts gzip gets the text files and the WebAssembly compressed. The
port is taken before the page's address is announced: one in use, or one
this user may not open, is said in one line.
"""

import errno
import functools
import gzip
import io
import http.server
import os
import sys
from http import HTTPStatus

IDLE_SECONDS = 10
COMPRESSED_TYPES = ("text/", "application/javascript", "application/wasm", "image/svg+xml", "application/json")
USAGE = "usage: scripts/web [PORT]   (PORT: 1 to 65535, default 8070)"


def accepts_gzip(header):
    """Whether an Accept-Encoding header takes gzip: named (or *) without q=0."""
    for item in (header or "").split(","):
        name, _, parameters = item.strip().partition(";")
        if name.strip().lower() not in ("gzip", "*"):
            continue
        quality = parameters.strip().lower()
        if quality.startswith("q="):
            try:
                return float(quality[2:]) > 0
            except ValueError:
                return False
        return True
    return False


class PageHandler(http.server.SimpleHTTPRequestHandler):
    timeout = IDLE_SECONDS  # on the socket: a connection that sends nothing is closed
    compressed = {}  # path -> (modification time, size, gzip bytes), shared by the requests

    def log_message(self, *_):
        pass  # no line a request: the terminal stays the user's

    def send_head(self):
        path = self.translate_path(self.path)
        if "\0" in path:
            self.send_error(HTTPStatus.BAD_REQUEST, "A path with a NUL byte names no file")
            return None
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        if not (accepts_gzip(self.headers.get("Accept-Encoding")) and self.compressible(path)):
            return super().send_head()
        body = self.gzip_of(path)
        self.send_response(HTTPStatus.OK)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Last-Modified", self.date_time_string(int(os.stat(path).st_mtime)))
        self.end_headers()
        return io.BytesIO(body)

    def compressible(self, path):
        return os.path.isfile(path) and self.guess_type(path).startswith(COMPRESSED_TYPES)

    def gzip_of(self, path):
        status = os.stat(path)
        known = self.compressed.get(path)
        if known is None or known[:2] != (status.st_mtime_ns, status.st_size):
            with open(path, "rb") as file:
                known = (status.st_mtime_ns, status.st_size, gzip.compress(file.read(), mtime=0))
            self.compressed[path] = known
        return known[2]


def port_of(text):
    if not text.isdigit() or not 1 <= int(text) <= 65535:
        return None
    return int(text)


def main(arguments):
    if len(arguments) != 2 or port_of(arguments[1]) is None:
        print(USAGE, file=sys.stderr)
        return 2
    folder, port = arguments[0], port_of(arguments[1])
    handler = functools.partial(PageHandler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            other = port + 1 if port < 65535 else 8070
            print(f"scripts/web: port {port} is in use already; give another, e.g. scripts/web {other}", file=sys.stderr)
        else:
            print(f"scripts/web: cannot serve on port {port}: {error.strerror}", file=sys.stderr)
        return 1
    server.daemon_threads = True
    print(f"QuorView's page is at http://127.0.0.1:{port}/ (Ctrl+C stops the server)", file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        return 130  # as the shell counts Ctrl+C
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
