#!/usr/bin/python3
"""Walk: register, capture a still, open it in the image editor from the tile menu, draw a box,
rotate it to the right, undo, save, go back, and open the saved still in the full-screen viewer:
the box is where it was drawn, and the file service holds the edited still. Usage (from the
worktree, after the build):
    /usr/bin/python3 tools/walks/walk_imageeditor_marks.py [build] [work folder]"""
import hashlib, os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-imageeditor-marks")
check = w.Checks()


def jpgs(folder):
    return [os.path.join(folder, f) for f in w.files_below(folder) if f.endswith(".jpg")]


def dismiss_notices(r):
    """A notice the machine raises at start (a foot-switch port another program holds) is closed."""
    for role in ("alert", "dialog"):
        n = r.s.find(r.app, role, None, contains="脚踏", timeout=1)
        if n is not None:
            try:
                w.click_node(w.find_prefix(r, "push button", "确定", n, timeout=2))
                time.sleep(0.5)
            except LookupError:
                pass


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "李明", 52)
        dismiss_notices(r)
        r.press("push button", "采集图像")
        time.sleep(4)
        dismiss_notices(r)
        files = jpgs(os.path.join(site, "images"))
        check("one still taken", len(files) == 1)
        before = digest(files[0])
        r.shot("01-captured")
        w.click(74, 956, 3)
        time.sleep(1)
        w.menu_entry(r, "图像处理", (125, 944))
        ed = r.find("dialog", "图像处理")
        r.press("push button", "矩形", ed)
        time.sleep(0.5)
        w.drag(800, 400, 1200, 700)
        time.sleep(1)
        r.shot("02-box-drawn")
        r.press("push button", "右旋90度", ed)
        time.sleep(1.5)
        r.shot("03-rotated")
        r.press("push button", "撤消", ed)
        time.sleep(1.5)
        r.shot("04-undone")
        r.press("push button", "保存", ed)
        time.sleep(3)
        check("the still on disk changed", digest(files[0]) != before)
        r.press("push button", "返回", ed)
        time.sleep(2)
        r.shot("05-back")
        # The saved still in the full-screen viewer, from the same tile menu.
        w.click(74, 956, 3)
        time.sleep(1.5)
        r.shot("06-tile-menu")
        w.menu_entry(r, "放大查看图片", (137, 857), settle=3)
        r.shot("07-viewer")
        sent = [f for f in jpgs(root) if os.path.basename(f) == os.path.basename(files[0])]
        check("the service holds the edited still", len(sent) == 1 and digest(sent[0]) == digest(files[0]))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
