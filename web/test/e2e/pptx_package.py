# Pieces of a small PowerPoint package for the end-to-end tests' fixtures, written with python's zipfile: PNG
# pictures, relationships, shape trees, placed shapes and text boxes, and a whole package of one master, one
# layout, a theme and the slides a test gives. A test's script imports it (PYTHONPATH is this folder).
import struct
import zipfile
import zlib

P = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
T = 'application/vnd.openxmlformats-officedocument.presentationml.'
H = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'


# A w x h RGB picture whose column x has the colour colour(x).
def png(w, h, colour):
    raw = b''.join(b'\x00' + b''.join(bytes(colour(x)) for x in range(w)) for _ in range(h))
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


# A relationships part of (id, type, target) items.
def rels(*items):
    return H + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + ''.join(
        '<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, R, t, target) for i, t, target in items) + '</Relationships>'


def tree(shapes):
    return ('<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            + shapes + '</p:spTree>')


def xfrm(x, y, w, h):
    return '<a:xfrm><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm>' % (x, y, w, h)


# One paragraph of runs in a text box at box; ph is a placeholder's <p:ph/>, if it is one.
def text(id, runs, box, ph=''):
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="Text %d"/><p:cNvSpPr txBox="1"/><p:nvPr>%s</p:nvPr></p:nvSpPr>'
            '<p:spPr>%s<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>'
            '<a:p>%s</a:p></p:txBody></p:sp>') % (id, id, ph, xfrm(*box), runs)


def words(w, size):
    return '<a:r><a:rPr lang="en-US" sz="%d"/><a:t>%s</a:t></a:r>' % (size, w)


# The master's (and its layout's) title prompt, which no slide shows.
def title_prompt(size):
    return text(2, words('Click to edit Master title style', size), (600000, 300000, 6000000, 900000), '<p:ph type="title"/>')


CLRMAP = ('<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" '
          'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>')


def master(shapes):
    return (H + '<p:sldMaster ' + P + '><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>'
            + tree(shapes) + '</p:cSld>' + CLRMAP
            + '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>')


def layout(shapes):
    return (H + '<p:sldLayout ' + P + ' type="titleOnly"><p:cSld name="Title Only">' + tree(shapes)
            + '</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')


# A slide of shapes; hide leaves out its master's and layout's shapes (showMasterSp="0").
def slide(shapes, hide=False):
    return (H + '<p:sld ' + P + (' showMasterSp="0"' if hide else '') + '><p:cSld>' + tree(shapes)
            + '</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>')


def _theme():
    scheme = ''.join('<a:%s><a:srgbClr val="%s"/></a:%s>' % (n, v, n) for n, v in [
        ('dk1', '000000'), ('lt1', 'FFFFFF'), ('dk2', '44546A'), ('lt2', 'E7E6E6'), ('accent1', '4472C4'), ('accent2', 'ED7D31'),
        ('accent3', 'A5A5A5'), ('accent4', 'FFC000'), ('accent5', '5B9BD5'), ('accent6', '70AD47'), ('hlink', '0563C1'),
        ('folHlink', '954F72')])
    fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    return (H + '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="T"><a:themeElements><a:clrScheme name="T">' + scheme
            + '</a:clrScheme><a:fontScheme name="T"><a:majorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
            '<a:minorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="T">'
            '<a:fillStyleLst>' + fill * 3 + '</a:fillStyleLst><a:lnStyleLst>' + ('<a:ln w="6350">' + fill + '</a:ln>') * 3 + '</a:lnStyleLst>'
            '<a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3 + '</a:effectStyleLst><a:bgFillStyleLst>' + fill * 3
            + '</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')


# Writes the package at file: a page of size (cx, cy) in EMU; the master's and the layout's XML; the master's
# picture (its rId2) under ppt/media/; media {name: bytes} under ppt/media/; other parts, [(name, XML, content
# type)], written after the media; and the slides, [(XML, [(id, type, target)] beside the layout's rId1)].
def write(file, size, master_xml, master_picture, layout_xml, media, others, slides):
    cx, cy = size
    count = range(1, len(slides) + 1)
    types = (H + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
             '<Override PartName="/ppt/presentation.xml" ContentType="' + T + 'presentation.main+xml"/>'
             '<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="' + T + 'slideMaster+xml"/>'
             '<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="' + T + 'slideLayout+xml"/>'
             '<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>'
             + ''.join('<Override PartName="/%s" ContentType="%s"/>' % (name, kind) for name, _, kind in others)
             + ''.join('<Override PartName="/ppt/slides/slide%d.xml" ContentType="%sslide+xml"/>' % (k, T) for k in count) + '</Types>')
    presentation = (H + '<p:presentation ' + P + '><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst>'
                    + ''.join('<p:sldId id="%d" r:id="rId%d"/>' % (255 + k, 10 + k) for k in count)
                    + '</p:sldIdLst><p:sldSz cx="%d" cy="%d"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>' % (cx, cy))
    with zipfile.ZipFile(file, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', types)
        z.writestr('_rels/.rels', rels(('rId1', 'officeDocument', 'ppt/presentation.xml')))
        z.writestr('ppt/presentation.xml', presentation)
        z.writestr('ppt/_rels/presentation.xml.rels', rels(('rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'), ('rId2', 'theme', 'theme/theme1.xml'),
                   *[('rId%d' % (10 + k), 'slide', 'slides/slide%d.xml' % k) for k in count]))
        z.writestr('ppt/theme/theme1.xml', _theme())
        z.writestr('ppt/slideMasters/slideMaster1.xml', master_xml)
        z.writestr('ppt/slideMasters/_rels/slideMaster1.xml.rels', rels(('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'),
                   ('rId2', 'image', '../media/' + master_picture), ('rId3', 'theme', '../theme/theme1.xml')))
        z.writestr('ppt/slideLayouts/slideLayout1.xml', layout_xml)
        z.writestr('ppt/slideLayouts/_rels/slideLayout1.xml.rels', rels(('rId1', 'slideMaster', '../slideMasters/slideMaster1.xml')))
        for name, data in media.items():
            z.writestr('ppt/media/' + name, data)
        for name, xml, _ in others:
            z.writestr(name, xml)
        for k, (xml, items) in zip(count, slides):
            z.writestr('ppt/slides/slide%d.xml' % k, xml)
            z.writestr('ppt/slides/_rels/slide%d.xml.rels' % k, rels(('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'), *items))
