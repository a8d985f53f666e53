#!/usr/bin/env python3
"""Writes the seed PDFs of the pdf_features fuzz target: small files of the shapes the presentation pass
tells apart (pages in a tree, a page that already has a transition, a catalog that is no dictionary, no
catalog at all, an incremental update). Run from anywhere; the files land in pdf_features/ beside this
script."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pdf_features")


def pdf(objects, trailer_extra=b"", root=b"1 0 R"):
    """A PDF with a classic cross-reference table over `objects` (object number -> body)."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    xref = len(out)
    size = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[num]) if num in offsets else b"0000000000 65535 f \n"
    root_entry = b" /Root " + root if root else b""
    out += b"trailer\n<< /Size %d" % size + root_entry + trailer_extra + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def pages(count, page_extra=b""):
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(count))
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R /PageMode /UseOutlines >>",
            2: b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % count}
    for i in range(count):
        objs[3 + i] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1440 810] " + page_extra + b">>"
    return objs


def main():
    os.makedirs(HERE, exist_ok=True)
    files = {
        "three-pages.pdf": pdf(pages(3)),
        "old-transitions.pdf": pdf(pages(4, b"/Trans << /S /Box >> /Dur 9 ")),
        "catalog-not-dictionary.pdf": pdf({1: b"[1 2 3]", 2: b"<< >>"}),
        "no-root.pdf": pdf(pages(1), root=None),
        "root-direct.pdf": pdf(pages(1), root=b"<< /Type /Catalog /Pages 2 0 R >>"),
    }
    one = pdf(pages(2))
    # An incremental update: page 3 is replaced after the first cross-reference table.
    update_at = len(one)
    body = b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n"
    prev = one.rindex(b"startxref\n") + len(b"startxref\n")
    prev_xref = int(one[prev:one.index(b"\n", prev)])
    xref = update_at + len(body)
    files["incremental.pdf"] = (one + body + b"xref\n3 1\n%010d 00000 n \n" % update_at +
                                b"trailer\n<< /Size 5 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (prev_xref, xref))
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
