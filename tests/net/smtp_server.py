"""SMTP server for the internet client's tests, on 127.0.0.1 (aiosmtpd).

Usage: smtp_server.py DIR [--auth]. Prints the port it listens on; every
message received is written to DIR/N.eml as it arrived. A sender or a
recipient whose address begins with "refuse" is refused with 550; a message
to a recipient beginning with "nodata" is refused with 554 after its data.
With --auth the server offers AUTH (without TLS), writes each login it is
given to DIR/logins, and refuses a login beginning with "refuse".
"""
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult

DIR = sys.argv[1]


class Handler:
    count = 0

    async def handle_MAIL(self, server, session, envelope, address, options):
        if address.startswith("refuse"):
            return "550 5.1.8 Sender address rejected"
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if address.startswith("refuse"):
            return "550 5.1.1 No such mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(a.startswith("nodata") for a in envelope.rcpt_tos):
            return "554 5.6.0 Message content rejected"
        Handler.count += 1
        with open(os.path.join(DIR, "%d.eml" % Handler.count), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(DIR, "%d.env" % Handler.count), "w") as f:
            f.write(envelope.mail_from + "\n" + "\n".join(envelope.rcpt_tos) + "\n")
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    with open(os.path.join(DIR, "logins"), "a") as f:
        f.write("%s %s %s\n" % (mechanism, auth_data.login.decode(), auth_data.password.decode()))
    return AuthResult(success=not auth_data.login.startswith(b"refuse"), handled=False)


async def main():
    loop = asyncio.get_running_loop()
    auth = "--auth" in sys.argv
    server = await loop.create_server(
        lambda: SMTP(Handler(), decode_data=False, hostname="mail.test",
                     authenticator=authenticator if auth else None,
                     auth_require_tls=False), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
