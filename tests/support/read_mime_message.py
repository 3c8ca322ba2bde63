"""Reads one message (the bytes between DATA and the final dot, already
unstuffed) with Python's standard email package, policy.default, and prints
what a mail reader shows, one item a line, every value in hex so that no
byte needs escaping:

    type <top-level content type>
    subject <utf-8 hex>
    from <name utf-8 hex> <address hex>
    to <name utf-8 hex> <address hex>              (one line per recipient)
    header <name hex> <value utf-8 hex>            (Message-ID, List-Unsubscribe, ...)
    text <content type hex> <charset hex> <decoded text utf-8 hex>   (each text part, line ends as LF)
    attachment <file name utf-8 hex> <content type hex> <bytes hex> <charset hex>
    defects <count>                                (of the message and its parts)

Run with Debian's interpreter: /usr/bin/python3 read_mime_message.py FILE
"""
import email
import email.headerregistry
import email.policy
import sys


def hexed(value):
    if isinstance(value, str):
        value = value.encode("utf-8")
    return value.hex() or "-"


def main(path):
    registry = email.headerregistry.HeaderRegistry()
    # The read-receipt request holds addresses, as From does.
    registry.map_to_type("disposition-notification-to", email.headerregistry.AddressHeader)
    policy = email.policy.default.clone(header_factory=registry)
    with open(path, "rb") as handle:
        message = email.message_from_bytes(handle.read(), policy=policy)
    out = ["type " + hexed(message.get_content_type())]
    out.append("subject " + hexed(str(message.get("subject", "")).strip()))
    for field in ("from", "to", "disposition-notification-to"):
        header = message.get(field)
        for address in getattr(header, "addresses", ()):
            out.append("%s %s %s" % (field, hexed(address.display_name), hexed(address.addr_spec)))
    for name in ("Message-ID", "List-Unsubscribe", "List-Unsubscribe-Post", "List-Id", "MIME-Version"):
        if message.get(name) is not None:
            out.append("header %s %s" % (hexed(name), hexed(str(message.get(name)))))
    defects = len(message.defects)
    for part in message.walk():
        if part is not message:
            defects += len(part.defects)
        if part.is_multipart():
            continue
        if part.get_filename() is not None:
            out.append("attachment %s %s %s %s" % (hexed(part.get_filename()), hexed(part.get_content_type()),
                                                    hexed(part.get_payload(decode=True) or b""),
                                                    hexed(part.get_content_charset() or "")))
        elif part.get_content_maintype() == "text":
            text = part.get_content().replace("\r\n", "\n")
            out.append("text %s %s %s" % (hexed(part.get_content_type()), hexed(part.get_content_charset() or ""),
                                           hexed(text)))
    out.append("defects %d" % defects)
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
