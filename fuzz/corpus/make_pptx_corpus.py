#!/usr/bin/env python3
"""Writes the seeds of the PowerPoint round-trip fuzz targets: small packages of the shapes the package check
tells apart, compound files for the embedded-object check, timing trees, comment parts, slide HTML and slide
XML. Run from anywhere; the files land in the folders beside this script."""
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

P = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
PML = "application/vnd.openxmlformats-officedocument.presentationml."
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
E006, E007 = "\ue006", "\ue007"


def write(folder, name, data):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def rels(*items):
    body = "".join('<Relationship Id="%s" Type="%s%s" Target="%s"%s/>' % (i, REL if "/" not in t else "", t, tg,
                                                                           ' TargetMode="External"' if ext else "")
                   for i, t, tg, ext in items)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships '
            'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + body + "</Relationships>")


def types(extra=""):
    o = lambda part, t: '<Override PartName="/%s" ContentType="%s"/>' % (part, t)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types '
            'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
            + o("ppt/presentation.xml", PML + "presentation.main+xml") + o("ppt/slides/slide1.xml", PML + "slide+xml")
            + o("ppt/slideLayouts/slideLayout1.xml", PML + "slideLayout+xml")
            + o("ppt/slideMasters/slideMaster1.xml", PML + "slideMaster+xml")
            + o("ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml") + extra + "</Types>")


SHAPES = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title' + E006 + 'abc/1/2#0' + E007 + '"><a:hlinkClick r:id="rId4"/>'
          '</p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>Hi</a:t></a:r></a:p>'
          '</p:txBody></p:sp><p:pic><p:nvPicPr><p:cNvPr id="3" name="P"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
          '<p:blipFill><a:blip r:embed="rId2"/></p:blipFill><p:spPr/></p:pic><p:cxnSp><p:nvCxnSpPr><p:cNvPr id="5" name="C"/>'
          '<p:cNvCxnSpPr><a:stCxn id="2" idx="1"/><a:endCxn id="9" idx="0"/></p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr>'
          '<p:spPr/></p:cxnSp>')


def timing():
    def fx(i, preset, klass, node, spid, sub=0, dur="500"):
        return ('<p:par><p:cTn id="%d" presetID="%d" presetClass="%s" presetSubtype="%d" fill="hold" nodeType="%s">'
                '<p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst><p:animEffect transition="in" filter="fade">'
                '<p:cBhvr><p:cTn id="%d" dur="%s"/><p:tgtEl><p:spTgt spid="%s"/></p:tgtEl></p:cBhvr></p:animEffect>'
                '</p:childTnLst></p:cTn></p:par>' % (i, preset, klass, sub, node, i + 100, dur, spid))
    group = ('<p:par><p:cTn id="3" fill="hold"><p:stCondLst><p:cond delay="indefinite"/></p:stCondLst><p:childTnLst>'
             + fx(4, 10, "entr", "clickEffect", "2") + fx(5, 2, "entr", "withEffect", "3", 8)
             + fx(6, 1, "exit", "afterEffect", "2") + fx(7, 6, "emph", "afterEffect", "3", 0, "indefinite")
             + '</p:childTnLst></p:cTn></p:par>')
    return ('<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot"><p:childTnLst>'
            '<p:seq concurrent="1" nextAc="seek"><p:cTn id="2" dur="indefinite" nodeType="mainSeq"><p:childTnLst>'
            + group + '</p:childTnLst></p:cTn></p:seq></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>')


def slide(extra=""):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<p:sld ' + P + '><p:cSld><p:spTree><p:nvGrpSpPr>'
            '<p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>' + SHAPES + extra
            + '</p:spTree></p:cSld>' + timing() + '</p:sld>')


CLASSIC = ('<p:cmLst ' + P + '><p:cm authorId="0" dt="2024-01-02T03:04:05.678" idx="1"><p:pos x="1" y="1"/>'
           '<p:text>[Resolved] First &amp; last</p:text></p:cm><p:cm authorId="1" dt="2024-01-02T03:04:06" idx="1">'
           '<p:pos x="1" y="1"/><p:text>Reply</p:text><p:extLst><p:ext uri="{C676402C-5697-4E1C-873F-D02D1690AC5C}">'
           '<p15:threadingInfo xmlns:p15="http://schemas.microsoft.com/office/powerpoint/2012/main" timeZoneBias="0">'
           '<p15:parentCm authorId="0" idx="1"/></p15:threadingInfo></p:ext></p:extLst></p:cm></p:cmLst>')
MODERN = ('<p188:cmLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
          'xmlns:p188="http://schemas.microsoft.com/office/powerpoint/2018/8/main"><p188:cm id="{11111111-2222}" '
          'authorId="{A}" created="2024-01-02T03:04:05.678" status="resolved"><p188:replyLst><p188:reply id="{R}" '
          'authorId="{B}" created="2024-01-03T00:00:00Z"><p188:txBody><a:bodyPr/><a:p><a:r><a:t>Yes</a:t></a:r></a:p>'
          '</p188:txBody></p188:reply></p188:replyLst><p188:txBody><a:bodyPr/><a:p><a:r><a:t>One</a:t></a:r></a:p><a:p>'
          '<a:r><a:t>Two</a:t></a:r></a:p></p188:txBody></p188:cm></p188:cmLst>')
