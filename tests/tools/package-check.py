#!/usr/bin/env python3
"""Checks a zip package written by tavro-tool convert:

- `python3 -m zipfile -t` finds no bad entry;
- every part ending in .xml passes `xmllint --noout` (skipped with a message
  when xmllint is missing);
- an ODF package (it holds `mimetype`) has `mimetype` as its first entry,
  stored, without extra field, and its META-INF/manifest.xml lists every
  other entry (META-INF/ aside) with a media type;
- an Open Packaging Conventions package (it holds `[Content_Types].xml`):
  every part has a content type (a Default for its extension or an
  Override), every Override names a part, every internal relationship's
  target exists, and relationship ids are unique within each .rels part.

One line per finding; exit 1 on any, 0 when the package is sound.

Usage: package-check.py PACKAGE"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
import skips

MANIFEST_NS = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"
TYPES_NS = "http://schemas.openxmlformats.org/package/2006/content-types"
RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships"


def opc_findings(z, names):
    """The Open Packaging Conventions rules over the package's parts."""
    findings = []
    try:
        types = ET.fromstring(z.read("[Content_Types].xml"))
    except ET.ParseError as e:
        return ["[Content_Types].xml: %s" % e]
    defaults = {d.get("Extension", "").lower() for d in types.iter("{%s}Default" % TYPES_NS)}
    overrides = {o.get("PartName", "") for o in types.iter("{%s}Override" % TYPES_NS)}
    parts = [n for n in names if n != "[Content_Types].xml" and not n.endswith("/")]
    for name in parts:
        extension = name.rsplit(".", 1)[-1].lower() if "." in name.rsplit("/", 1)[-1] else ""
        if "/" + name not in overrides and extension not in defaults:
            findings.append("no content type for %s" % name)
    for part in sorted(overrides):
        if part.lstrip("/") not in names:
            findings.append("Override names a missing part %s" % part)
    for rels in (n for n in parts if n.endswith(".rels")):
        try:
            root = ET.fromstring(z.read(rels))
        except ET.ParseError as e:
            findings.append("%s: %s" % (rels, e))
            continue
        # The source part's folder: _rels/.rels is the package's own.
        folder = os.path.dirname(os.path.dirname(rels))
        ids = []
        for r in root.iter("{%s}Relationship" % RELS_NS):
            ids.append(r.get("Id"))
            if r.get("TargetMode") == "External":
                continue
            target = r.get("Target", "")
            path = target.lstrip("/") if target.startswith("/") else os.path.normpath(os.path.join(folder, target))
            if path.replace(os.sep, "/") not in names:
                findings.append("%s: %s names a missing part %s" % (rels, r.get("Id"), target))
        if len(set(ids)) != len(ids):
            findings.append("%s: repeated relationship ids" % rels)
    return findings


def findings_of(path):
    findings = []
    test = subprocess.run([sys.executable, "-m", "zipfile", "-t", path], capture_output=True, text=True)
    if test.returncode != 0 or "bad" in (test.stdout + test.stderr).lower():
        findings.append("zipfile -t: " + (test.stdout + test.stderr).strip())
        return findings
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        if len(set(names)) != len(names):
            findings.append("repeated entry names")
        xmllint = shutil.which("xmllint")
        if xmllint is None:
            skips.missing_tool("xmllint", "the XML parts")
        with tempfile.TemporaryDirectory() as folder:
            for info in infos:
                if not info.filename.endswith(".xml") or xmllint is None:
                    continue
                part = os.path.join(folder, "part.xml")
                with open(part, "wb") as f:
                    f.write(z.read(info))
                lint = subprocess.run([xmllint, "--noout", part], capture_output=True, text=True)
                if lint.returncode != 0:
                    findings.append("xmllint %s: %s" % (info.filename, lint.stderr.strip().splitlines()[:3]))
        if "mimetype" in names:
            first = infos[0]
            if first.filename != "mimetype":
                findings.append("mimetype is not the first entry")
            if first.compress_type != zipfile.ZIP_STORED:
                findings.append("mimetype is compressed")
            with open(path, "rb") as f:
                header = f.read(30)
            if len(header) == 30 and struct.unpack("<H", header[28:30])[0] != 0:
                findings.append("mimetype has an extra field")
            if "META-INF/manifest.xml" not in names:
                findings.append("no META-INF/manifest.xml")
            else:
                try:
                    root = ET.fromstring(z.read("META-INF/manifest.xml"))
                except ET.ParseError as e:
                    findings.append("manifest: %s" % e)
                    return findings
                listed = {}
                for entry in root.iter("{%s}file-entry" % MANIFEST_NS):
                    listed[entry.get("{%s}full-path" % MANIFEST_NS)] = entry.get("{%s}media-type" % MANIFEST_NS)
                if not listed.get("/"):
                    findings.append("manifest: no media type for /")
                for name in names:
                    if name == "mimetype" or name.startswith("META-INF/"):
                        continue
                    if name not in listed:
                        findings.append("manifest does not list %s" % name)
                    elif not listed[name]:
                        findings.append("manifest: no media type for %s" % name)
        if "[Content_Types].xml" in names:
            findings += opc_findings(z, names)
    return findings


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    findings = findings_of(sys.argv[1])
    for f in findings:
        print(f)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
