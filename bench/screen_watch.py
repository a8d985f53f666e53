#!/usr/bin/env python3
# Clicks as a person does (XTest, through the X server like a real mouse) and watches a rectangle of the
# screen for its first changed pixel: what a person sees, not what the page says it did. Talks on stdin and
# stdout, one line each way:
#   move X Y                -> "ok"            (the pointer to X, Y on the screen)
#   click X Y RX RY RW RH [SX SY SW SH]
#                           -> milliseconds from the click to the first change inside the rectangle
#                              RX, RY, RW, RH, or "none" when nothing changed within two seconds; with a
#                              second rectangle, the same for it after a space
#   watch RX RY RW RH       -> "armed" once the rectangle is read, then the wall clock (ms since 1970) of
#                              its first change, or "none": how long the screen takes to show a change
#                              the page made at a time it noted
#   wheel X Y BUTTON N      -> "ok" once the pointer at X, Y turned the wheel N notches (button 4 up, 5 down)
#   quiet RX RY RW RH MS    -> "ok" once the rectangle stayed the same for MS milliseconds (or "busy" after
#                              ten seconds): the screen settled
#   runs X Y H RRGGBB       -> the rows of the column X, from Y for H pixels, that show the colour RRGGBB
#                              (each channel within 24), as "from-to" runs: where a program drew a mark the
#                              caller knows, on a screen it has no other way to read
#   pixel X Y               -> the colour at X, Y as RRGGBB
# Needs only the X libraries the program already uses (libX11, libXtst), through ctypes.
import ctypes
import ctypes.util
import sys
import time

WAIT_S = 2.0


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int), ('format', ctypes.c_int),
                ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
                ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),
                ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]


def load(name, fallback):
    return ctypes.cdll.LoadLibrary(ctypes.util.find_library(name) or fallback)


x11 = load('X11', 'libX11.so.6')
xtst = load('Xtst', 'libXtst.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2

display = x11.XOpenDisplay(None)
if not display:
    sys.exit('screen_watch: no X display')
root = x11.XDefaultRootWindow(display)


def grab(x, y, w, h):
    image = x11.XGetImage(display, root, x, y, w, h, ALL_PLANES, Z_PIXMAP)
    if not image:
        raise RuntimeError('the screen could not be read')
    try:
        return ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
    finally:
        x11.XDestroyImage(image)


def move(x, y):
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    x11.XSync(display, 0)


def click(x, y, *boxes):
    move(x, y)
    boxes = [boxes[i:i + 4] for i in range(0, len(boxes), 4)]
    before = [grab(*b) for b in boxes]
    seen = [None] * len(boxes)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XSync(display, 0)
    start = time.monotonic()
    while time.monotonic() - start < WAIT_S and None in seen:
        for i, b in enumerate(boxes):
            if seen[i] is None and grab(*b) != before[i]:
                seen[i] = '%.1f' % ((time.monotonic() - start) * 1000)
    return ' '.join(t or 'none' for t in seen)


def wheel(x, y, button, notches):
    move(x, y)
    for _ in range(notches):
        xtst.XTestFakeButtonEvent(display, button, 1, 0)
        xtst.XTestFakeButtonEvent(display, button, 0, 0)
        x11.XSync(display, 0)
        time.sleep(0.01)
    return 'ok'


def quiet(rx, ry, rw, rh, ms):
    start = time.monotonic()
    last = grab(rx, ry, rw, rh)
    since = time.monotonic()
    while time.monotonic() - start < 10:
        time.sleep(0.02)
        now = grab(rx, ry, rw, rh)
        if now != last:
            last, since = now, time.monotonic()
        elif (time.monotonic() - since) * 1000 >= ms:
            return 'ok'
    return 'busy'


def colour(data, offset):
    # ZPixmap at depth 24: blue, green, red, unused.
    return data[offset + 2], data[offset + 1], data[offset]


def runs(x, y, h, rgb):
    want = [int(rgb[i:i + 2], 16) for i in (0, 2, 4)]
    data = grab(x, y, 1, h)
    stride = len(data) // h
    out, begin = [], None
    for row in range(h + 1):
        hit = row < h and all(abs(c - w) <= 24 for c, w in zip(colour(data, row * stride), want))
        if hit and begin is None:
            begin = row
        elif not hit and begin is not None:
            out.append('%d-%d' % (y + begin, y + row - 1))
            begin = None
    return ' '.join(out) or 'none'


def pixel(x, y):
    return '%02x%02x%02x' % colour(grab(x, y, 1, 1), 0)


def watch(rx, ry, rw, rh):
    before = grab(rx, ry, rw, rh)
    sys.stdout.write('armed\n')
    sys.stdout.flush()
    start = time.monotonic()
    while time.monotonic() - start < WAIT_S:
        if grab(rx, ry, rw, rh) != before:
            return '%.1f' % (time.time() * 1000)
    return 'none'


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == 'runs':
        sys.stdout.write(runs(*[int(round(float(w))) for w in words[1:4]], words[4]) + '\n')
        sys.stdout.flush()
        continue
    numbers = [int(round(float(w))) for w in words[1:]]
    if words[0] == 'move':
        move(*numbers)
        answer = 'ok'
    elif words[0] == 'click':
        answer = click(*numbers)
    elif words[0] == 'watch':
        answer = watch(*numbers)
    elif words[0] == 'wheel':
        answer = wheel(*numbers)
    elif words[0] == 'quiet':
        answer = quiet(*numbers)
    elif words[0] == 'pixel':
        answer = pixel(*numbers)
    else:
        answer = 'unknown command'
    sys.stdout.write(answer + '\n')
    sys.stdout.flush()
