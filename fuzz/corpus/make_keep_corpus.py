#!/usr/bin/env python3
"""Writes the seeds of the keep writer's fuzz target: kept originals as ZIPs whose member pptx/index.json is
the index the deck would hold beside them. The target's export has two slides drawn from deck abcdefghij.
Run from anywhere; the files land in pptx_keep/ beside this script."""
import io
import json
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
P = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
PML = "application/vnd.openxmlformats-officedocument.presentationml."
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def rels(*items):
    body = "".join('<Relationship Id="%s" Type="%s%s" Target="%s"%s/>' % (i, REL, t, tg, ' TargetMode="External"' if ext else "")
                   for i, t, tg, ext in items)
    return '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + body + "</Relationships>"


def slide(extra="", timing=True):
    return ('<p:sld ' + P + '><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed="rId2"/></a:blipFill></p:bgPr></p:bg>'
            '<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/></p:nvGrpSpPr><p:grpSpPr/>'
            '<p:sp><p:nvSpPr><p:cNvPr id="2" name="T"><a:hlinkClick r:id="rId3"/></p:cNvPr></p:nvSpPr></p:sp>'
            '<p:pic><p:nvPicPr><p:cNvPr id="3" name="P"/></p:nvPicPr><p:blipFill><a:blip r:embed="rId2"/></p:blipFill></p:pic>'
            + extra + '</p:spTree></p:cSld>'
            '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:Choice Requires="p14">'
            '<p:transition><p:sndAc><p:stSnd><p:snd r:embed="rId4"/></p:stSnd></p:sndAc></p:transition></mc:Choice>'
            '<mc:Fallback><p:transition/></mc:Fallback></mc:AlternateContent>'
            + ('<p:timing><p:tnLst><p:par><p:cTn id="1"><p:tgtEl><p:spTgt spid="3"/></p:tgtEl></p:cTn></p:par></p:tnLst></p:timing>'
               if timing else "") + '</p:sld>')


def original(slides, index, extra_parts=None):
    parts = {
        "[Content_Types].xml": ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                                '<Default Extension="xml" ContentType="application/xml"/>'
                                '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                                '<Override PartName="/ppt/presentation.xml" ContentType="' + PML + 'presentation.main+xml"/></Types>'),
        "_rels/.rels": rels(("rId1", "officeDocument", "ppt/presentation.xml", False)),
        "ppt/presentation.xml": '<p:presentation ' + P + '><p:sldIdLst>' + "".join(
            '<p:sldId id="%d" r:id="rId%d"/>' % (255 + k, 10 + k) for k in range(1, len(slides) + 1)) + '</p:sldIdLst></p:presentation>',
        "ppt/_rels/presentation.xml.rels": rels(*[("rId%d" % (10 + k), "slide", "slides/slide%d.xml" % k, False)
                                                  for k in range(1, len(slides) + 1)]),
        "ppt/media/o.png": "png",
        "ppt/media/s.wav": "wav",
    }
    for k, text in enumerate(slides, 1):
        parts["ppt/slides/slide%d.xml" % k] = text
        parts["ppt/slides/_rels/slide%d.xml.rels" % k] = rels(("rId2", "image", "../media/o.png", False),
                                                             ("rId3", "slide", "slide%d.xml" % (3 - k), False),
                                                             ("rId4", "audio", "../media/s.wav", False))
    parts.update(extra_parts or {})
    parts["pptx/index.json"] = json.dumps(index)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)
    return buf.getvalue()


def index(slides=2, shapes=None):
    return {"version": 1, "deck": "abcdefghij",
            "slides": [{"part": "ppt/slides/slide%d.xml" % k, "file": "s%d.html" % k, "drawn": ["2", "3"],
                        "members": {"2": ["abcdefghij/%d/2" % k], "3": ["abcdefghij/%d/3" % k]}, "body": "0", "furniture": [],
                        "props": "", "show_props": "x", "anims": ""} for k in range(1, slides + 1)],
            "shapes": shapes or {}, "media": {}, "fields": "null", "refused": [], "parts": []}


def write(name, data):
    os.makedirs(os.path.join(HERE, "pptx_keep"), exist_ok=True)
    with open(os.path.join(HERE, "pptx_keep", name), "wb") as f:
        f.write(data)


write("two.zip", original([slide(), slide()], index()))
write("one-slide-kept.zip", original([slide()], index(1)))
write("skipped-shapes.zip", original([slide('<p:sp><p:nvSpPr><p:cNvPr id="18446744073709551615" name="Far"/></p:nvSpPr></p:sp>'),
                                      slide(timing=False)], index()))
write("cycle.zip", original([slide(), slide()], index(), {
    "ppt/slides/_rels/slide1.xml.rels": rels(("rId2", "image", "../media/o.png", False), ("rId3", "slide", "slide2.xml", False),
                                             ("rId9", "x", "../x.xml", False)),
    "ppt/x.xml": "<x/>", "ppt/_rels/x.xml.rels": rels(("rId1", "x", "slides/slide1.xml", False))}))
