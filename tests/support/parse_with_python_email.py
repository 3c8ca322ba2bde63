"""Reads one message (the bytes between DATA and the final dot, already
unstuffed) with Python's standard email package and prints what a mail
reader would show, one item per line, every value in hex so that no byte
needs escaping:

    subject <utf-8 hex>
    from <name utf-8 hex> <address hex>
    to <name utf-8 hex> <address hex>          (one line per recipient)
    body <bytes hex>                          (the first text part, line ends as LF)
    attachment <file name utf-8 hex> <bytes hex>
    defects <count>
"""
import email
import email.policy
import sys


def hexed(value):
    if isinstance(value, str):
        value = value.encode("utf-8")
    return value.hex() or "-"


def text_bytes(part):
    payload = part.get_payload(decode=True) or b""
    return payload.replace(b"\r\n", b"\n").rstrip(b"\n")


def main(path):
    with open(path, "rb") as handle:
        message = email.message_from_bytes(handle.read(), policy=email.policy.default)
    out = []
    # A header folded right after its colon unfolds to a value that starts
    # with the blank of the fold; the email package keeps that blank where
    # mail readers drop it.
    out.append("subject " + hexed(str(message.get("subject", "")).strip()))
    for address in message["from"].addresses if message["from"] else []:
        out.append("from %s %s" % (hexed(address.display_name), hexed(address.addr_spec)))
    for address in message["to"].addresses if message["to"] else []:
        out.append("to %s %s" % (hexed(address.display_name), hexed(address.addr_spec)))
    defects = len(message.defects)
    body_found = False
    for part in message.walk():
        defects += len(part.defects) if part is not message else 0
        if part.is_multipart():
            continue
        filename = part.get_filename()
        if filename is not None:
            out.append("attachment %s %s" % (hexed(filename), hexed(part.get_payload(decode=True) or b"")))
        elif part.get_content_maintype() == "text" and not body_found:
            out.append("body " + hexed(text_bytes(part)))
            body_found = True
    out.append("defects %d" % defects)
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
