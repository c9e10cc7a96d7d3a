"""HTTP server for the internet client's tests, on 127.0.0.1.

Usage: http_server.py ROOT. Prints the port it listens on, then serves:
  /files/NAME      the file ROOT/NAME (404 when missing)
  /status/N        an answer with status N and a short body
  /to-file         a redirection to a file: address
  /to/PATH         a redirection to PATH on this server
  /loop/N          a redirection to /loop/N+1, for ever
  /big/N           a body of N bytes, its length announced
  /stream/N        a body of N bytes ended by closing the connection
  /slow, /slow/... a body announced as 1000 bytes, sent one byte a second
Every request is logged to ROOT/requests.log.
"""
import http.server
import os
import sys
import time

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        if fmt:  # the server's own request and error lines: once per request is enough
            return
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n")

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.log_message("")
        p = self.path
        if p.startswith("/files/"):
            name = os.path.join(ROOT, os.path.basename(p[len("/files/"):]))
            if os.path.isfile(name):
                with open(name, "rb") as f:
                    self.answer(200, f.read())
            else:
                self.answer(404, b"<html>Not found</html>")
        elif p.startswith("/status/"):
            self.answer(int(p[len("/status/"):]), b"status body")
        elif p == "/to-file":
            self.answer(302, b"", [("Location", "file:///etc/hostname")])
        elif p.startswith("/to/"):
            self.answer(302, b"", [("Location", p[len("/to"):])])
        elif p.startswith("/loop/"):
            n = int(p[len("/loop/"):])
            self.answer(302, b"", [("Location", "/loop/%d" % (n + 1))])
        elif p.startswith("/big/"):
            self.answer(200, b"x" * int(p[len("/big/"):]))
        elif p.startswith("/stream/"):
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"z" * int(p[len("/stream/"):]))
            self.close_connection = True
        elif p == "/slow" or p.startswith("/slow/"):
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(1000):
                    self.wfile.write(b"y")
                    self.wfile.flush()
                    time.sleep(1)
            except (BrokenPipeError, ConnectionResetError):
                pass
        else:
            self.answer(404)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
