"""A few X11 calls through ctypes, for driving the program under a virtual display: its top-level
windows with their names and sizes, their pixels, typed keys, mouse clicks, and the close request a
window manager sends."""

import ctypes
import struct
import time
import zlib
from ctypes import POINTER, byref, c_char_p, c_int, c_long, c_uint, c_ulong, c_void_p

Window = c_ulong
IS_VIEWABLE = 2
CLIENT_MESSAGE = 33
Z_PIXMAP = 2
CONTROL_L = 0xFFE3
F8 = 0xFFC5


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", c_int), ("y", c_int), ("width", c_int), ("height", c_int), ("border_width", c_int),
                ("depth", c_int), ("visual", c_void_p), ("root", Window), ("window_class", c_int),
                ("bit_gravity", c_int), ("win_gravity", c_int), ("backing_store", c_int),
                ("backing_planes", c_ulong), ("backing_pixel", c_ulong), ("save_under", c_int),
                ("colormap", c_ulong), ("map_installed", c_int), ("map_state", c_int),
                ("all_event_masks", c_long), ("your_event_mask", c_long), ("do_not_propagate_mask", c_long),
                ("override_redirect", c_int), ("screen", c_void_p)]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", Window), ("message_type", c_ulong), ("format", c_int), ("data", c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]


ERROR_HANDLER = ctypes.CFUNCTYPE(c_int, c_void_p, c_void_p)


class Display:
    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = c_void_p
        self.x.XOpenDisplay.argtypes = [c_char_p]
        self.x.XDefaultRootWindow.restype = Window
        self.x.XDefaultRootWindow.argtypes = [c_void_p]
        self.x.XQueryTree.argtypes = [c_void_p, Window, POINTER(Window), POINTER(Window),
                                      POINTER(POINTER(Window)), POINTER(c_uint)]
        self.x.XFetchName.argtypes = [c_void_p, Window, POINTER(c_char_p)]
        self.x.XGetWindowAttributes.argtypes = [c_void_p, Window, POINTER(WindowAttributes)]
        self.x.XInternAtom.restype = c_ulong
        self.x.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
        self.x.XSendEvent.argtypes = [c_void_p, Window, c_int, c_long, POINTER(Event)]
        self.x.XGetImage.restype = c_void_p
        self.x.XGetImage.argtypes = [c_void_p, Window, c_int, c_int, c_uint, c_uint, c_ulong, c_int]
        self.x.XGetPixel.restype = c_ulong
        self.x.XGetPixel.argtypes = [c_void_p, c_int, c_int]
        self.x.XFlush.argtypes = [c_void_p]
        self.x.XSync.argtypes = [c_void_p, c_int]
        # A window may go between listing and asking about it; Xlib's own handler would end this
        # process on the BadWindow that follows, where the call's failed return is enough.
        self.error_handler = ERROR_HANDLER(lambda display, event: 0)
        self.x.XSetErrorHandler.argtypes = [ERROR_HANDLER]
        self.x.XSetErrorHandler.restype = c_void_p
        self.x.XSetErrorHandler(self.error_handler)
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")
        self.root = self.x.XDefaultRootWindow(self.display)

    def windows(self):
        """The viewable top-level windows as (id, name, width, height)."""
        self.x.XSync(self.display, 0)
        root, parent, children, count = Window(), Window(), POINTER(Window)(), c_uint()
        if not self.x.XQueryTree(self.display, self.root, byref(root), byref(parent), byref(children), byref(count)):
            return []
        found = []
        for i in range(count.value):
            window = children[i]
            attributes = WindowAttributes()
            if not self.x.XGetWindowAttributes(self.display, window, byref(attributes)):
                continue
            if attributes.map_state != IS_VIEWABLE:
                continue
            name = c_char_p()
            self.x.XFetchName(self.display, window, byref(name))
            text = name.value.decode("utf-8", "replace") if name.value else ""
            found.append((window, text, attributes.width, attributes.height))
        return found

    def pixel(self, window, x, y):
        """The window's pixel as 0xRRGGBB."""
        image = self.x.XGetImage(self.display, window, x, y, 1, 1, 0xFFFFFFFF, Z_PIXMAP)
        if not image:
            return None
        return self.x.XGetPixel(image, 0, 0) & 0xFFFFFF

    def pixels(self, window, width, height):
        """Every pixel of the window as rows of 0xRRGGBB."""
        image = self.x.XGetImage(self.display, window, 0, 0, width, height, 0xFFFFFFFF, Z_PIXMAP)
        if not image:
            return None
        rows = [[self.x.XGetPixel(image, column, row) & 0xFFFFFF for column in range(width)] for row in range(height)]
        self.x.XDestroyImage.argtypes = [c_void_p]
        self.x.XDestroyImage(image)
        return rows

    def press(self, window, *keysyms):
        """Types the keys together (held down in order, released in reverse) into the window, through
        the XTEST extension, as a keyboard would."""
        xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
        xtest.XTestFakeKeyEvent.argtypes = [c_void_p, c_uint, c_int, c_ulong]
        self.x.XKeysymToKeycode.argtypes = [c_void_p, c_ulong]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XSetInputFocus.argtypes = [c_void_p, Window, c_int, c_ulong]
        self.x.XSetInputFocus(self.display, window, 1, 0)
        codes = [self.x.XKeysymToKeycode(self.display, keysym) for keysym in keysyms]
        for code, down in [(c, 1) for c in codes] + [(c, 0) for c in reversed(codes)]:
            xtest.XTestFakeKeyEvent(self.display, code, down, 0)
            self.x.XFlush(self.display)
            time.sleep(0.05)

    def click(self, window, x, y):
        """A left click at the window's point (x, y), through the XTEST extension, as a mouse would."""
        xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
        xtest.XTestFakeMotionEvent.argtypes = [c_void_p, c_int, c_int, c_int, c_ulong]
        xtest.XTestFakeButtonEvent.argtypes = [c_void_p, c_uint, c_int, c_ulong]
        self.x.XTranslateCoordinates.argtypes = [c_void_p, Window, Window, c_int, c_int, POINTER(c_int),
                                                 POINTER(c_int), POINTER(Window)]
        root_x, root_y, child = c_int(), c_int(), Window()
        self.x.XTranslateCoordinates(self.display, window, self.root, x, y, byref(root_x), byref(root_y),
                                     byref(child))
        xtest.XTestFakeMotionEvent(self.display, -1, root_x.value, root_y.value, 0)
        self.x.XFlush(self.display)
        time.sleep(0.1)
        for down in (1, 0):
            xtest.XTestFakeButtonEvent(self.display, 1, down, 0)
            self.x.XFlush(self.display)
            time.sleep(0.05)

    def close(self, window):
        """What a window manager sends when the user closes the window."""
        event = Event()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.x.XSendEvent(self.display, window, 0, 0, byref(event))
        self.x.XFlush(self.display)


def write_png(path, rows):
    """Rows of 0xRRGGBB as an RGB picture."""
    raw = b"".join(b"\x00" + b"".join(struct.pack(">I", p)[1:] for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
