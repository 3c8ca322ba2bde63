"""The peer of tls_session_bench: what a scripting user would write to send
one message per session over implicit TLS with Python's smtplib. Sends N
one-message sessions to the TLS sink and prints the seconds they took
(interpreter start-up not included).

    tls_session_peer.py PORT CAFILE SESSIONS PAYLOADFILE
"""
import smtplib
import ssl
import sys
import time


def main():
    port, cafile, sessions, payload_file = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
    with open(payload_file, "rb") as f:
        body = f.read()
    message = b"From: from@example.com\r\nTo: to@example.org\r\nSubject: bench\r\n\r\n" + body
    context = ssl.create_default_context(cafile=cafile)
    start = time.perf_counter()
    for _ in range(sessions):
        with smtplib.SMTP_SSL("localhost", port, local_hostname="bench.example", context=context) as client:
            client.sendmail("from@example.com", ["to@example.org"], message)
    print(f"{time.perf_counter() - start:.6f}")


main()
