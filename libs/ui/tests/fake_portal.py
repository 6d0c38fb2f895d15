#!/usr/bin/python3
# A stand-in XDG desktop portal for the file chooser tests: it owns the
# portal's name on the private bus given as argv[1]; each OpenFile call is
# written to argv[3] (one JSON line: title and options) and answered from
# the next line of argv[2] ("<code> <uri> <uri>..."), on the request object
# the caller's token names, as the real portal does.
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
address, plan_file, log_file = sys.argv[1:4]
bus = dbus.bus.BusConnection(address)
with open(plan_file) as f:
    plan = [line.split() for line in f if line.strip()]


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Chooser(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}",
                         out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        seen = {k: (bytes(v).decode(errors="replace") if isinstance(v, dbus.Array) else v)
                for k, v in options.items()}
        with open(log_file, "a") as f:
            f.write(json.dumps({"title": str(title), "options": seen}, default=str, ensure_ascii=False) + "\n")
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), options["handle_token"])
        request = Request(bus, path)
        step = plan.pop(0)
        code, uris = int(step[0]), step[1:]

        def answer():
            request.Response(dbus.UInt32(code), {"uris": dbus.Array(uris, signature="s")})
            return False

        GLib.timeout_add(20, answer)
        return dbus.ObjectPath(path)


name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
Chooser(bus, "/org/freedesktop/portal/desktop")
GLib.MainLoop().run()
