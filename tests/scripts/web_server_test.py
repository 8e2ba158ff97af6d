"""scripts/web and its server as a user and a browser meet them: a port that
cannot be had is said in one line before anything is announced or built,
every request gets a status, a browser that takes gzip gets the page
compressed, and a connection that sends nothing is closed.

    python3 web_server_test.py TOP
"""

import gzip
import http.client
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

TOP = sys.argv.pop(1)
SERVER = os.path.join(TOP, "scripts", "web_server.py")
PATIENCE = 30  # seconds, however busy the machine


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quorview-web-")
        self.addCleanup(shutil.rmtree, self.folder)

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as file:
            file.write(data)
        return data


class Ports(Folder):
    def test_a_port_outside_the_range_is_refused_before_anything_is_built(self):
        # scripts/web beside a build that only says it ran.
        os.makedirs(os.path.join(self.folder, "scripts"))
        shutil.copy(os.path.join(TOP, "scripts", "web"), os.path.join(self.folder, "scripts", "web"))
        self.write("scripts/build", b"#!/bin/sh\necho BUILT >&2\nexit 1\n")
        os.chmod(os.path.join(self.folder, "scripts", "build"), 0o755)
        for port in ["0", "65536", "99999", "-1", "abc", "80 80", "1e3"]:
            with self.subTest(port=port):
                ran = subprocess.run(["bash", os.path.join(self.folder, "scripts", "web"), *port.split()],
                                     capture_output=True, text=True, timeout=PATIENCE)
                self.assertEqual(ran.returncode, 2, ran.stderr)
                self.assertIn("usage: scripts/web [PORT]   (PORT: 1 to 65535", ran.stderr)
                self.assertNotIn("BUILT", ran.stderr)
        ran = subprocess.run(["bash", os.path.join(self.folder, "scripts", "web"), "08080"],
                             capture_output=True, text=True, timeout=PATIENCE)
        self.assertIn("BUILT", ran.stderr, "a port in range goes on to the build")

    def test_a_port_in_use_is_said_in_one_line_and_nothing_announced(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            ran = subprocess.run([sys.executable, SERVER, self.folder, str(port)],
                                 capture_output=True, text=True, timeout=PATIENCE)
        self.assertEqual(ran.returncode, 1)
        self.assertEqual(ran.stderr.count("\n"), 1, ran.stderr)
        self.assertIn(f"port {port} is in use already; give another, e.g. scripts/web {port + 1}", ran.stderr)
        self.assertNotIn("page is at", ran.stderr + ran.stdout)


class Serving(Folder):
    def setUp(self):
        super().setUp()
        self.page = self.write("index.html", b"<!doctype html><title>QuorView</title>" + b"<p>words " * 500)
        self.engine = self.write("engine.wasm", b"\0asm\1\0\0\0" + bytes(range(256)) * 200)
        for attempt in range(5):
            self.port = free_port()
            self.server = subprocess.Popen([sys.executable, SERVER, self.folder, str(self.port)],
                                           stderr=subprocess.PIPE, text=True)
            announced = self.server.stderr.readline()
            if "page is at" in announced:
                break
            self.server.wait()  # the port was taken in between: another
        self.assertIn(f"http://127.0.0.1:{self.port}/", announced)
        self.addCleanup(self.stop)

    def stop(self):
        self.server.terminate()
        self.server.wait()
        self.server.stderr.close()

    def get(self, path, encoding=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=PATIENCE)
        connection.putrequest("GET", path, skip_accept_encoding=True)
        if encoding is not None:
            connection.putheader("Accept-Encoding", encoding)
        connection.endheaders()
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body

    def test_a_browser_that_takes_gzip_gets_the_page_compressed(self):
        for path, expected, kind in [("/", self.page, "text/html"), ("/engine.wasm", self.engine, "application/wasm")]:
            for encoding, compressed in [("gzip, deflate, br", True), ("br;q=1.0, gzip;q=0.5", True), (None, False),
                                         ("gzip;q=0", False), ("identity", False)]:
                with self.subTest(path=path, encoding=encoding):
                    response, body = self.get(path, encoding)
                    self.assertEqual(response.status, 200)
                    self.assertEqual(response.getheader("Content-Type"), kind)
                    if compressed:
                        self.assertEqual(response.getheader("Content-Encoding"), "gzip")
                        self.assertEqual(response.getheader("Vary"), "Accept-Encoding")
                        self.assertLess(len(body), len(expected))
                        self.assertEqual(gzip.decompress(body), expected)
                    else:
                        self.assertIsNone(response.getheader("Content-Encoding"))
                        self.assertEqual(body, expected)

    def test_every_request_gets_a_status(self):
        for path, status in [("/%00", 400), ("/index%00.html", 400), ("/missing.js", 404),
                             ("/../../etc/passwd", 404), ("/engine.wasm?x=1", 200)]:
            with self.subTest(path=path):
                response, _ = self.get(path, "gzip")
                self.assertEqual(response.status, status)
        self.assertIsNone(self.server.poll(), "the server is still there")

    def test_a_connection_that_sends_nothing_is_closed(self):
        idle = socket.create_connection(("127.0.0.1", self.port))
        self.addCleanup(idle.close)
        response, _ = self.get("/")
        self.assertEqual(response.status, 200, "others are served meanwhile")
        idle.settimeout(PATIENCE)
        started = time.monotonic()
        self.assertEqual(idle.recv(1), b"", "the server closed it")
        self.assertLess(time.monotonic() - started, PATIENCE)


if __name__ == "__main__":
    unittest.main(verbosity=2)
