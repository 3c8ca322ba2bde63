"""A real SMTP server for the client's integration tests.

Starts aiosmtpd on 127.0.0.1 at a free port with AUTH LOGIN and PLAIN
offered without TLS and one accepted user name and password, prints the
port on the first line of stdout, and saves every message it receives into
a folder: N.eml holds the message text as received (dot-stuffing undone),
N.env the envelope ("MAIL FROM:<...>" and one "RCPT TO:<...>" line per
recipient). Every login that succeeds adds a line to "logins":
the mechanism, then "tls" or "clear" for the connection it came over.
Runs until stdin is closed or it is terminated, so it never outlives the
test that started it.

Run with Debian's interpreter: /usr/bin/python3 aiosmtpd_server.py DIR USER PASSWORD [OPTIONS]

Options, after the three arguments:
  --refuse ADDRESS   RCPT TO that address is answered with 550 (may repeat)
  --refuse-policy ADDRESS
                     RCPT TO that address is answered with 550 5.7.1, a
                     refusal by policy that says nothing of the mailbox
  --auth-required    MAIL FROM before a login is answered with 530, so a
                     message that arrives proves its connection logged in
  --starttls CERT KEY
                     offer STARTTLS with that certificate and key (PEM)
  --implicit-tls CERT KEY
                     speak TLS from the first byte (SMTPS); no STARTTLS
  --auth-after-tls   offer AUTH only once the connection is encrypted
  --mechanisms LIST  offer only these login mechanisms, e.g. PLAIN or
                     LOGIN,PLAIN (default: both)
  --size-limit N     offer "SIZE N" and refuse a message longer than N
                     bytes with 552 (default: aiosmtpd's own limit)
"""

import asyncio
import os
import ssl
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

    def __init__(self, folder, refused, by_policy=()):
        super().__init__(folder)
        self.refused = set(refused)
        self.by_policy = set(by_policy)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        if address in self.by_policy:
            return "550 5.7.1 <%s>: Relay access denied" % address
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"


def connection_is_encrypted(server, session):
    # STARTTLS marks the session; SMTPS shows only on the transport.
    return bool(session.ssl) or server.transport.get_extra_info("ssl_object") is not None


def make_authenticator(folder, user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == user and auth_data.password == password)
        if ok:
            channel = "tls" if connection_is_encrypted(server, session) else "clear"
            with open(os.path.join(folder, "logins"), "a", encoding="ascii") as f:
                f.write("%s %s\n" % (mechanism, channel))
        # handled=False: the server itself answers with its 235 or 535 reply.
        return AuthResult(success=ok, handled=False, auth_data=auth_data)
    return authenticate


class Options:
    def __init__(self, args):
        self.refused = []
        self.by_policy = []
        self.auth_required = False
        self.starttls = None
        self.implicit_tls = None
        self.auth_after_tls = False
        self.mechanisms = {"LOGIN", "PLAIN"}
        self.size_limit = None
        i = 0
        while i < len(args):
            i = self.take(args, i)

    def take(self, args, i):
        """Reads the option at i; gives the index of the next one."""
        name = args[i]
        values = {"--refuse": 1, "--refuse-policy": 1, "--starttls": 2, "--implicit-tls": 2, "--mechanisms": 1,
                  "--size-limit": 1}.get(name, 0)
        given = args[i + 1:i + 1 + values]
        if len(given) < values:
            sys.exit("missing value for " + name)
        if name == "--refuse":
            self.refused.append(given[0])
        elif name == "--refuse-policy":
            self.by_policy.append(given[0])
        elif name == "--auth-required":
            self.auth_required = True
        elif name == "--starttls":
            self.starttls = given
        elif name == "--implicit-tls":
            self.implicit_tls = given
        elif name == "--auth-after-tls":
            self.auth_after_tls = True
        elif name == "--mechanisms":
            self.mechanisms = {m.strip().upper() for m in given[0].split(",") if m.strip()}
        elif name == "--size-limit":
            self.size_limit = int(given[0])
        else:
            sys.exit("unknown option: " + name)
        return i + 1 + values


def server_tls_context(cert_and_key):
    if cert_and_key is None:
        return None
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert_and_key[0], cert_and_key[1])
    return context


def main():
    folder = sys.argv[1]
    user = os.fsencode(sys.argv[2])
    password = os.fsencode(sys.argv[3])
    options = Options(sys.argv[4:])
    handler = (RefusingHandler(folder, options.refused, options.by_policy)
               if options.refused or options.by_policy else SavingHandler(folder))
    authenticator = make_authenticator(folder, user, password)
    starttls_context = server_tls_context(options.starttls)
    implicit_context = server_tls_context(options.implicit_tls)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    limits = {} if options.size_limit is None else {"data_size_limit": options.size_limit}

    def factory():
        return SMTP(handler, hostname="aiosmtpd.test", tls_context=starttls_context, **limits,
                    # Over SMTPS everything is after TLS, but the server
                    # only counts STARTTLS as such.
                    auth_require_tls=options.auth_after_tls and implicit_context is None,
                    auth_exclude_mechanism={"LOGIN", "PLAIN"} - options.mechanisms,
                    auth_required=options.auth_required, authenticator=authenticator)

    server = loop.run_until_complete(
        loop.create_server(factory, host="127.0.0.1", port=0, ssl=implicit_context))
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
