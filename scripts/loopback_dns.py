#!/usr/bin/env python3
"""A name server for scripts/check_release.sh: answers every address query
(type A) with 127.0.0.1 and every other query with no answer, over UDP on
ADDRESS port 53. Writes READY_FILE once it listens; logs each query's name
and type on standard error; runs until killed.

Usage: loopback_dns.py ADDRESS READY_FILE
"""
import socket
import struct
import sys


def main():
    address, ready_file = sys.argv[1], sys.argv[2]
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((address, 53))
    with open(ready_file, "w") as ready:
        ready.write("ready\n")
    while True:
        query, peer = server.recvfrom(512)
        if len(query) < 12:
            continue
        ident = struct.unpack(">H", query[:2])[0]
        # The question: labels, each led by its length, up to an empty one;
        # then the type and the class.
        at, labels = 12, []
        while at < len(query) and query[at]:
            labels.append(query[at + 1 : at + 1 + query[at]].decode("ascii", "replace"))
            at += 1 + query[at]
        if at + 5 > len(query):
            continue
        question = query[12 : at + 5]
        kind = struct.unpack(">H", query[at + 1 : at + 3])[0]
        print(f"query {'.'.join(labels)} type {kind}", file=sys.stderr, flush=True)
        answers = b""
        if kind == 1:
            answers = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
        header = struct.pack(">HHHHHH", ident, 0x8180, 1, 1 if answers else 0, 0, 0)
        server.sendto(header + question + answers, peer)


if __name__ == "__main__":
    main()
