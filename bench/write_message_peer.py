"""The peer of write_message_bench: Python's standard email package builds
the same message (the Chinese sender name and subject as encoded words, the
bare recipient, the read-receipt and List-Unsubscribe lines, a new
Message-ID, a multipart/alternative of the plain text and the HTML, both
GB2312 in base64) and serialises it with CR LF line ends, then dot-stuffs
it as smtplib would, N times.

    write_message_peer.py DIR N      (DIR holds body.html and body.txt)
"""
import email.message
import email.policy
import email.utils
import io
import re
import sys
import time
from email.generator import BytesGenerator
from email.headerregistry import Address

NAME = "张伟"
SUBJECT = "季度报告：新产品发布"
POLICY = email.policy.SMTP
LEADING_DOT = re.compile(rb"(?m)^\.")


def build(html, plain):
    message = email.message.EmailMessage(policy=POLICY)
    message["From"] = Address(NAME, addr_spec="zhang@example.com")
    message["Subject"] = SUBJECT
    message["To"] = "li@example.org"
    message["Date"] = email.utils.formatdate(localtime=True)
    message["Disposition-Notification-To"] = str(Address(NAME, addr_spec="reply@example.com"))
    message["List-Unsubscribe"] = "<mailto:zhang@example.com?subject=unsubscribe>"
    message["Message-ID"] = email.utils.make_msgid(domain="example.com")
    message.set_content(plain, charset="gb2312", cte="base64")
    message.add_alternative(html, subtype="html", charset="gb2312", cte="base64")
    out = io.BytesIO()
    BytesGenerator(out, policy=POLICY).flatten(message)
    return LEADING_DOT.sub(b"..", out.getvalue())


def main(folder, iterations):
    with open(folder + "/body.html", encoding="utf-8", newline="") as handle:
        html = handle.read()
    with open(folder + "/body.txt", encoding="utf-8", newline="") as handle:
        plain = handle.read()
    for _ in range(5):
        build(html, plain)
    written = 0
    start = time.perf_counter()
    for _ in range(iterations):
        written += len(build(html, plain))
    seconds = time.perf_counter() - start
    print("peer %d messages %.6f s (%.2f us each, %d bytes written)"
          % (iterations, seconds, seconds * 1e6 / iterations, written))
    print("peer_seconds %.9f" % seconds)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
