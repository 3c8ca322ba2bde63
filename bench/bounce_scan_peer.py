"""The peer of the bounce scan benchmark: Python's email package parses each
message of the maildir, walks its parts and reads the delivery-status
blocks (Action, Status, Final-Recipient), falling back to the text part's
words for notices without one, as a script that sorts a mailbox would.
Prints the processor seconds it took (the interpreter's start not included) and the
number of bounces found."""
import email
import os
import re
import sys
import time

STATUS = re.compile(rb'\b([245])\.\d{1,3}\.\d{1,3}\b')
NOTICE = ('could not be delivered', 'permanent error', 'not yet been delivered', 'delivery attempts will continue',
          "wasn't able to deliver", 'undeliverable', '退信', '无法投递')


def is_bounce(message):
    found = False
    for part in message.walk():
        kind = part.get_content_type()
        if kind == 'message/delivery-status':
            for block in part.get_payload():
                action = (block.get('Action') or '').strip().lower()
                if block.get('Final-Recipient') and action in ('failed', 'delayed'):
                    found = True
        elif kind == 'text/plain' and not found:
            payload = part.get_payload(decode=True) or b''
            charset = part.get_content_charset() or 'utf-8'
            try:
                text = payload.decode(charset, 'replace').lower()
            except LookupError:
                text = payload.decode('utf-8', 'replace').lower()
            sender = (message.get('From') or '').lower()
            if ('mailer-daemon' in sender or 'postmaster' in sender) and any(p in text for p in NOTICE):
                found = bool(STATUS.search(payload)) or found
    return found


start = time.process_time()
folder = os.path.join(sys.argv[1], 'cur')
bounces = 0
for name in sorted(os.listdir(folder)):
    with open(os.path.join(folder, name), 'rb') as f:
        if is_bounce(email.message_from_binary_file(f)):
            bounces += 1
print(f"{time.process_time() - start:.6f} {bounces}")
