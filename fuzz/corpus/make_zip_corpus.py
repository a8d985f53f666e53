#!/usr/bin/env python3
"""Writes the seed archives of the zip_end and bounded_zip fuzz targets: small archives of the shapes the
end-of-archive check and the bounded reader tell apart. Run from anywhere; the files land beside this script."""
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def archive(members, comment=b""):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data, method in members:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = method
            info.external_attr = 0o100644 << 16
            z.writestr(info, data)
        z.comment = comment
    return buf.getvalue()


def as_zip64(data, locator_offset=None):
    """The same archive with a Zip64 end record and locator in front of its end record."""
    eocd = data.rindex(b"PK\x05\x06")
    _, _, _, _, count, size, offset, clen = struct.unpack_from("<IHHHHIIH", data, eocd)
    record_at = eocd
    record = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size, offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, record_at if locator_offset is None else locator_offset, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return data[:eocd] + record + locator + end


def main():
    small = archive([("mimetype", b"application/vnd.quorstudio.deck", zipfile.ZIP_STORED),
                     ("manifest.json", b'{"title": "T", "slides": []}', zipfile.ZIP_DEFLATED),
                     ("slides/", b"", zipfile.ZIP_STORED),
                     ("slides/a.html", b"<p>hello</p>" * 20, zipfile.ZIP_DEFLATED)])
    pptx = archive([("[Content_Types].xml", b"<Types/>", zipfile.ZIP_DEFLATED),
                    ("ppt/presentation.xml", b"<p:presentation/>", zipfile.ZIP_DEFLATED),
                    ("ppt/media/image1.png", b"\x89PNG\r\n\x1a\n" + bytes(64), zipfile.ZIP_STORED),
                    ("ppt/slides/slide1.xml", b"<p:sld>" + b"<a:t>x</a:t>" * 40 + b"</p:sld>", zipfile.ZIP_DEFLATED)])
    empty = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0)
    seeds = {
        "empty.zip": empty,
        "deck.zip": small,
        "package.zip": pptx,
        "comment.zip": archive([("a.txt", b"alpha", zipfile.ZIP_DEFLATED)], comment=b"a comment"),
        "junk-after.zip": small + bytes(100),
        "stub-before.zip": b"MZ" + bytes(200) + small,
        "zip64.zip": as_zip64(small),
        "zip64-locator-astray.zip": as_zip64(small, locator_offset=7),
        "two-ends.zip": empty[:-2] + struct.pack("<H", 22) + empty,
    }
    for target in ("zip_end", "bounded_zip"):
        folder = os.path.join(HERE, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
