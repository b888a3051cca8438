#!/usr/bin/env python3
"""A WebDAV server that misbehaves on purpose, for the cloud drive's tests.
The share lives under /dav/ on 127.0.0.1:PORT and holds the container folder
iCloud~org~example~Notes/Documents/, whose members and answers depend on the
case in force:
  POST /_ctl/case/NAME   switches the case (NAME[:N] for cases with a count)
                         and zeroes the counters
  GET  /_ctl/counts      {"GET": file GETs, "PROPFIND": all, "PROPFIND 1 <path>": ...}
usage: hostile_dav_server.py PORT
"""
import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

BASE = "/dav/"
TOP = "iCloud~org~example~Notes"
DOCS = TOP + "/Documents"
DATE = "Mon, 01 Jan 2024 00:00:00 GMT"
MIB = 1024 * 1024

lock = threading.Lock()
state = {"case": "normal", "n": 0, "counts": {}, "tick": 0}


def count(key):
    with lock:
        state["counts"][key] = state["counts"].get(key, 0) + 1


def response(href, collection=False, etag=None, length=None):
    props = "<D:resourcetype>%s</D:resourcetype>" % ("<D:collection/>" if collection else "")
    if etag is not None:
        props += "<D:getetag>\"%s\"</D:getetag>" % escape(etag)
    if length is not None:
        props += "<D:getcontentlength>%s</D:getcontentlength>" % length
    props += "<D:getlastmodified>%s</D:getlastmodified>" % DATE
    return ("<D:response><D:href>%s</D:href><D:propstat><D:prop>%s</D:prop>"
            "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" % (escape(href), props))


def multistatus(parts):
    return ('<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">%s</D:multistatus>'
            % "".join(parts)).encode()


