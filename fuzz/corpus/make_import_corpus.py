#!/usr/bin/env python3
"""Writes the seeds of the PowerPoint import's fuzz target into pptx_import/ beside this script: small
packages with a theme, a master, a layout and slides that use groups, tables, charts, pictures, links,
notes, comments, transitions and a timing tree; and bare slide, layout and notes XML for the readers the
target reaches without a ZIP wrapper."""
import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "pptx_import")
NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
      'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
      'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def rels(*items):
    body = "".join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, REL, t, tg) for i, t, tg in items)
    return ('<?xml version="1.0" encoding="UTF-8"?><Relationships '
            'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + body + "</Relationships>")


THEME = ('<a:theme ' + NS + '><a:themeElements><a:clrScheme name="c"><a:dk1><a:sysClr val="windowText" '
         'lastClr="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="44546A"/></a:dk2>'
         '<a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:hlink>'
         '<a:srgbClr val="0563C1"/></a:hlink></a:clrScheme><a:fontScheme name="f"><a:majorFont><a:latin '
         'typeface="Calibri Light"/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/></a:minorFont>'
         '</a:fontScheme><a:fmtScheme name="m"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
         '</a:fillStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:gradFill><a:gsLst>'
         '<a:gs pos="0"><a:schemeClr val="phClr"/></a:gs><a:gs pos="100000"><a:srgbClr val="000000"/></a:gs>'
         '</a:gsLst></a:gradFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')

MASTER = ('<p:sldMaster ' + NS + '><p:cSld><p:bg><p:bgRef idx="1002"><a:schemeClr val="bg1"/></p:bgRef></p:bg>'
          '<p:spTree><p:sp><p:nvSpPr><p:cNvPr id="2" name="T"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr>'
          '</p:nvSpPr><p:spPr><a:xfrm><a:off x="838200" y="365125"/><a:ext cx="10515600" cy="1325563"/></a:xfrm>'
          '</p:spPr></p:sp></p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2"/><p:txStyles>'
          '<p:titleStyle><a:lvl1pPr><a:defRPr sz="4400" b="1"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill>'
          '<a:latin typeface="+mj-lt"/></a:defRPr></a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr><a:defRPr '
          'sz="2800"/></a:lvl1pPr></p:bodyStyle></p:txStyles></p:sldMaster>')

LAYOUT = ('<p:sldLayout ' + NS + '><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id="3" name="B"/><p:cNvSpPr/>'
          '<p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="1" y="2"/><a:ext cx="3000000" '
          'cy="2000000"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr algn="ctr"><a:defRPr '
          'sz="2000"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:defRPr></a:lvl1pPr></a:lstStyle>'
          '</p:txBody></p:sp></p:spTree></p:cSld><p:clrMapOvr><a:overrideClrMapping bg1="dk1" tx1="lt1" bg2="dk2" '
          'tx2="lt2"/></p:clrMapOvr></p:sldLayout>')

SHAPES = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title"><a:hlinkClick r:id="rId5" action="ppaction://hlinksldjump" '
          'tooltip="back"/></p:cNvPr><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody>'
          '<a:bodyPr><a:normAutofit fontScale="62500" lnSpcReduction="20000"/></a:bodyPr><a:p><a:r><a:rPr b="true">'
          '<a:hlinkClick r:id="rId6"/></a:rPr><a:t>Title &amp; more</a:t></a:r><a:br/><a:fld id="{1}" '
          'type="slidenum"><a:t>1</a:t></a:fld></a:p></p:txBody></p:sp>'
          '<p:grpSp><p:nvGrpSpPr><p:cNvPr id="10" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>'
          '<a:off x="100" y="100"/><a:ext cx="200" cy="200"/><a:chOff x="0" y="0"/><a:chExt cx="100" cy="100"/></a:xfrm>'
          '<a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></p:grpSpPr><p:sp><p:nvSpPr><p:cNvPr id="11" name="A"/>'
          '<p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm rot="5400000"><a:off x="0" y="0"/><a:ext cx="50" cy="50"/>'
          '</a:xfrm><a:custGeom><a:pathLst><a:path w="100" h="100"><a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:arcTo '
          'wR="50" hR="50" stAng="0" swAng="5400000"/><a:close/></a:path></a:pathLst></a:custGeom><a:grpFill/><a:ln '
          'w="12700"><a:prstDash val="dash"/><a:tailEnd type="triangle"/></a:ln><a:effectLst><a:outerShdw dist="38100" '
          'dir="2700000" blurRad="40000"><a:srgbClr val="000000"><a:alpha val="40000"/></a:srgbClr></a:outerShdw>'
          '</a:effectLst></p:spPr><p:txBody><a:bodyPr numCol="2"/><a:lstStyle><a:lvl1pPr><a:defRPr sz="1800"/>'
          '</a:lvl1pPr></a:lstStyle><a:p><a:pPr lvl="1"><a:lnSpc><a:spcPts val="2400"/></a:lnSpc><a:buAutoNum '
          'type="alphaLcParenR" startAt="3"/></a:pPr><a:r><a:t>item</a:t></a:r></a:p><a:p><m:oMath><m:r><m:t>x</m:t>'
          '</m:r></m:oMath></a:p></p:txBody></p:sp><p:cxnSp><p:nvCxnSpPr><p:cNvPr id="12" name="L"/><p:cNvCxnSpPr/>'
          '<p:nvPr/></p:nvCxnSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="0"/></a:xfrm></p:spPr>'
          '<p:style><a:lnRef idx="1"><a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr></a:lnRef>'
          '</p:style></p:cxnSp></p:grpSp>'
          '<p:pic><p:nvPicPr><p:cNvPr id="4" name="P"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip '
          'r:embed="rId2"><a:duotone><a:prstClr val="black"/><a:schemeClr val="accent1"/></a:duotone><a:lum '
          'bright="20000"/></a:blip><a:srcRect l="10000"/></p:blipFill><p:spPr><a:xfrm><a:off x="5" y="5"/><a:ext '
          'cx="100" cy="100"/></a:xfrm></p:spPr></p:pic>'
          '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="C"/><p:cNvGraphicFramePr/><p:nvPr/>'
          '</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="2540000" cy="1270000"/></p:xfrm><a:graphic>'
          '<a:graphicData><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId3"/>'
          '</a:graphicData></a:graphic></p:graphicFrame>'
          '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="6" name="T"/><p:cNvGraphicFramePr/><p:nvPr/>'
          '</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></p:xfrm><a:graphic>'
          '<a:graphicData><a:tbl><a:tblPr firstRow="1"><a:tableStyleId>{S}</a:tableStyleId></a:tblPr><a:tblGrid>'
          '<a:gridCol w="50"/><a:gridCol w="50"/></a:tblGrid><a:tr h="50"><a:tc gridSpan="2"><a:txBody><a:bodyPr/>'
          '<a:p><a:r><a:t>a</a:t></a:r></a:p></a:txBody><a:tcPr marL="0"><a:lnL w="25400"><a:solidFill><a:srgbClr '
          'val="FF0000"/></a:solidFill></a:lnL></a:tcPr></a:tc><a:tc hMerge="1"><a:txBody><a:p/></a:txBody></a:tc>'
          '</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>'
          '<p:sp><p:nvSpPr><p:cNvPr id="7" name="F"/><p:cNvSpPr/><p:nvPr><p:ph type="ftr"/></p:nvPr></p:nvSpPr>'
          '<p:spPr/><p:txBody><a:p><a:r><a:t>Footer</a:t></a:r></a:p></p:txBody></p:sp>')

