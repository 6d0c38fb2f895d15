#!/usr/bin/python3
# A stand-in bridge for the client's tests: run as "connect --data-dir D",
# it relays its standard input and output to the test's fake service on the
# Unix socket D/core.sock, so each test scripts the service side in C++.
# No listener: it exits at once, which the client sees as a closed link.
import os
import socket
import sys
import threading


def write_all(fd, data):
    while data:
        n = os.write(fd, data)
        data = data[n:]


def main():
    data_dir = sys.argv[sys.argv.index("--data-dir") + 1]
    link = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        link.connect(os.path.join(data_dir, "core.sock"))
    except OSError:
        sys.exit(1)

    def upstream():
        while True:
            chunk = os.read(0, 65536)
            if not chunk:
                try:
                    link.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                return
            link.sendall(chunk)

    threading.Thread(target=upstream, daemon=True).start()
    try:
        while True:
            chunk = link.recv(65536)
            if not chunk:
                break
            write_all(1, chunk)
    except OSError:
        pass
    os._exit(0)


main()
