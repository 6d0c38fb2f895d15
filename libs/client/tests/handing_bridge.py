#!/usr/bin/python3
# A stand-in bridge that hands its connection over, for the client's tests:
# run as "connect --data-dir D", it connects to the test's fake service on
# D/core.sock and relays like fake_bridge.py, offering the connection on
# the hand-over socket the client passes it; once the service has answered
# and the client asks, it copies what is left of its input, sends the
# socket, closes its output and stays until the client lets go.
# Run under the name refusing_bridge.py it offers but always declines, and
# copies on.
import os
import select
import socket
import sys

REFUSES = os.path.basename(sys.argv[0]).startswith("refusing")


def write_all(fd, data):
    while data:
        n = os.write(fd, data)
        data = data[n:]


def handover_socket():
    named = os.environ.pop("TARV_BRIDGE_HANDOVER_FD", None)
    if named != "3":
        return None
    return socket.socket(fileno=3)


def main():
    data_dir = sys.argv[sys.argv.index("--data-dir") + 1]
    hand = handover_socket()
    link = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        link.connect(os.path.join(data_dir, "core.sock"))
    except OSError:
        sys.exit(1)
    if hand is not None:
        hand.send(b"o")
    answered = False
    input_open = True
    while True:
        watched = [link] + ([0] if input_open else []) + ([hand] if hand is not None else [])
        ready, _, _ = select.select(watched, [], [])
        if link in ready:
            try:
                chunk = link.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                os._exit(0)
            write_all(1, chunk)
            answered = True
        if input_open and 0 in ready:
            chunk = os.read(0, 65536)
            if chunk:
                link.sendall(chunk)
            else:
                input_open = False
                link.shutdown(socket.SHUT_WR)
        if hand is not None and hand in ready:
            word = hand.recv(1)
            if not word:
                hand = None
                continue
            if word != b"t":
                continue
            if REFUSES or not answered or not input_open:
                hand.send(b"k")
                continue
            while select.select([0], [], [], 0)[0]:
                chunk = os.read(0, 65536)
                if not chunk:
                    break
                link.sendall(chunk)
            socket.send_fds(hand, [b"s"], [link.fileno()])
            link.close()
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            os.close(null)
            while hand.recv(1):
                pass
            os._exit(0)


main()
