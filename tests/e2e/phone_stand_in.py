"""The local test relay and a fake phone as a program of their own, for the
desktop tests written in C++: it prints the relay's address, then reads one
command a line from standard input and answers with one line each.

    pair <offer uri>   the phone scans the offer: "waiting <device>" once it
                       asks for consent, then "welcome" or "refused"
    quit               ends

Everything listens on 127.0.0.1 only; every wait is bounded."""

import base64
import sys
import time

from phone_relay import FakePhone, FakeRelay, decode_offer


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def pair(relay, uri, phones):
    offer = decode_offer(uri)
    # The offer wakes the service's link to the relay; a phone that came
    # before it would find nobody there.
    deadline = time.monotonic() + 30
    while not relay.host_online() and time.monotonic() < deadline:
        time.sleep(0.05)
    phone = FakePhone(relay, base64.b64decode(offer["hpk"]), name="测试手机")
    phone.connect()
    phone.hello()
    phone.auth(pair=offer["code"])
    first = phone.reply()
    if first != {"type": "waiting"}:
        say("refused")
        return
    say("waiting " + phone.dpk)
    answer = phone.reply(timeout=60)
    say("welcome" if answer and answer.get("type") == "welcome" else "refused")
    phones.append(phone)


def main():
    relay = FakeRelay()
    phones = []
    say(relay.url)
    try:
        for line in sys.stdin:
            command, _, rest = line.strip().partition(" ")
            if command == "pair":
                pair(relay, rest, phones)
            elif command == "quit":
                break
    finally:
        for phone in phones:
            try:
                phone.close()
            except Exception:
                pass
        relay.close()


if __name__ == "__main__":
    main()
