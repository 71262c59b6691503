#!/usr/bin/python3
"""The walk through the second screen on a demo site with two monitors (two X screens: 1920x1080 and
1280x1024): log in, open the second screen from the tool bar, take two stills, take one more from the
second screen's own button. Screenshots of both monitors go to the output folder. Usage:
    build/bin/scopedesk-site --demo --password demo /tmp/walk-site
    /usr/bin/python3 tests/stillwalk/walk_second.py build /tmp/walk-site /tmp/walk-shots <a11y.py's folder>"""
import os, subprocess, sys, time

build, site, out, tools = (os.path.abspath(a) for a in sys.argv[1:5])
sys.path.insert(0, tools)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from walkseed import seed_capture_exam  # noqa: E402
import a11y


class TwoScreens(a11y.Session):
    """The shared session, on an X server with a second screen."""
    def __init__(self):
        real = subprocess.Popen
        def popen(args, **kw):
            if args and args[0] == "Xvfb":
                args = args + ["-screen", "1", "1280x1024x24"]
            return real(args, **kw)
        subprocess.Popen = popen
        try:
            super().__init__()
        finally:
            subprocess.Popen = real

    def shot(self, screen, path):
        subprocess.run(["import", "-display", self.env["DISPLAY"] + "." + str(screen), "-window", "root", path],
                       env=self.env, check=False)


os.makedirs(out, exist_ok=True)
folder = seed_capture_exam(site)

s = TwoScreens()
s.start([os.path.join(build, "bin", "sd-still-walk")], {"SCOPEDESK_HOME": site, "LANG": "zh_CN.UTF-8"})
try:
    app = s.app("scopedesk", 60)
    dlg = s.find(app, "dialog", "用户登录", timeout=40)
    s.type_into(s.find(dlg, "password text"), "demo")
    s.press(s.find(dlg, "push button", "验证"))
    time.sleep(5)
    s.shot(0, out + "/01-main.png")
    s.press(s.find(app, "push button", "显示副屏"))
    time.sleep(3)
    s.shot(1, out + "/02-second-live.png")
    btn = s.find(app, "push button", "采集图像")
    for i in range(2):
        s.press(btn); time.sleep(2)
    s.shot(0, out + "/03-main-two-stills.png")
    s.shot(1, out + "/04-second-last-still.png")
    # The second screen sits on the other X screen, out of the accessibility tree's reach: its buttons
    # are clicked where they stand (16:9, then its own "采集图像"; the main tool bar has one of that name).
    subprocess.run(["xdotool", "mousemove", "--screen", "1", "132", "31", "click", "1"], env=s.env, check=False)
    time.sleep(1)
    subprocess.run(["xdotool", "mousemove", "--screen", "1", "390", "31", "click", "1"], env=s.env, check=False)
    time.sleep(2.5)
    s.shot(1, out + "/05-second-169-third-still.png")
    s.shot(0, out + "/06-main-three-stills.png")
    print([n for n in s.texts(app) if n.startswith("当前已采集")][:1])
finally:
    s.close()
path = os.path.join(site, "images", *folder.strip("\\").split("\\"))
print(sorted(os.listdir(path)) if os.path.isdir(path) else "no folder " + path)
