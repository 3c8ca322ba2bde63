"""A real SMTP server for the client's integration tests.

Starts aiosmtpd on 127.0.0.1 at a free port with AUTH LOGIN offered without
TLS and one accepted user name and password, prints the port on the first
line of stdout, and saves every message it receives into a folder:
N.eml holds the message text as received (dot-stuffing undone), N.env the
envelope ("MAIL FROM:<...>" and one "RCPT TO:<...>" line per recipient).
Runs until stdin is closed or it is terminated, so it never outlives the
test that started it.

Run with Debian's interpreter: /usr/bin/python3 aiosmtpd_server.py DIR USER PASSWORD [OPTIONS]

Options, after the three arguments:
  --refuse ADDRESS   RCPT TO that address is answered with 550 (may repeat)
  --auth-required    MAIL FROM before a login is answered with 530, so a
                     message that arrives proves its connection logged in
"""

import asyncio
import os
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class SavingHandler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        lines = ["MAIL FROM:<%s>" % envelope.mail_from]
        lines += ["RCPT TO:<%s>" % r for r in envelope.rcpt_tos]
        with open(base + ".env", "w", encoding="utf-8", newline="") as f:
            f.write("\n".join(lines) + "\n")
        return "250 2.0.0 Saved"


class RefusingHandler(SavingHandler):
    """Refuses the given recipients; only used when some are given, so the
    server's own RCPT handling stays as it is otherwise."""

    def __init__(self, folder, refused):
        super().__init__(folder)
        self.refused = set(refused)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == user and auth_data.password == password)
        # handled=False: the server itself answers with its 235 or 535 reply.
        return AuthResult(success=ok, handled=False, auth_data=auth_data)
    return authenticate


def parse_options(args):
    refused = []
    auth_required = False
    i = 0
    while i < len(args):
        if args[i] == "--refuse" and i + 1 < len(args):
            refused.append(args[i + 1])
            i += 2
        elif args[i] == "--auth-required":
            auth_required = True
            i += 1
        else:
            sys.exit("unknown option: " + args[i])
    return refused, auth_required


def main():
    folder = sys.argv[1]
    user = os.fsencode(sys.argv[2])
    password = os.fsencode(sys.argv[3])
    refused, auth_required = parse_options(sys.argv[4:])
    handler = RefusingHandler(folder, refused) if refused else SavingHandler(folder)
    authenticator = make_authenticator(user, password)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        return SMTP(handler, hostname="aiosmtpd.test", auth_require_tls=False,
                    auth_required=auth_required, authenticator=authenticator)

    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0))
    print(server.sockets[0].getsockname()[1], flush=True)

    def wait_for_stdin_to_close():
        sys.stdin.buffer.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=wait_for_stdin_to_close, daemon=True).start()
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
