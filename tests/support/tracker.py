#!/usr/bin/env python3
"""The tracker of the swarm's test and bench/swarm: HTTP /announce on 127.0.0.1:PORT that answers
each copy with the peers it has seen, as a compact list: every peer that
announced (the source address of its request and the port it announced), but
the asker; a peer that says "stopped" is forgotten. INTERVAL is the interval
it asks for (an engine may wait longer: its own least interval applies).

Every announce is written to LOG as "SECONDS ADDRESS PORT EVENT PEERS_GIVEN",
so that the bench can check that each copy came from its own address.

    tracker.py PORT INTERVAL LOG
"""
import http.server
import socket
import sys
import threading
import time
import urllib.parse


def bencode(value):
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, bytes):
        return b"%d:%s" % (len(value), value)
    return b"d" + b"".join(bencode(key.encode()) + bencode(value[key]) for key in sorted(value)) + b"e"


class Swarm:
    def __init__(self, interval, log):
        self.interval = interval
        self.log = log
        self.peers = {}  # info-hash: {address: port}
        self.lock = threading.Lock()
        self.start = time.monotonic()

    def announce(self, address, query):
        info_hash = query["info_hash"][0]
        port = int(query["port"][0])
        event = query.get("event", [""])[0] or "regular"
        with self.lock:
            peers = self.peers.setdefault(info_hash, {})
            if event == "stopped":
                peers.pop(address, None)
            else:
                peers[address] = port
            others = {a: p for a, p in peers.items() if a != address}
            self.log.write(f"{time.monotonic() - self.start:.2f} {address} {port} {event} {len(others)}\n")
            self.log.flush()
        compact = b"".join(socket.inet_aton(a) + p.to_bytes(2, "big") for a, p in others.items())
        return bencode({"interval": self.interval, "min interval": self.interval,
                        "complete": 0, "incomplete": len(peers), "peers": compact})


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/announce":
            self.send_error(404)
            return
        # The info-hash is raw bytes, percent-encoded: kept as they are.
        query = urllib.parse.parse_qs(url.query, encoding="latin-1")
        query = {key: [value.encode("latin-1") if key == "info_hash" else value for value in values]
                 for key, values in query.items()}
        try:
            body = self.server.swarm.announce(self.client_address[0], query)
        except (KeyError, ValueError):
            body = bencode({"failure reason": b"info_hash and port are needed"})
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    port, interval, log = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    with open(log, "a") as log_file:
        server.swarm = Swarm(interval, log_file)
        print("ready", flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