AUTHORS = ('<p:cmAuthorLst ' + P + '><p:cmAuthor id="0" name="Ann" initials="A" lastIdx="1" clrIdx="0"/>'
           '<p:cmAuthor id="1" name="Bob" initials="B" lastIdx="1" clrIdx="1"/></p:cmAuthorLst>')


def base():
    return {
        "[Content_Types].xml": types(),
        "_rels/.rels": rels(("rId1", "officeDocument", "ppt/presentation.xml", False)),
        "ppt/presentation.xml": '<p:presentation ' + P + '><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst></p:presentation>',
        "ppt/_rels/presentation.xml.rels": rels(("rId1", "slideMaster", "slideMasters/slideMaster1.xml", False),
                                                ("rId2", "slide", "slides/slide1.xml", False)),
        "ppt/slides/slide1.xml": slide(),
        "ppt/slides/_rels/slide1.xml.rels": rels(("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml", False),
                                                 ("rId2", "image", "../media/image1.png", False),
                                                 ("rId3", "comments", "../comments/comment1.xml", False),
                                                 ("rId4", "hyperlink", " HTTPS://example.test/", True)),
        "ppt/comments/comment1.xml": CLASSIC,
        "ppt/commentAuthors.xml": AUTHORS,
        "ppt/slideLayouts/slideLayout1.xml": '<p:sldLayout ' + P + '/>',
        "ppt/slideLayouts/_rels/slideLayout1.xml.rels": rels(("rId1", "slideMaster", "../slideMasters/slideMaster1.xml", False)),
        "ppt/slideMasters/slideMaster1.xml": '<p:sldMaster ' + P + '><p:cSld><p:spTree/></p:cSld></p:sldMaster>',
        "ppt/theme/theme1.xml": '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="T"/>',
        "ppt/media/image1.png": b"\x89PNG\r\n\x1a\n" + b"\0" * 16,
    }


def package(parts, folders=()):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for f in folders:
            z.writestr(zipfile.ZipInfo(f, date_time=(1980, 1, 1, 0, 0, 0)), b"")
        for name, data in sorted(parts.items()):
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return buf.getvalue()


def cfb(streams, clsid=b"\0" * 16):
    """A version 3 compound file: the root, then one stream per (name, data), short ones in the mini stream."""
    ss, end, free = 512, 0xFFFFFFFE, 0xFFFFFFFF
    mini, minifat, starts, big = b"", [], [], []
    for name, data in streams:
        if len(data) < 4096:
            first = len(mini) // 64
            n = (len(data) + 63) // 64
            minifat += [first + k + 1 if k + 1 < n else end for k in range(n)]
            mini += data + b"\0" * (n * 64 - len(data))
            starts.append(first if n else end)
        else:
            starts.append(None)
            big.append(data)
    nsec = lambda b: (b + ss - 1) // ss
    dir_s, mf_s, ms_s = nsec((len(streams) + 1) * 128), nsec(len(minifat) * 4), nsec(len(mini))
    big_s = sum(nsec(len(d)) for d in big)
    fat_s = 1
    while fat_s * 128 < fat_s + dir_s + mf_s + ms_s + big_s:
        fat_s += 1
    fat = [0xFFFFFFFD] * fat_s

    def run(n):
        first = len(fat)
        fat.extend(first + k + 1 if k + 1 < n else end for k in range(n))
        return first if n else end
    dir_first, mf_first, ms_first = run(dir_s), run(mf_s), run(ms_s)
    bi = iter(big)
    for i, s in enumerate(starts):
        if s is None:
            starts[i] = run(nsec(len(next(bi))))
    fat += [free] * (fat_s * 128 - len(fat))
    head = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
            + struct.pack("<IIIIIIIII", 0, fat_s, dir_first, 0, 4096, mf_first if mf_s else end, mf_s, end, 0)
            + b"".join(struct.pack("<I", k if k < fat_s else free) for k in range(109)))

    def entry(name, kind, start, size, child, right, cls=b"\0" * 16):
        n = name.encode("utf-16-le")
        return (n + b"\0" * (64 - len(n)) + struct.pack("<HBB", len(n) + 2, kind, 1) + struct.pack("<III", free, right, child)
                + cls + b"\0" * 20 + struct.pack("<IQ", start, size))
    d = entry("Root Entry", 5, ms_first if ms_s else end, len(mini), 1 if streams else free, free, clsid)
    for i, (name, data) in enumerate(streams):
        d += entry(name, 2, starts[i], len(data), free, i + 2 if i + 1 < len(streams) else free)
    body = b"".join(struct.pack("<I", v) for v in fat) + d + b"\0" * (dir_s * ss - len(d))
    mfb = b"".join(struct.pack("<I", v) for v in minifat)
    body += mfb + b"\xff" * (mf_s * ss - len(mfb)) + mini + b"\0" * (ms_s * ss - len(mini))
    for data in big:
        body += data + b"\0" * (nsec(len(data)) * ss - len(data))
    return head + b"\0" * (ss - len(head)) + body