TIMING = ('<mc:AlternateContent><mc:Choice Requires="p14"><p:transition spd="slow" advTm="3000"><p14:vortex '
          'xmlns:p14="p14" dir="r"/></p:transition></mc:Choice><mc:Fallback><p:transition spd="slow" advClick="0">'
          '<p:fade/></p:transition></mc:Fallback></mc:AlternateContent><p:timing><p:tnLst><p:par><p:cTn id="1" '
          'dur="indefinite" nodeType="tmRoot"><p:childTnLst><p:seq concurrent="1"><p:cTn id="2" dur="indefinite" '
          'nodeType="mainSeq"><p:childTnLst><p:par><p:cTn id="3" fill="hold"><p:stCondLst><p:cond delay="indefinite"/>'
          '</p:stCondLst><p:childTnLst><p:par><p:cTn id="4" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst>'
          '<p:childTnLst><p:par><p:cTn id="5" presetID="10" presetClass="entr" presetSubtype="0" fill="hold" '
          'nodeType="clickEffect"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst><p:animEffect '
          'transition="in" filter="fade"><p:cBhvr><p:cTn id="6" dur="500"/><p:tgtEl><p:spTgt spid="10"/></p:tgtEl>'
          '</p:cBhvr></p:animEffect></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par></p:childTnLst>'
          '</p:cTn></p:par></p:childTnLst></p:cTn></p:seq></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>')


def slide(shapes=SHAPES, after=TIMING):
    return ('<?xml version="1.0" encoding="UTF-8"?><p:sld ' + NS + ' show="0"><p:cSld><p:bg><p:bgPr><a:gradFill>'
            '<a:gsLst><a:gs pos="0"><a:srgbClr val="202020"/></a:gs><a:gs pos="100000"><a:schemeClr val="accent1"/>'
            '</a:gs></a:gsLst><a:lin ang="5400000"/></a:gradFill></p:bgPr></p:bg><p:spTree><p:nvGrpSpPr><p:cNvPr '
            'id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>' + shapes + '</p:spTree></p:cSld>'
            + after + '</p:sld>')


