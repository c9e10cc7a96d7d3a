"""Opens an offers export in LibreOffice Calc, headless, as a French user
would (';' between fields, Windows-1252, French locale, the other import
options left as they come), saves it as ODS and prints the cells of its first
sheet as JSON: one list per row of [type, shown text, value, formula].

Usage: read_ods.py EXPORT WORKDIR. Exits 77 when soffice is not installed.
"""
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"

soffice = shutil.which("soffice")
if not soffice:
    sys.exit(77)
source, work = sys.argv[1], sys.argv[2]
# A profile of its own: never the user's, never another run's.
profile = "file://" + os.path.abspath(os.path.join(work, "profile"))
subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless",
                "--infilter=Text - txt - csv (StarCalc):59,34,1,1,,1036",
                "--convert-to", "ods", "--outdir", work, source],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
               timeout=300)
ods = os.path.join(work, os.path.splitext(os.path.basename(source))[0] + ".ods")


def shown(paragraph):
    """The text of a paragraph, repeated spaces and tabs included."""
    out = paragraph.text or ""
    for child in paragraph:
        tag = child.tag.split("}")[1]
        if tag == "s":
            out += " " * int(child.get("{%s}c" % TEXT, "1"))
        elif tag == "tab":
            out += "\t"
        elif tag == "line-break":
            out += "\n"
        else:
            out += shown(child)
        out += child.tail or ""
    return out


root = ET.fromstring(zipfile.ZipFile(ods).read("content.xml"))
rows = []
for row in root.iter("{%s}table-row" % TABLE):
    cells = []
    for cell in row:
        repeat = min(int(cell.get("{%s}number-columns-repeated" % TABLE, "1")), 16)
        kind = cell.get("{%s}value-type" % OFFICE, "")
        value = (cell.get("{%s}value" % OFFICE) or cell.get("{%s}date-value" % OFFICE)
                 or "")
        text = "\n".join(shown(p) for p in cell.findall("{%s}p" % TEXT))
        formula = cell.get("{%s}formula" % TABLE, "")
        cells += [[kind, text, value, formula]] * repeat
    while cells and cells[-1] == ["", "", "", ""]:
        cells.pop()
    if cells:
        rows.append(cells)
print(json.dumps(rows))
