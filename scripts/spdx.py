#!/usr/bin/env python3
"""Writes the bill of materials of a static release file: an SPDX 2.3 JSON
document naming the client and every Debian package whose files the linker
put into it (OpenSSL, the C library, GCC's C++ runtime and libgcc,
utf8proc), each with its exact version as dpkg knows it.

What got linked is read off the linker's map (the build writes
vestrimo-client.map beside the client): the archives that gave a member and
the objects loaded. Files of the build itself are the client's; every other
file must belong to an installed package of the table below, or the script
fails: nothing linked in goes unlisted. Nothing here is typed by hand but
the names of the components.

The document's time is SOURCE_DATE_EPOCH and its namespace is made of the
file's name and SHA-256, so the same file gives the same document.

Usage: spdx.py MAP FILE VERSION OUTPUT
"""
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import urllib.parse

# The Debian packages that may be linked in: the component each one is part
# of, and the CPE product that advisories name it by (none for utf8proc).
# The cross compilers' packages (…-arm64-cross) hold the same components.
COMPONENTS = [
    (r"libssl-dev", "OpenSSL", "openssl:openssl"),
    (r"libc6-dev(-[a-z0-9]+-cross)?", "glibc", "gnu:glibc"),
    (r"libstdc\+\+-[0-9]+-dev(-[a-z0-9]+-cross)?", "libstdc++ (GCC)", "gnu:gcc"),
    (r"libgcc-[0-9]+-dev(-[a-z0-9]+-cross)?", "libgcc (GCC)", "gnu:gcc"),
    (r"libutf8proc-dev", "utf8proc", None),
]
SUPPLIER = "Organization: the vestrimo-client developers"


def linked_files(map_path):
    """The absolute paths of the archives that gave the link a member and of
    the objects it loaded, as the map names them."""
    archives, objects = set(), set()
    section = None
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("Archive member included"):
                section = "archives"
            elif line.startswith(("Discarded input sections", "Memory Configuration")):
                section = None
            elif line.startswith("Linker script and memory map"):
                section = "loads"
            elif section == "archives":
                found = re.match(r"(/\S+\.a)\(", line)
                if found:
                    archives.add(found.group(1))
            elif section == "loads":
                found = re.match(r"LOAD (/\S+\.o)$", line.rstrip("\n"))
                if found:
                    objects.add(found.group(1))
    return sorted(os.path.normpath(path) for path in archives | objects)


def owner(path):
    """The installed package (with its architecture qualifier, where dpkg
    gives one) that holds the file."""
    for candidate in dict.fromkeys([path, os.path.realpath(path)]):
        result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(": ", 1)[0].split(", ")[0]
    sys.exit(f"spdx: no installed package holds {path}, which the client links")


def package_fields(package):
    fields = ["Package", "Architecture", "Version", "source:Package", "source:Version"]
    out = subprocess.run(
        ["dpkg-query", "-W", "-f=" + "\\t".join("${%s}" % f for f in fields), package],
        capture_output=True, text=True, check=True).stdout
    return dict(zip(fields, out.split("\t")))


def upstream_version(debian_version):
    """3.0.22 of 3.0.22-1~deb12u2, 2.36 of 2.36-8cross1 (no epoch, no
    Debian revision)."""
    version = debian_version.split(":", 1)[-1]
    return version.rsplit("-", 1)[0] if "-" in version else version


def purl(fields):
    """The package URL by which scanners match Debian packages against
    Debian's security tracker."""
    upstream = fields["source:Package"]
    if fields["source:Version"] != fields["Version"]:
        upstream += "@" + fields["source:Version"]
    qualifiers = urllib.parse.urlencode(
        {"arch": fields["Architecture"], "upstream": upstream, "distro": "debian-12"}, safe="")
    version = urllib.parse.quote(fields["Version"], safe="")
    name = urllib.parse.quote(fields["Package"], safe="")
    return f"pkg:deb/debian/{name}@{version}?{qualifiers}"


def spdx_id(text):
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", text)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    map_path, file_path, version, output = sys.argv[1:]
    with open(file_path, "rb") as binary:
        digest = hashlib.sha256(binary.read()).hexdigest()
    file_name = os.path.basename(file_path)
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    created = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")

    by_package = {}
    for path in linked_files(map_path):
        by_package.setdefault(owner(path), []).append(path)

    client_id = spdx_id("Package-vestrimo-client")
    packages = [{
        "SPDXID": client_id,
        "name": "vestrimo-client",
        "versionInfo": version,
        "packageFileName": file_name,
        "supplier": SUPPLIER,
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": digest}],
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": "APPLICATION",
        "comment": "The client as one static executable; the packages below are linked into it.",
    }]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": client_id}]
    for package, paths in sorted(by_package.items()):
        fields = package_fields(package)
        component = next(((name, cpe) for pattern, name, cpe in COMPONENTS
                          if re.fullmatch(pattern, fields["Package"])), None)
        if component is None:
            sys.exit(f"spdx: the client links {', '.join(paths)} of {package}, which scripts/spdx.py "
                     "does not know: add it to COMPONENTS")
        name, cpe = component
        refs = [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                 "referenceLocator": purl(fields)}]
        if cpe:
            refs.append({"referenceCategory": "SECURITY", "referenceType": "cpe23Type",
                         "referenceLocator": f"cpe:2.3:a:{cpe}:{upstream_version(fields['Version'])}:*:*:*:*:*:*:*"})
        package_id = spdx_id(f"Package-deb-{fields['Package']}-{fields['Architecture']}")
        packages.append({
            "SPDXID": package_id,
            "name": name,
            "versionInfo": fields["Version"],
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "sourceInfo": f"Debian 12 package {fields['Package']}:{fields['Architecture']} {fields['Version']}, "
                          f"built from the source package {fields['source:Package']} {fields['source:Version']}",
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": "NOASSERTION",
            "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": "LIBRARY",
            "externalRefs": refs,
            "comment": "Linked in from " + ", ".join(paths),
        })
        relationships.append({"spdxElementId": client_id, "relationshipType": "STATIC_LINK",
                              "relatedSpdxElement": package_id})

    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": file_name,
        "documentNamespace": f"https://vestrimo.example/spdx/{file_name}-{digest}",
        "creationInfo": {
            "created": created,
            "creators": [SUPPLIER, "Tool: scripts/spdx.py"],
        },
        "packages": packages,
        "relationships": relationships,
    }
    with open(output, "w", encoding="utf-8") as out:
        json.dump(document, out, indent=2)
        out.write("\n")


if __name__ == "__main__":
    main()
