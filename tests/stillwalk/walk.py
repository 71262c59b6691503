#!/usr/bin/python3
"""The walk through still capture on a demo site, as an operator: log in, take three stills with the
toolbar and two with the hot key F2, then delete and restore the first tile through its menu.
Screenshots go to the output folder. Usage (from the worktree, after tools/build):
    build/bin/scopedesk-site --demo --password demo /tmp/walk-site
    /usr/bin/python3 tests/stillwalk/walk.py build /tmp/walk-site /tmp/walk-shots <path of a11y.py's folder>
The site gets today's examination held for capture by the room 胃镜一室 (as a registration would)."""
import os, sys, time

build, site, out, tools = (os.path.abspath(a) for a in sys.argv[1:5])
sys.path.insert(0, tools)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from walkseed import seed_capture_exam  # noqa: E402
from a11y import Session
import pyatspi

os.makedirs(out, exist_ok=True)
folder = seed_capture_exam(site)

s = Session()
s.start([os.path.join(build, "bin", "sd-still-walk")], {"SCOPEDESK_HOME": site, "LANG": "zh_CN.UTF-8"})
try:
    app = s.app("scopedesk", 60)
    dlg = s.find(app, "dialog", "用户登录", timeout=40)
    s.type_into(s.find(dlg, "password text"), "demo")
    s.screenshot(out + "/01-login.png")
    s.press(s.find(dlg, "push button", "验证"))
    time.sleep(4)
    s.screenshot(out + "/02-main.png")
    btn = s.find(app, "push button", "采集图像")
    for i in range(3):
        s.press(btn); time.sleep(1.6)
    # A click on the live picture gives the window the keyboard; then F2 (keycode 68) twice.
    pyatspi.Registry.generateMouseEvent(400, 450, "b1c"); time.sleep(0.5)
    for i in range(2):
        pyatspi.Registry.generateKeyboardEvent(68, None, pyatspi.KEY_PRESSRELEASE); time.sleep(1.6)
    time.sleep(1.5)
    s.screenshot(out + "/03-five-stills.png")
    print([n for n in s.texts(app) if n.startswith("当前已采集")][:1])
    # The first tile of the strip, then its menu (it opens upwards at the screen's foot).
    x, y = 74, 956
    pyatspi.Registry.generateMouseEvent(x, y, "b3c"); time.sleep(1.0)
    s.screenshot(out + "/05-menu.png")
    pyatspi.Registry.generateMouseEvent(125, 878, "b1c"); time.sleep(1.0)   # 删除图片
    pyatspi.Registry.generateMouseEvent(900, 300, "abs"); time.sleep(0.5)
    s.screenshot(out + "/06-deleted.png")
    pyatspi.Registry.generateMouseEvent(x, y, "b3c"); time.sleep(1.0)
    pyatspi.Registry.generateMouseEvent(125, 900, "b1c"); time.sleep(1.0)   # 还原删除的图片
    pyatspi.Registry.generateMouseEvent(900, 300, "abs"); time.sleep(0.5)
    s.screenshot(out + "/07-restored.png")
finally:
    s.close()
path = os.path.join(site, "images", *folder.strip("\\").split("\\"))
print(sorted(os.listdir(path)) if os.path.isdir(path) else "no folder " + path)
