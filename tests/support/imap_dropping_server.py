"""An IMAP server over TLS on loopback that serves three messages and drops
the connection in the middle of the second one's FETCH, as a server that
crashes or a line that fails would. With "plain" it speaks without TLS and
offers no STARTTLS, as an old or hostile server might. Prints its port,
then serves until its standard input closes.

    python3 imap_dropping_server.py CERT KEY MESSAGE_FILE [plain]
"""
import socket
import ssl
import sys
import threading

cert, key, message_file = sys.argv[1:4]
plain = sys.argv[4:] == ['plain']
with open(message_file, 'rb') as f:
    message = f.read().replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(4)
print(listener.getsockname()[1], flush=True)


def serve(raw):
    try:
        conn = raw if plain else context.wrap_socket(raw, server_side=True)
        reader = conn.makefile('rb')
        conn.sendall(b'* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready\r\n')
        while True:
            line = reader.readline()
            if not line:
                return
            tag, _, rest = line.rstrip(b'\r\n').partition(b' ')
            command = rest.upper()
            if command.startswith(b'CAPABILITY'):
                conn.sendall(b'* CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR\r\n' + tag + b' OK done\r\n')
            elif command.startswith(b'EXAMINE'):
                conn.sendall(b'* 3 EXISTS\r\n* OK [UIDVALIDITY 7] UIDs valid\r\n'
                             + tag + b' OK [READ-ONLY] done\r\n')
            elif command.startswith(b'UID SEARCH'):
                conn.sendall(b'* SEARCH 1 2 3\r\n' + tag + b' OK done\r\n')
            elif command.startswith(b'UID FETCH 2 '):
                head = b'* 2 FETCH (UID 2 BODY[]<0> {%d}\r\n' % len(message)
                conn.sendall(head + message[:len(message) // 2])
                conn.close()
                return
            elif command.startswith(b'UID FETCH'):
                uid = command.split()[2]
                conn.sendall(b'* %s FETCH (UID %s BODY[]<0> {%d}\r\n' % (uid, uid, len(message))
                             + message + b')\r\n' + tag + b' OK done\r\n')
            elif command.startswith(b'LOGOUT'):
                conn.sendall(b'* BYE\r\n' + tag + b' OK bye\r\n')
                return
            else:
                conn.sendall(tag + b' OK done\r\n')
    except (OSError, ssl.SSLError):
        return


def accept():
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=serve, args=(raw,), daemon=True).start()


threading.Thread(target=accept, daemon=True).start()
sys.stdin.read()
