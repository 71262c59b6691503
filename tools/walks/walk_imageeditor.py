#!/usr/bin/python3
"""Walk: register, capture a still, open it from the strip's tile menu in the image editor, draw an
arrow with a label and a ruler, merge them into the picture, save, go back and see the tile show the
edited picture. Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_imageeditor.py [build] [work folder]"""
import hashlib, os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-imageeditor")
check = w.Checks()


def stills():
    return [os.path.join(site, "images", f) for f in w.files_below(os.path.join(site, "images")) if f.endswith(".jpg")]


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "王芳", 39)
        r.press("push button", "采集图像")
        time.sleep(4)
        files = stills()
        check("one still taken", len(files) == 1)
        before = digest(files[0])
        first = r.shot("01-captured")
        # The first tile's menu (it opens upwards at the screen's foot), then "图像处理" on it.
        w.click(74, 956, 3)
        time.sleep(1)
        r.shot("02-tile-menu")
        w.menu_entry(r, "图像处理", (125, 944))
        ed = r.find("dialog", "图像处理")
        r.shot("03-editor")
        # The labelled arrow: the text is asked first; the label sits where the drag starts and the
        # arrow points to where it ends.
        r.press("push button", "箭头标注", ed)
        time.sleep(1)
        ask = r.find("dialog", "请输入标注内容")
        r.s.type_into(r.find("text", None, ask), "溃疡")
        w.click_node(w.find_prefix(r, "push button", "确定", ask))
        time.sleep(1)
        w.drag(1100, 650, 850, 450)
        r.press("push button", "长度测量", ed)
        time.sleep(0.5)
        w.drag(700, 880, 1400, 880)
        time.sleep(1)
        r.shot("04-drawn")
        r.press("push button", "确认", ed)
        time.sleep(1.5)
        r.shot("05-merged")
        r.press("push button", "保存", ed)
        time.sleep(2)
        after = digest(files[0])
        check("the still on disk changed", after != before)
        r.press("push button", "返回", ed)
        time.sleep(2)
        back = r.shot("06-back")
        check("the editor closed", not w.showing(ed))
        # The first tile of the strip, before and after.
        changed = w.crops_differ(first, back, "140x135+10+900")
        print("tile pixels changed:", changed)
        check("the tile shows the edited picture", changed > 200)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