CHART = ('<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" '
         'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:plotArea><c:barChart><c:barDir '
         'val="col"/><c:ser><c:tx><c:v>S</c:v></c:tx><c:spPr><a:solidFill><a:schemeClr val="accent1"/></a:solidFill>'
         '</c:spPr><c:cat><c:strRef><c:strCache><c:pt idx="0"><c:v>A</c:v></c:pt></c:strCache></c:strRef></c:cat>'
         '<c:val><c:numRef><c:numCache><c:pt idx="0"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>'
         '</c:barChart></c:plotArea></c:chart></c:chartSpace>')

NOTES = ('<p:notes ' + NS + '><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type="body" idx="1"/></p:nvPr>'
         '</p:nvSpPr><p:txBody><a:p><a:r><a:t>First</a:t></a:r></a:p><a:p/><a:p><a:r><a:t>Second</a:t></a:r></a:p>'
         '</p:txBody></p:sp></p:spTree></p:cSld></p:notes>')


def package(slides=2):
    parts = {
        "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                               '<Default Extension="xml" ContentType="application/xml"/></Types>',
        "ppt/presentation.xml": '<p:presentation ' + NS + '><p:sldIdLst>' + "".join(
            '<p:sldId id="%d" r:id="rId%d"/>' % (256 + k, 10 + k) for k in range(slides)) + '</p:sldIdLst>'
            '<p:sldSz cx="12192000" cy="6858000"/><p:defaultTextStyle><a:lvl1pPr marL="0"><a:defRPr sz="2000"/>'
            '</a:lvl1pPr><a:lvl2pPr marL="342900"/></p:defaultTextStyle><p:extLst><p:ext><p14:sectionLst '
            'xmlns:p14="p14"><p14:section name="Intro"><p14:sldIdLst><p14:sldId id="256"/></p14:sldIdLst>'
            '</p14:section></p14:sectionLst></p:ext></p:extLst></p:presentation>',
        "ppt/_rels/presentation.xml.rels": rels(*[("rId%d" % (10 + k), "slide", "slides/slide%d.xml" % (k + 1))
                                                  for k in range(slides)]),
        "ppt/slideMasters/slideMaster1.xml": MASTER,
        "ppt/slideMasters/_rels/slideMaster1.xml.rels": rels(("rId1", "theme", "../theme/theme1.xml")),
        "ppt/slideLayouts/slideLayout1.xml": LAYOUT,
        "ppt/slideLayouts/_rels/slideLayout1.xml.rels": rels(("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")),
        "ppt/theme/theme1.xml": THEME,
        "ppt/charts/chart1.xml": CHART,
        "ppt/media/image1.png": b"\x89PNG\r\n\x1a\nnot a picture",
        "ppt/notesSlides/notesSlide1.xml": NOTES,
        "ppt/commentAuthors.xml": '<p:cmAuthorLst ' + NS + '><p:cmAuthor id="0" name="Ann"/></p:cmAuthorLst>',
        "ppt/comments/comment1.xml": '<p:cmLst ' + NS + '><p:cm authorId="0" dt="2024-01-01T00:00:00" idx="1">'
                                     '<p:text>Look</p:text></p:cm></p:cmLst>',
        "ppt/tableStyles.xml": '<a:tblStyleLst ' + NS + '><a:tblStyle styleId="{S}"><a:firstRow><a:tcTxStyle b="on"/>'
                               '</a:firstRow></a:tblStyle></a:tblStyleLst>',
    }
    for k in range(slides):
        parts["ppt/slides/slide%d.xml" % (k + 1)] = slide()
        parts["ppt/slides/_rels/slide%d.xml.rels" % (k + 1)] = rels(
            ("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"), ("rId2", "image", "../media/image1.png"),
            ("rId3", "chart", "../charts/chart1.xml"), ("rId4", "notesSlide", "../notesSlides/notesSlide1.xml"),
            ("rId5", "slide", "slide1.xml"), ("rId6", "hyperlink", "https://example.com/"),
            ("rId7", "comments", "../comments/comment1.xml"))
    return parts


def zipped(parts):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
    return out.getvalue()


def write(name, data):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def main():
    write("deck.pptx", zipped(package()))
    no_list = package(1)
    no_list["ppt/presentation.xml"] = '<p:presentation ' + NS + '/>'
    write("no-slide-list.pptx", zipped(no_list))
    broken = package(1)
    broken["ppt/slides/slide1.xml"] = slide()[:1500]
    del broken["ppt/theme/theme1.xml"]
    write("broken-slide.pptx", zipped(broken))
    write("slide.xml", slide())
    write("layout.xml", LAYOUT)
    write("master.xml", MASTER)
    write("theme.xml", THEME)
    write("notes.xml", NOTES)


if __name__ == "__main__":
    main()
