"""The peer of write_message_bench: Python's standard email package builds
the same message (GB2312 encoded words for the Chinese sender name and
subject, the bare recipient, text/html, the date, the read-receipt line, the
same body bytes unconverted) and serialises it with CR LF line ends, then
dot-stuffs it as smtplib would, N times.

    write_message_peer.py BODYFILE N
"""
import email.message
import email.policy
import email.utils
import io
import re
import sys
import time
from email.generator import BytesGenerator
from email.header import Header

NAME = "张伟"
SUBJECT = "季度报告：新产品发布"
POLICY = email.policy.compat32.clone(linesep="\r\n")
LEADING_DOT = re.compile(rb"(?m)^\.")


def build(body_text, receipt):
    message = email.message.Message()
    message["From"] = Header(NAME, "gb2312").encode() + " <zhang@example.com>"
    message["Subject"] = Header(SUBJECT, "gb2312")
    message["To"] = "li@example.org"
    message["Content-Type"] = "text/html"
    message["Date"] = email.utils.formatdate(localtime=True)
    message["Disposition-Notification-To"] = receipt
    message.set_payload(body_text)
    out = io.BytesIO()
    BytesGenerator(out, policy=POLICY).flatten(message)
    return LEADING_DOT.sub(b"..", out.getvalue())


def main(body_file, iterations):
    with open(body_file, "rb") as handle:
        body = handle.read()
    # Bytes pass through unconverted, as they do in the writer.
    body_text = body.decode("ascii", "surrogateescape")
    receipt = ('"%s" <reply@example.com>' % NAME.encode("gbk").decode("ascii", "surrogateescape"))
    for _ in range(5):
        build(body_text, receipt)
    written = 0
    start = time.perf_counter()
    for _ in range(iterations):
        written += len(build(body_text, receipt))
    seconds = time.perf_counter() - start
    print("peer %d messages %.6f s (%.2f us each, %d bytes written)"
          % (iterations, seconds, seconds * 1e6 / iterations, written))
    print("peer_seconds %.9f" % seconds)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
