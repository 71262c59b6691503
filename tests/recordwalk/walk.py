#!/usr/bin/python3
"""The walk through recording and playback on a demo site, as a new operator: log in, register a
patient, record ten seconds, stop, open the playback page, play, step frames, take a still from
playback and see its tile in the strip. Screenshots go to the output folder. Usage (from the
worktree, after tools/build):
    build/bin/scopedesk-site --demo --password demo /tmp/rec-site
    /usr/bin/python3 tests/recordwalk/walk.py build /tmp/rec-site /tmp/rec-shots <path of a11y.py's folder>"""
import glob, os, sys, time

build, site, out, tools = (os.path.abspath(a) for a in sys.argv[1:5])
sys.path.insert(0, tools)
from a11y import Session
import pyatspi

os.makedirs(out, exist_ok=True)


def centre(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


def press(s, root, name, role="push button"):
    node = s.find(root, role, name)
    if node is None:
        raise RuntimeError("no " + role + " " + name)
    s.press(node)
    return node


s = Session()
s.start([os.path.join(build, "bin", "scopedesk")], {"SCOPEDESK_HOME": site, "LANG": "zh_CN.UTF-8",
                                                       "XDG_RUNTIME_DIR": os.environ.get("WALK_RUNTIME_DIR", "/tmp")})
try:
    app = s.app("scopedesk", 120)
    dlg = s.find(app, "dialog", "用户登录", timeout=40)
    s.type_into(s.find(dlg, "password text"), "demo")
    s.press(s.find(dlg, "push button", "验证"))
    time.sleep(5)
    s.screenshot(out + "/01-main.png")

    # Registration: the new-patient form, a name, an age, then 确定.
    press(s, app, "新病人")
    form = s.find(app, "dialog", "增加病人资料", timeout=20)
    time.sleep(1)
    s.type_into(s.find(form, "text", "姓名"), "李华")
    age = s.find(form, "text", "年龄")
    if age is not None:
        s.type_into(age, "52")
    s.screenshot(out + "/02-register.png")
    press(s, form, "确定")
    time.sleep(3)
    s.screenshot(out + "/03-registered.png")

    # Ten seconds of recording.
    press(s, app, "开始录像")
    time.sleep(5)
    s.screenshot(out + "/04-recording.png")
    time.sleep(5)
    press(s, app, "停止录像")
    time.sleep(2)
    s.screenshot(out + "/05-stopped.png")

    # Playback: the examination's recordings; a double click plays the first.
    press(s, app, "回放")
    time.sleep(2)
    rec = app  # the recording window's controls have names of their own
    s.screenshot(out + "/06-playback-page.png")
    made = sorted(os.path.basename(f) for f in glob.glob(os.path.join(site, "images", "**", "vg*"), recursive=True))
    print("recorded:", made)
    item = s.find(app, None, made[-1], timeout=10)
    x, y = centre(item)
    pyatspi.Registry.generateMouseEvent(x, y, "b1d")
    time.sleep(3)
    s.screenshot(out + "/07-playing.png")
    press(s, rec, "暂停")
    time.sleep(1)
    for i in range(5):
        press(s, rec, "单帧")
        time.sleep(0.6)
    s.screenshot(out + "/08-stepped.png")
    press(s, rec, "截图")
    time.sleep(2)
    s.screenshot(out + "/09-still-tile.png")
    print("strip:", [n for n in s.texts(app) if n.startswith("当前已采集")][:1])
finally:
    s.close()
for f in sorted(glob.glob(os.path.join(site, "images", "**", "*.*"), recursive=True)):
    print(f, os.path.getsize(f))
