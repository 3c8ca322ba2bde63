"""The peer of merge_message_bench: jinja2 renders the same subject, HTML
(HTML-escaped values, three fields and a condition) and plain text for each
row, and Python's email package builds and serialises the message (the
recipient's name and address, a new Message-ID, a multipart/alternative of
the plain text and the HTML, UTF-8 in base64) with CR LF line ends.

    merge_message_peer.py N
"""
import email.message
import email.policy
import email.utils
import io
import sys
import time
from email.generator import BytesGenerator
from email.headerregistry import Address

import jinja2

POLICY = email.policy.SMTP
PARAGRAPH = "<p>感谢 {{ 公司 }} 长期以来对我们产品的信任与支持，本季度我们推出了新的服务。</p>\r\n"
HTML = ("<html><body>\r\n<p>尊敬的 {{ 姓名 }}：</p>\r\n"
        "<p>{% if 城市 == '北京' %}欢迎来北京总部参观。{% else %}欢迎光临{{ 城市 }}分公司。{% endif %}</p>\r\n"
        + PARAGRAPH * 12 + "</body></html>\r\n")
PLAIN = ("尊敬的 {{ 姓名 }}：\n\n"
         "{% if 城市 == '北京' %}欢迎来北京总部参观。{% else %}欢迎光临{{ 城市 }}分公司。{% endif %}\n\n"
         + "感谢 {{ 公司 }} 长期以来对我们产品的信任与支持，本季度我们推出了新的服务。\n\n" * 12)
SUBJECT = "{{ 姓名 }}，您好：{{ 公司 }} 的季度报告"


def rows(count):
    return [{"姓名": "客户%d" % i, "mail": "user%d@example.org" % i, "公司": "公司%d" % (i % 97),
             "城市": "北京" if i % 3 == 0 else "上海"} for i in range(count)]


def build(templates, row):
    html, plain, subject = templates
    message = email.message.EmailMessage(policy=POLICY)
    message["From"] = Address("张伟", addr_spec="zhang@example.com")
    message["Subject"] = subject.render(row)
    message["To"] = Address(row["姓名"], addr_spec=row["mail"])
    message["Date"] = email.utils.formatdate(localtime=True)
    message["Message-ID"] = email.utils.make_msgid(domain="example.com")
    message.set_content(plain.render(row), charset="utf-8", cte="base64")
    message.add_alternative(html.render(row), subtype="html", charset="utf-8", cte="base64")
    out = io.BytesIO()
    BytesGenerator(out, policy=POLICY).flatten(message)
    return out.getvalue()


def main(count):
    html = jinja2.Environment(autoescape=True).from_string(HTML)
    plain = jinja2.Environment(autoescape=False).from_string(PLAIN)
    subject = jinja2.Environment(autoescape=False).from_string(SUBJECT)
    templates = (html, plain, subject)
    data = rows(count)
    for row in data[:50]:
        build(templates, row)
    written = 0
    start = time.perf_counter()
    for row in data:
        written += len(build(templates, row))
    seconds = time.perf_counter() - start
    print("peer %d messages %.6f s (%.2f us each, %d bytes written)"
          % (count, seconds, seconds * 1e6 / count, written))
    print("peer_seconds %.9f" % seconds)


if __name__ == "__main__":
    main(int(sys.argv[1]))
