#!/usr/bin/env python3
# Clicks as a person does (XTest, through the X server like a real mouse) and watches a rectangle of the
# screen for its first changed pixel: what a person sees, not what the page says it did. Talks on stdin and
# stdout, one line each way:
#   move X Y                -> "ok"            (the pointer to X, Y on the screen)
#   click X Y RX RY RW RH   -> milliseconds from the click to the first change inside the rectangle
#                              RX, RY, RW, RH, or "none" when nothing changed within two seconds
#   watch RX RY RW RH       -> "armed" once the rectangle is read, then the wall clock (ms since 1970) of
#                              its first change, or "none": how long the screen takes to show a change
#                              the page made at a time it noted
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


def click(x, y, rx, ry, rw, rh):
    move(x, y)
    before = grab(rx, ry, rw, rh)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XSync(display, 0)
    start = time.monotonic()
    while time.monotonic() - start < WAIT_S:
        if grab(rx, ry, rw, rh) != before:
            return '%.1f' % ((time.monotonic() - start) * 1000)
    return 'none'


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
    numbers = [int(round(float(w))) for w in words[1:]]
    if words[0] == 'move':
        move(*numbers)
        answer = 'ok'
    elif words[0] == 'click':
        answer = click(*numbers)
    elif words[0] == 'watch':
        answer = watch(*numbers)
    else:
        answer = 'unknown command'
    sys.stdout.write(answer + '\n')
    sys.stdout.flush()
