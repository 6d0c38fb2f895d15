"""A local HTTPS update feed as a program of its own, for the desktop
tests written in C++. It makes a test certificate authority in the folder
given as its argument, prints "<feed url> <authority file>", and holds every
request for the feed's manifest until it is told to answer; then it serves
a well-formed manifest whose signature was never made by any key, as a feed
that has been tampered with would. It reads one command a line:

    answer   lets the held and all later requests through
    quit     ends

It says "asked" once the first manifest request arrives. Everything
listens on 127.0.0.1 only; every wait is bounded."""

import base64
import http.server
import json
import ssl
import sys
import threading
from pathlib import Path

from feed_certificates import make_certificates

MANIFEST = json.dumps({
    "version": "99.0.0",
    "build": "1",
    "released_at": "2026-01-01T00:00:00Z",
    "minimum_glibc": "2.31",
    "notes": ["一个不该被相信的版本"],
    "platforms": {},
}).encode()
SIGNATURE = base64.b64encode(bytes(64))

answered = threading.Event()
asked = threading.Event()
say_lock = threading.Lock()


def say(line):
    with say_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Feed(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.endswith("/latest.json"):
            if not asked.is_set():
                asked.set()
                say("asked")
            answered.wait(timeout=120)
            body = MANIFEST
        elif self.path.endswith("/latest.json.sig"):
            body = SIGNATURE
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    ca, cert, key = make_certificates(Path(sys.argv[1]) / "feed-certificates")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Feed)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    say(f"https://127.0.0.1:{server.server_address[1]}/tarv/updates/latest.json {ca}")
    for line in sys.stdin:
        command = line.strip()
        if command == "answer":
            answered.set()
        elif command == "quit":
            break
    answered.set()
    server.shutdown()


if __name__ == "__main__":
    main()
