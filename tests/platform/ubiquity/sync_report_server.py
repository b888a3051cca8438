#!/usr/bin/env python3
"""A small WebDAV server that answers sync-collection reports (RFC 6578), for
the cloud drive's tests: files in memory, a change log, and the count of
PROPFIND requests that list a folder, so a test can tell a report from a walk.
usage: sync_report_server.py PORT
  POST /_forget  drops the change log (old tokens become invalid)
  GET  /_walks   the number of depth-1 PROPFINDs so far
"""
import email.utils
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

lock = threading.Lock()
files = {}          # path ("a/b.txt", folders without data) -> dict
log = []            # (seq, path)
state = {"seq": 1, "base": 0, "walks": 0, "etag": 0}


def touch(path):
    state["seq"] += 1
    log.append((state["seq"], path))


def token(seq):
    return "http://example.invalid/sync/%d" % seq


def entry(path, info):
    href = "/" + urllib.parse.quote(path) + ("/" if info["dir"] else "")
    props = "<D:resourcetype>%s</D:resourcetype>" % ("<D:collection/>" if info["dir"] else "")
    if not info["dir"]:
        props += "<D:getetag>\"%s\"</D:getetag><D:getcontentlength>%d</D:getcontentlength>" % (
            info["etag"], len(info["data"]))
    props += "<D:getlastmodified>%s</D:getlastmodified>" % email.utils.formatdate(info["mtime"], usegmt=True)
    return ("<D:response><D:href>%s</D:href><D:propstat><D:prop>%s</D:prop>"
            "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" % (escape(href), props))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def path_of(self):
        return urllib.parse.unquote(urllib.parse.urlparse(self.path).path).strip("/")

    def reply(self, status, body=b"", ctype="application/xml; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def do_REPORT(self):
        req = self.body().decode()
        given = req.split("<D:sync-token>")[1].split("</D:sync-token>")[0] if "<D:sync-token>" in req else ""
        with lock:
            if given:
                try:
                    since = int(given.rsplit("/", 1)[1])
                except ValueError:
                    since = -1
                if since < state["base"] or since > state["seq"]:
                    return self.reply(403, b'<?xml version="1.0"?><D:error xmlns:D="DAV:"><D:valid-sync-token/></D:error>')
                changed = sorted({p for s, p in log if s > since})
                parts = []
                for p in changed:
                    if p in files:
                        parts.append(entry(p, files[p]))
                    else:
                        parts.append("<D:response><D:href>/%s</D:href><D:status>HTTP/1.1 404 Not Found</D:status>"
                                     "</D:response>" % escape(urllib.parse.quote(p)))
            else:
                parts = [entry(p, i) for p, i in sorted(files.items())]
            out = ('<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">%s<D:sync-token>%s</D:sync-token>'
                   "</D:multistatus>" % ("".join(parts), token(state["seq"])))
        self.reply(207, out.encode())

    def do_PROPFIND(self):
        path = self.path_of()
        depth = self.headers.get("Depth", "1")
        self.body()
        with lock:
            if path and path not in files:
                return self.reply(404)
            if depth == "1":
                state["walks"] += 1
            found = [(path, files.get(path, {"dir": True, "mtime": time.time()}))]
            if depth == "1":
                found += [(p, i) for p, i in files.items() if p.rsplit("/", 1)[0] == path and "/" in p or
                          (not path and "/" not in p)]
            out = '<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">%s</D:multistatus>' % "".join(
                entry(p, i) for p, i in found)
        self.reply(207, out.encode())

    def do_GET(self):
        path = self.path_of()
        with lock:
            if path == "_walks":
                return self.reply(200, str(state["walks"]).encode(), "text/plain")
            info = files.get(path)
            if not info or info["dir"]:
                return self.reply(404)
            data, etag = info["data"], info["etag"]
        self.send_response(200)
        self.send_header("ETag", '"%s"' % etag)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        self.body()
        if self.path_of() == "_forget":
            with lock:
                state["base"] = state["seq"]
                log.clear()
            return self.reply(204)
        self.reply(405)

    def do_PUT(self):
        path, data = self.path_of(), self.body()
        with lock:
            parent = path.rsplit("/", 1)[0] if "/" in path else ""
            if parent and parent not in files:
                return self.reply(409)
            state["etag"] += 1
            files[path] = {"dir": False, "data": data, "etag": "e%d" % state["etag"], "mtime": time.time()}
            touch(path)
        self.reply(201)

    def do_MKCOL(self):
        path = self.path_of()
        self.body()
        with lock:
            if path in files:
                return self.reply(405)
            files[path] = {"dir": True, "mtime": time.time()}
            touch(path)
        self.reply(201)

    def do_DELETE(self):
        path = self.path_of()
        with lock:
            gone = [p for p in files if p == path or p.startswith(path + "/")]
            if not gone:
                return self.reply(404)
            for p in gone:
                del files[p]
            touch(path)
        self.reply(204)


server = ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
print("ready", flush=True)
server.serve_forever()
