#!/usr/bin/env python3
"""Asks an X11 window to close, or drops files onto it, the way a desktop does it.

  x11_window.py close WINDOW          send WM_DELETE_WINDOW (what a window manager's close button does)
  x11_window.py drop WINDOW FILE...   drag FILE... from a window of our own and drop them (XDND)

WINDOW is an X window id in decimal or hex, as xdotool prints it. Only libX11 is needed (through
ctypes). Exit status 0 when the target took the message or the drop, 1 otherwise.
"""
import ctypes
import os
import sys
import time
import urllib.parse

c_int, c_long, c_ulong, c_void_p, c_char_p = (ctypes.c_int, ctypes.c_long, ctypes.c_ulong,
                                              ctypes.c_void_p, ctypes.c_char_p)
Window = Atom = Time = c_ulong

SELECTION_REQUEST, SELECTION_NOTIFY, CLIENT_MESSAGE = 30, 31, 33
CURRENT_TIME = 0
NONE = 0
XDND_VERSION = 5


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", Window), ("message_type", Atom), ("format", c_int), ("l", c_long * 5)]


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("owner", Window), ("requestor", Window), ("selection", Atom), ("target", Atom),
                ("property", Atom), ("time", Time)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("requestor", Window), ("selection", Atom), ("target", Atom), ("property", Atom),
                ("time", Time)]


class Event(ctypes.Union):
    _fields_ = [("type", c_int), ("client", ClientMessage), ("request", SelectionRequest),
                ("notify", SelectionNotify), ("pad", c_long * 24)]


x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = c_void_p
x.XOpenDisplay.argtypes = [c_char_p]
x.XInternAtom.restype = Atom
x.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
x.XSendEvent.argtypes = [c_void_p, Window, c_int, c_long, ctypes.POINTER(Event)]
x.XFlush.argtypes = [c_void_p]
x.XPending.argtypes = [c_void_p]
x.XNextEvent.argtypes = [c_void_p, ctypes.POINTER(Event)]
x.XDefaultRootWindow.restype = Window
x.XDefaultRootWindow.argtypes = [c_void_p]
x.XCreateSimpleWindow.restype = Window
x.XCreateSimpleWindow.argtypes = [c_void_p, Window, c_int, c_int, ctypes.c_uint, ctypes.c_uint,
                                  ctypes.c_uint, c_ulong, c_ulong]
x.XSetSelectionOwner.argtypes = [c_void_p, Atom, Window, Time]
x.XChangeProperty.argtypes = [c_void_p, Window, Atom, Atom, c_int, c_int, c_char_p, c_int]
x.XTranslateCoordinates.argtypes = [c_void_p, Window, Window, c_int, c_int, ctypes.POINTER(c_int),
                                    ctypes.POINTER(c_int), ctypes.POINTER(Window)]
x.XGetGeometry.argtypes = [c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(c_int),
                           ctypes.POINTER(c_int), ctypes.POINTER(ctypes.c_uint),
                           ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
                           ctypes.POINTER(ctypes.c_uint)]


def atom(display, name):
    return x.XInternAtom(display, name.encode(), 0)


def client_message(display, target, kind, data):
    event = Event()
    event.client.type = CLIENT_MESSAGE
    event.client.window = target
    event.client.message_type = atom(display, kind)
    event.client.format = 32
    for i, value in enumerate(data):
        event.client.l[i] = value
    x.XSendEvent(display, target, 0, 0, ctypes.byref(event))
    x.XFlush(display)


def close(display, target):
    client_message(display, target, "WM_PROTOCOLS", [atom(display, "WM_DELETE_WINDOW"), CURRENT_TIME])
    return 0


def centre_on_root(display, target):
    root, px, py = Window(), c_int(), c_int()
    width, height, border, depth = (ctypes.c_uint() for _ in range(4))
    x.XGetGeometry(display, target, ctypes.byref(root), ctypes.byref(px), ctypes.byref(py),
                   ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
    rx, ry, child = c_int(), c_int(), Window()
    x.XTranslateCoordinates(display, target, root.value, width.value // 2, height.value // 2,
                            ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
    return rx.value, ry.value


def drop(display, target, paths):
    uri_list = atom(display, "text/uri-list")
    selection = atom(display, "XdndSelection")
    uris = "".join("file://" + urllib.parse.quote(os.path.abspath(p)) + "\r\n" for p in paths).encode()

    source = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    x.XSetSelectionOwner(display, selection, source, CURRENT_TIME)
    rx, ry = centre_on_root(display, target)
    client_message(display, target, "XdndEnter", [source, XDND_VERSION << 24, uri_list, 0, 0])
    client_message(display, target, "XdndPosition",
                   [source, 0, (rx << 16) | ry, CURRENT_TIME, atom(display, "XdndActionCopy")])

    # The target asks for the data (possibly before it answers the position) and says whether it
    # takes the drop; after the drop it reports that it has finished.
    event = Event()
    dropped = False
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        if not x.XPending(display):
            time.sleep(0.01)
            continue
        x.XNextEvent(display, ctypes.byref(event))
        if event.type == SELECTION_REQUEST:
            request = event.request
            reply = Event()
            reply.notify.type = SELECTION_NOTIFY
            reply.notify.requestor = request.requestor
            reply.notify.selection = request.selection
            reply.notify.target = request.target
            reply.notify.time = request.time
            reply.notify.property = NONE
            if request.target == uri_list and request.property != NONE:
                x.XChangeProperty(display, request.requestor, request.property, uri_list, 8, 0, uris,
                                  len(uris))
                reply.notify.property = request.property
            x.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
            x.XFlush(display)
        elif event.type == CLIENT_MESSAGE:
            kind = event.client.message_type
            if kind == atom(display, "XdndStatus") and not dropped:
                if not event.client.l[1] & 1:
                    client_message(display, target, "XdndLeave", [source, 0, 0, 0, 0])
                    print("x11_window.py: the window refused the drop", file=sys.stderr)
                    return 1
                client_message(display, target, "XdndDrop", [source, 0, CURRENT_TIME, 0, 0])
                dropped = True
            elif kind == atom(display, "XdndFinished"):
                return 0
    print("x11_window.py: no answer from the window", file=sys.stderr)
    return 1


def main(argv):
    if len(argv) < 3 or argv[1] not in ("close", "drop") or (argv[1] == "drop" and len(argv) < 4):
        print(__doc__, file=sys.stderr)
        return 2
    display = x.XOpenDisplay(None)
    if not display:
        print("x11_window.py: cannot open the display", file=sys.stderr)
        return 1
    target = int(argv[2], 0)
    if argv[1] == "close":
        return close(display, target)
    return drop(display, target, argv[3:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
