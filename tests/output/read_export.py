"""Reads an offers export as a spreadsheet would: csv with ';', Windows-1252.
Prints the rows as JSON, and whether the file starts with a byte-order mark."""
import csv
import json
import sys

raw = open(sys.argv[1], "rb").read()
with open(sys.argv[1], newline="", encoding="cp1252") as f:
    rows = list(csv.reader(f, delimiter=";"))
print(json.dumps({"bom": raw.startswith(b"\xef\xbb\xbf"), "rows": rows}))