def the_file():
    """(listed size, content, etag, how GET answers) of Documents/a.txt in this case."""
    case = state["case"]
    content = b"0123456789abcdefghijklmnopqrst"  # 30 bytes
    if case == "etag-slash":
        return "30", content, "q8H/2x+Z0w==", "range"
    if case == "etag-long":
        return "30", content, "E" * 1000, "range"
    if case == "etag-changing":
        with lock:
            state["tick"] += 1
            return "30", content, "t%d" % state["tick"], "range"
    if case in ("long-get", "long-get-chunked", "short-get", "listed-404"):
        return "30", content, "e1", case
    if case == "size-huge":
        return "1000000000000000000", content, "e1", "range"
    if case == "size-negative":
        return "-5", content, "e1", "range"
    return "30", content, "e1", "range"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, ctype="application/xml; charset=utf-8", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def stream(self, status, chunks, ctype="application/xml; charset=utf-8", headers=()):
        """An answer of unknown length, ended by closing the connection."""
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Connection", "close")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.close_connection = True
        try:
            for chunk in chunks:
                self.wfile.write(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def item(self):
        """The item path under the share, or None outside it."""
        path = urllib.parse.unquote(urllib.parse.urlparse(self.path).path)
        if not path.startswith(BASE) and path + "/" != BASE:
            return None
        return path[len(BASE):].strip("/")

    def slow(self):
        """A well-formed answer that comes one byte a second, for ever."""
        head = b"HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n\r\n"
        body = b'<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">' + b" " * 1000000
        try:
            for byte in head + body:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(1)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def common(self, method):
        case = state["case"]
        if case == "slow":
            self.read_body()
            self.slow()
            return True
        if case == "auth-loop":
            self.read_body()
            self.send_body(401, b"no", "text/plain", [("WWW-Authenticate", 'Basic realm="never"')])
            return True
        if case == "redirect":
            self.read_body()
            self.send_body(301, b"", "text/plain", [("Location", "http://127.0.0.2:9/elsewhere/")])
            return True
        return False

    def do_PROPFIND(self):
        depth = self.headers.get("Depth", "1")
        path = self.item()
        count("PROPFIND")
        count("PROPFIND %s %s" % (depth, path))
        if self.common("PROPFIND"):
            return
        self.read_body()
        case = state["case"]
        if path is None:
            return self.send_body(404, b"")
        if case == "unlistable":
            return self.send_body(500, b"broken")
        if path == "":
            if case == "endless-propfind-text":
                head = ('<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>%s'
                        % BASE).encode()
                return self.stream(207, [head] + [b"a" * 65536] * 100000)
            if case == "endless-propfind-ws":
                head = b'<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">'
                return self.stream(207, [head] + [b" " * 65536] * 100000)
            parts = [response(BASE, True)]
            if depth == "1":
                parts.append(response(BASE + TOP + "/", True))
            return self.send_body(207, multistatus(parts))
        if path == TOP:
            parts = [response(BASE + TOP + "/", True)]
            if depth == "1":
                parts.append(response(BASE + DOCS + "/", True))
            return self.send_body(207, multistatus(parts))
        if path == DOCS:
            return self.documents(depth)
        if path == DOCS + "/sub" and case == "collection-404":
            return self.send_body(404, b"")
        if path == DOCS + "/a.txt" and case not in ("huge-listing", "endless-propfind-entries", "collection-404",
                                                       "foreign-hrefs"):
            size, _, etag, _ = the_file()
            return self.send_body(207, multistatus([response(BASE + DOCS + "/a.txt", False, etag, size)]))
        return self.send_body(404, b"")

    def documents(self, depth):
        case = state["case"]
        me = response(BASE + DOCS + "/", True)
        if depth != "1":
            return self.send_body(207, multistatus([me]))
        if case == "huge-listing" or case == "endless-propfind-entries":
            total = state["n"] if case == "huge-listing" else None

            def entries():
                yield ('<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">' + me).encode()
                i, batch = 0, []
                while total is None or i < total:
                    batch.append(response("%s%s/f%07d.txt" % (BASE, DOCS, i), False, "e%d" % i, "10"))
                    i += 1
                    if len(batch) == 500:
                        yield "".join(batch).encode()
                        batch = []
                yield ("".join(batch) + "</D:multistatus>").encode()
            return self.stream(207, entries())
        if case == "foreign-hrefs":
            port = self.server.server_address[1]
            parts = [me,
                     response("%s%s/good.txt" % (BASE, DOCS), False, "g", "3"),
                     response("http://127.0.0.2:%d%s%s/evil-host.txt" % (port, BASE, DOCS), False, "h", "3"),
                     response("https://127.0.0.1:%d%s%s/evil-scheme.txt" % (port, BASE, DOCS), False, "s", "3"),
                     response("file://%s%s/evil-file.txt" % (BASE, DOCS), False, "f", "3"),
                     response("/elsewhere/%s/evil-path.txt" % DOCS, False, "p", "3")]
            return self.send_body(207, multistatus(parts))
        if case == "collection-404":
            parts = [me, response("%s%s/sub/" % (BASE, DOCS), True),
                     response("%s%s/b.txt" % (BASE, DOCS), False, "b", "3")]
            return self.send_body(207, multistatus(parts))
        size, _, etag, _ = the_file()
        return self.send_body(207, multistatus([me, response(BASE + DOCS + "/a.txt", False, etag, size)]))

    def do_GET(self):
        raw = urllib.parse.urlparse(self.path).path
        if raw == "/_ctl/counts":
            with lock:
                body = json.dumps(state["counts"]).encode()
            return self.send_body(200, body, "application/json")
        path = self.item()
        if path == DOCS + "/a.txt":
            count("GET")
        if self.common("GET"):
            return
        case = state["case"]
        if path == ".cloud-drive/containers":
            if case == "endless-get":
                return self.stream(200, [b"x" * 65536] * 1000000, "text/plain")
            return self.send_body(200, b"iCloud.org.example.Notes\tNotes\n", "text/plain")
        if path == DOCS + "/b.txt" and case == "collection-404":
            return self.send_body(200, b"bbb", "application/octet-stream", [("ETag", '"b"')])
        if path != DOCS + "/a.txt":
            return self.send_body(404, b"")
        _, content, etag, how = the_file()
        tag = [("ETag", '"%s"' % etag)]
        if how == "listed-404":
            return self.send_body(404, b"gone")
        if how == "long-get":  # the Range ignored, and 50 MiB for a file listed at 30 bytes
            self.send_response(200)
            self.send_header("Content-Length", str(50 * MIB))
            self.send_header("ETag", '"%s"' % etag)
            self.end_headers()
            try:
                for _ in range(50):
                    self.wfile.write(b"L" * MIB)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if how == "long-get-chunked":
            return self.stream(200, [b"C" * 65536] * 800, "application/octet-stream", tag)
        if how == "short-get":
            return self.send_body(200, content[:10], "application/octet-stream", tag)
        rng = self.headers.get("Range", "")
        if rng.startswith("bytes="):
            first, _, last = rng[6:].partition("-")
            first = int(first)
            last = min(int(last) if last else len(content) - 1, len(content) - 1)
            part = content[first:last + 1]
            return self.send_body(206, part, "application/octet-stream",
                                  tag + [("Content-Range", "bytes %d-%d/%d" % (first, last, len(content)))])
        return self.send_body(200, content, "application/octet-stream", tag)

    def do_POST(self):
        self.read_body()
        raw = urllib.parse.urlparse(self.path).path
        if raw.startswith("/_ctl/case/"):
            name, _, n = urllib.parse.unquote(raw[len("/_ctl/case/"):]).partition(":")
            with lock:
                state["case"], state["n"], state["counts"], state["tick"] = name, int(n or 0), {}, 0
            return self.send_body(204, b"")
        self.send_body(405, b"")

    def do_REPORT(self):
        count("REPORT")
        if self.common("REPORT"):
            return
        self.read_body()
        self.send_body(501, b"")

    def do_MKCOL(self):
        count("MKCOL")
        if self.common("MKCOL"):
            return
        self.read_body()
        self.send_body(405, b"")

    def do_PUT(self):
        count("PUT")
        if self.common("PUT"):
            return
        self.read_body()
        self.send_body(201, b"")


class Server(ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", int(sys.argv[1])), Handler)
print("ready", flush=True)
server.serve_forever()
