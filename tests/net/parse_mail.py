"""Reads a received message with Python's email package and prints what a
mail reader would show, as JSON."""
import email
import email.header
import email.policy
import json
import sys

raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
parts = []
for part in msg.iter_parts() if msg.is_multipart() else []:
    parts.append({
        "type": part.get_content_type(),
        "charset": part.get_content_charset(),
        "encoding": part.get("Content-Transfer-Encoding", ""),
        "text": part.get_content(),
    })
print(json.dumps({
    "subject": str(msg["Subject"]),
    "from": str(msg["From"]),
    "replyTo": str(msg["Reply-To"]),
    "to": str(msg["To"]),
    "type": msg.get_content_type(),
    "mimeVersion": str(msg["MIME-Version"]),
    "date": str(msg["Date"]),
    "raw": raw.decode("ascii", "replace"),
    "defects": len(msg.defects),
    "bareLineFeeds": raw.replace(b"\r\n", b"").count(b"\n"),
    "parts": parts,
}))
