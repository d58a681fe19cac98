"""An SMTP server on 127.0.0.1 for the mail tests.

Writes every message it accepts to FOLDER as <n>.json: the envelope's sender
and recipients, the login the client gave (or null), the raw message in
Base64, and the message as Python's own mail parser reads it: subject, To,
the plain-text body and each attachment (file name, type, Base64 content).
The To header's mailboxes are also given as [display name, address] pairs,
each name decoded by RFC 2047's rules (email.header: the blank between two
encoded words is no part of the text). Prints "PORT <n>" once it listens,
then serves until its input ends.

  --user U --password P   offer AUTH LOGIN (and PLAIN) and require a login
                          with these credentials
  --plain-only            offer AUTH PLAIN only, and require no login
  (neither)               offer no AUTH
  --refuse ADDRESS        refuse this recipient with 550
"""

import argparse
import base64
import email
import email.header
import email.policy
import email.utils
import json
import os
import socket
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Sink:
    def __init__(self, folder, refuse):
        self.folder = folder
        self.refuse = refuse
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == self.refuse:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        login = None
        if isinstance(session.auth_data, LoginPassword):
            login = [session.auth_data.login.decode(), session.auth_data.password.decode()]
        self.count += 1
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": login,
            "data": base64.b64encode(envelope.original_content).decode(),
            "subject": str(message["subject"]),
            "to": str(message["to"]),
            "headers": [name.lower() for name in message.keys()],
            "body": message.get_body(("plain",)).get_content(),
            "attachments": [
                [part.get_filename(), part.get_content_type(),
                 base64.b64encode(part.get_payload(decode=True)).decode()]
                for part in message.iter_attachments()
            ],
        }
        raw = email.message_from_bytes(envelope.original_content, policy=email.policy.compat32)
        record["to_addresses"] = [
            [str(email.header.make_header(email.header.decode_header(name))), address]
            for name, address in email.utils.getaddresses(raw.get_all("to", []))
        ]
        path = os.path.join(self.folder, "%d.json" % self.count)
        with open(path + ".part", "w") as f:
            json.dump(record, f)
        os.rename(path + ".part", path)
        return "250 Message accepted"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    warnings.simplefilter("ignore")  # a login without TLS is what the tests want
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--plain-only", action="store_true")
    parser.add_argument("--refuse")
    args = parser.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    # Without these the server offers no AUTH at all on a connection in the clear.
    options = {}
    if args.user is not None:
        options.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    elif args.plain_only:
        options.update(authenticator=authenticator, auth_exclude_mechanism=["LOGIN"], auth_require_tls=False)
    controller = Controller(Sink(args.folder, args.refuse), hostname="127.0.0.1", port=free_port(), **options)
    controller.start()
    print("PORT %d" % controller.port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
