#!/usr/bin/python3
"""Walk: the windows opened beside the main window, with no window manager (as in a kiosk room).
Log in; "显示副屏": the second screen takes the keyboard focus, Escape closes it; opened again, its
own "关闭" closes it. "回放": the recording window takes the focus, Escape closes it. "登记列表":
the queue window takes the focus, Escape closes it. The main window stays, nothing asked to quit.
Usage (from the worktree, after the build):
    SCOPEDESK_WALK_PORT=18465 /usr/bin/python3 tools/walks/walk_waysout.py [build] [work folder]
The work folder (default /tmp/walk-waysout) gets the site, the service root and the screenshots."""
import os, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

ESCAPE = 9  # the X key code

build, base, site, root, shots, svc = w.setup("/tmp/walk-waysout")
check = w.Checks()


def focused(r):
    """The title of the window X gives the keyboard to."""
    out = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=r.s.env, capture_output=True,
                         text=True)
    return out.stdout.strip()


def window_showing(r, title):
    for n in r.s.walk(r.app):
        try:
            if n.getRoleName() in ("frame", "window", "dialog", "filler") and (n.name or "").startswith(title) and w.showing(n):
                return n
        except Exception:  # noqa: BLE001
            continue
    return None


def opened_then_escaped(r, button, title, shot):
    r.press("push button", button)
    time.sleep(2.5)
    r.shot(shot)
    check("%s: the window %s shows" % (button, title), window_showing(r, title) is not None)
    got = focused(r)
    print("%s: focus on %r" % (button, got))
    check("%s: %s has the keyboard focus" % (button, title), got.startswith(title))
    w.key(ESCAPE)
    time.sleep(1.5)
    check("%s: Escape closes %s" % (button, title), window_showing(r, title) is None)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        opened_then_escaped(r, "显示副屏", "扩展副屏", "01-second-screen")
        r.press("push button", "显示副屏")
        time.sleep(2.5)
        screen = window_showing(r, "扩展副屏")
        check("the second screen shows again", screen is not None)
        if screen is not None:
            r.s.press(w.showing_in(r, screen, "push button", "关闭"))
            time.sleep(1.5)
            check("its own 关闭 closes it", window_showing(r, "扩展副屏") is None)
        opened_then_escaped(r, "回放", "录像控制", "02-recording-window")
        opened_then_escaped(r, "登记列表", "工作列表", "03-queue-window")
        r.shot("04-main-window-left")
        check("no window asks to quit", not [d for d in r.s.walk(r.app)
                                             if d.getRoleName() in ("alert", "dialog") and w.showing(d)])
        check("the program is still running", r.s.proc.poll() is None)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)

print("ALL CHECKS PASSED" if check.ok else "SOME CHECKS FAILED")
sys.exit(0 if check.ok else 1)
