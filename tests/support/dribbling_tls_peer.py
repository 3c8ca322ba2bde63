#!/usr/bin/python3
"""A TLS peer that sends slowly, for the client's time limits.

    dribbling_tls_peer.py CERT KEY handshake|greeting

handshake: its part of every handshake goes out one byte a second.
greeting: the handshake is quick, then the encrypted "220" greeting goes
out one byte a second.

Listens on a free loopback port, prints the port as one line on stdout,
serves each connection in a thread of its own, and ends by itself after
five minutes at most.
"""
import socket
import ssl
import sys
import threading
import time

GAP = 1.0
LIFETIME = 300


def send(conn, data, slowly):
    if not slowly:
        conn.sendall(data)
        return
    for i in range(len(data)):
        conn.sendall(data[i:i + 1])
        time.sleep(GAP)


def serve(conn, context, mode):
    incoming = ssl.MemoryBIO()
    outgoing = ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)
    try:
        while True:
            try:
                tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                send(conn, outgoing.read(), mode == "handshake")
                data = conn.recv(65536)
                if not data:
                    return
                incoming.write(data)
        send(conn, outgoing.read(), mode == "handshake")
        tls.write(b"220 dribble.test ESMTP\r\n")
        send(conn, outgoing.read(), mode == "greeting")
        while conn.recv(65536):
            pass
    except (OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


def main():
    cert, key, mode = sys.argv[1:4]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # Tickets would follow the handshake as records of their own.
    context.num_tickets = 0
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.settimeout(1.0)
    print(listener.getsockname()[1], flush=True)
    ends = time.monotonic() + LIFETIME
    while time.monotonic() < ends:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve, args=(conn, context, mode), daemon=True).start()


if __name__ == "__main__":
    main()