def biff(kind, data):
    return struct.pack("<HH", kind, len(data)) + data


def comp_obj(user, prog):
    u, p = user.encode() + b"\0", prog.encode() + b"\0"
    return b"\0" * 28 + struct.pack("<I", len(u)) + u + struct.pack("<I", 0) + struct.pack("<I", len(p)) + p


def main():
    b = base()
    write("pptx_package", "base.pptx", package(b, folders=["ppt/"]))
    m = dict(b)
    m["ppt/vbaProject.bin"] = cfb([("VBA", b"x")])
    m["ppt/_rels/presentation.xml.rels"] = rels(("rId1", "slide", "slides/slide1.xml", False),
                                               ("rId9", "http://schemas.microsoft.com/office/2006/relationships/vbaProject",
                                                "vbaProject.bin", False))
    write("pptx_package", "macros.pptx", package(m))
    x = dict(b)
    x["ppt/activeX/activeX1.xml"] = '<ax:ocx xmlns:ax="urn:ax"/>'
    x["ppt/activeX/_rels/activeX1.xml.rels"] = rels(("rId1", "activeXControlBinary", "activeX1.bin", False))
    x["ppt/embeddings/oleObject1.bin"] = cfb([("\x01Ole10Native", b"data")], b"\x0c\x00\x03\x00" + b"\0" * 4 + b"\xc0" + b"\0" * 6 + b"\x46")
    x["ppt/notesSlides/notesSlide1.xml"] = "<p:notes>"
    x["ppt/slides/_rels/slide1.xml.rels"] = rels(("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml", False),
                                                 ("rId5", "control", "../activeX/activeX1.xml", False),
                                                 ("rId6", "oleObject", "../embeddings/oleObject1.bin", False),
                                                 ("rId7", "image", "file:///etc/passwd", True),
                                                 ("rId8", "notesSlide", "../notesSlides/notesSlide1.xml", False))
    write("pptx_package", "unsafe.pptx", package(x))
    a = dict(b)
    a["ppt/slideMasters/slideMaster1.xml"] = ('<p:sldMaster ' + P + '><a:hlinkClick r:id="" action="ppaction://program"/>'
                                              '</p:sldMaster>')
    write("pptx_package", "master-action.pptx", package(a))
    n = dict(b)
    del n["[Content_Types].xml"]
    write("pptx_package", "no-types.pptx", package(n))

    write("embed_check", "package.cfb", cfb([("\x01Ole10Native", b"data"), ("\x01CompObj", comp_obj("Package", "Package"))],
                                            b"\x01" * 16))
    write("embed_check", "drawing.cfb", cfb([("\x01Ole10Native", b"data"), ("\x01CompObj", comp_obj("Drawing", "Visio.Drawing.15"))],
                                            b"\x01" * 16))
    sheet = biff(0x0809, b"\0" * 16) + biff(0x0085, b"\0\0\0\0\0\x01\x05Sheet") + biff(0x000A, b"")
    write("embed_check", "macro-sheet.cfb", cfb([("Workbook", sheet)]))
    write("embed_check", "long-workbook.cfb", cfb([("Workbook", biff(0x00FC, b"x" * 5000) + sheet)]))
    write("embed_check", "macros-storage.cfb", cfb([("_VBA_PROJECT_CUR", b"x")]))
    write("embed_check", "activex.docx", package({"[Content_Types].xml": "<Types/>", "word/activeX/activeX1.xml": "<x/>"}))

    write("pptx_anim", "timing.xml", slide())
    write("pptx_anim", "bare-timing.xml", timing())
    write("pptx_comments", "classic.xml", CLASSIC)
    write("pptx_comments", "modern.xml", MODERN)
    write("pptx_comments", "authors.xml", AUTHORS)
    write("pptx_slide_text", "slide.xml", slide('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="7" name="G"/></p:nvGrpSpPr>' + SHAPES
                                               + '</p:grpSp>'))
    write("slide_fingerprints", "slide.html",
          '<!DOCTYPE html>\n<html><head><title>t</title><style>p{}</style></head><body>'
          '<div data-pptx="abc/1/2" class="b a qv-selected" style="Left: 1px ;top:2px" data-qv-anim="fade-in">x  y</div>'
          '<svg viewBox="0 0 1 1"><linearGradient xlink:href="#g"/></svg><div data-qv-field="footer">f</div>'
          '<!-- c --><p data-pptx="abc/1/3" style="animation-delay: 1s; animation-duration: 2s" data-qv-anim="rise">t</p>'
          '</body></html>')


if __name__ == "__main__":
    main()
