#!/usr/bin/env python3
"""Checks a Windows executable's version resource, as Explorer's Properties
read it: the fixed file and product versions, and the US English strings.

Usage: version_resource.py <zip> <member> <version> <32|64>
"""
import struct
import sys
import zipfile


def node(data, at):
    """One VERSIONINFO node: (key, value bytes, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    # A text value's length counts UTF-16 units; a binary one's bytes.
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + value_bytes]
    children = []
    child = (value_at + value_bytes + 3) & ~3
    while child < end:
        children.append(node(data, child))
        child = (children[-1][3] + 3) & ~3
    return key, value, children, end


def main():
    zip_path, member, version, bits = sys.argv[1:]
    data = zipfile.ZipFile(zip_path).read(member)
    # The node starts two words before its key, the length and value length.
    key_at = data.find("VS_VERSION_INFO".encode("utf-16-le"))
    if key_at < 0:
        sys.exit(f"FAIL: {member} has no version resource")
    key, fixed, children, _ = node(data, key_at - 6)
    faults = []
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    major, minor, patch = (int(part) for part in version.split("."))
    want_ms, want_ls = (major << 16) | minor, patch << 16
    if signature != 0xFEEF04BD:
        faults.append("no fixed file information")
    if (file_ms, file_ls) != (want_ms, want_ls):
        faults.append(f"file version {file_ms >> 16}.{file_ms & 0xffff}.{file_ls >> 16}, not {version}")
    if (product_ms, product_ls) != (want_ms, want_ls):
        faults.append(f"product version {product_ms >> 16}.{product_ms & 0xffff}.{product_ls >> 16}, not {version}")
    strings = {}
    for block in children:
        if block[0] == "StringFileInfo":
            for table in block[2]:
                if table[0] == "040904B0":
                    strings = {k: v.decode("utf-16-le").rstrip("\0") for k, v, _, _ in table[2]}
    # The name it has in the zip, which Explorer compares with the file's own.
    want = {"ProductName": "sortbench", "FileVersion": version, "ProductVersion": version,
            "InternalName": "sortbench", "OriginalFilename": member.rsplit("/", 1)[-1]}
    for name, text in want.items():
        if strings.get(name) != text:
            faults.append(f"{name} is {strings.get(name)!r}, not {text!r}")
    description = strings.get("FileDescription", "")
    if f"{bits}-bit" not in description:
        faults.append(f"FileDescription {description!r} does not say {bits}-bit")
    for fault in faults:
        print(f"FAIL: {member}: {fault}", file=sys.stderr)
    if not faults:
        print(f"{member}: {strings}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
