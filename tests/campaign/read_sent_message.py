"""Reads one received message with Python's standard email package, the way
a mail reader would, and prints what the campaign tests check as one JSON
object (ASCII only, so no byte needs care on the way back):

    subject, from, to, receipt: [display name, address] pairs decoded
    body: the text body a reader shows, with LF line ends
    defects: how many defects the package found

Run with Debian's interpreter: /usr/bin/python3 read_sent_message.py FILE
"""
import email
import email.headerregistry
import email.policy
import json
import sys


def addresses(header):
    return [[a.display_name, a.addr_spec] for a in header.addresses] if header is not None else []


def main(path):
    registry = email.headerregistry.HeaderRegistry()
    # The read-receipt request holds addresses, as From does.
    registry.map_to_type("disposition-notification-to", email.headerregistry.AddressHeader)
    policy = email.policy.default.clone(header_factory=registry)
    with open(path, "rb") as handle:
        message = email.message_from_bytes(handle.read(), policy=policy)
    # The text a reader shows: of an HTML message with its plain
    # alternative, the HTML.
    texts = [part for part in message.walk()
             if part.get_content_maintype() == "text" and part.get_filename() is None]
    shown = next((part for part in texts if part.get_content_subtype() == "html"), texts[0] if texts else message)
    payload = shown.get_payload(decode=True) or b""
    charset = shown.get_content_charset() or "gbk"
    defects = len(message.defects) + sum(len(h.defects) for h in message.values() if hasattr(h, "defects"))
    print(json.dumps({
        "subject": str(message.get("subject", "")).strip(),
        "from": addresses(message["from"]),
        "to": addresses(message["to"]),
        "receipt": addresses(message["disposition-notification-to"]),
        "body": payload.decode(charset, "replace").replace("\r\n", "\n"),
        "defects": defects,
    }))


if __name__ == "__main__":
    main(sys.argv[1])
