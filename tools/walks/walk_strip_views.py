#!/usr/bin/python3
"""Walk: the strip's views and the small windows around it. Register a patient, take three stills,
switch to the full view of the stills, save from there (the tiles go back to the row), use the
short captions "查看图像" and "还原图像查看" (and "还原图片暂存栏" from the menu, which leaves no
empty band at the window's foot), open the cell counter of 骨髓检查 and the background
capture window (closed by its own button and by Escape), and ask for "打印图片" on a site without
the picture-print program.
Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_strip_views.py [build] [work folder]
The work folder (default /tmp/walk-strip-views) gets the site, the service root and the screenshots."""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-strip-views")
check = w.Checks()


def still_count(r):
    """The number the strip's box names ("当前已采集 n 幅")."""
    for t in r.s.texts(r.app):
        if t.startswith("当前已采集 "):
            return int(t.split()[1])
    return -1


# The first item of the tile menu opened at (75, 960).
MENU_FIRST_ITEM_Y = int(os.environ.get("MENU_FIRST_ITEM_Y", "838"))
# The one-row strip at the window's foot, where its first tiles stand.
ROW = "420x140+5+895"


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "王小明", 40)
        empty = r.shot("00-registered")
        for _ in range(3):
            r.press("push button", "采集图像")
            time.sleep(1.5)
        check("three stills taken", still_count(r) == 3)
        # Something to save: the save below must be the operator's, not a greyed button.
        r.s.type_into(w.field_after(r, "内镜所见:"), "胃窦黏膜充血。")
        time.sleep(0.5)
        w.trigger(r, "查看已采集图像(全部)")
        time.sleep(1)
        r.shot("01-full-view")
        check("the full view offers its way back", w.showing(r.find("push button", "还原图像查看")))
        check("the save is offered", w.save_if_changed(r))
        time.sleep(2.5)
        saved = r.shot("02-saved-from-full-view")
        check("after the save the row shows the tiles", w.crops_differ(empty, saved, ROW) > 2000)
        check("the editing view is back", w.showing(r.find("push button", "查看图像")))
        # 打印图片 without the picture-print program names the folder it looked in.
        w.click(75, 960, 3)  # the first tile's menu, opening upwards at the screen's foot
        time.sleep(1)
        r.shot("03-tile-menu")
        w.click(125, MENU_FIRST_ITEM_Y)  # its first item, "打印图片"
        time.sleep(1.5)
        r.shot("04-print-picture-missing")
        box = r.s.find(r.app, "alert", timeout=5)
        msg = [t for t in (r.s.texts(box) if box else []) if "图片打印程序没有安装" in t]
        print("message:", msg)
        check("the message says the program is not installed and where it was looked for",
              bool(msg) and "wexford" in msg[0])
        w.key(36)  # Return closes the message
        time.sleep(1)

        r.press("push button", "查看图像")
        time.sleep(1)
        r.shot("05-short-caption-full-view")
        check("查看图像 opened the full view", w.showing(r.find("push button", "还原图像查看")))
        r.press("push button", "还原图像查看")
        time.sleep(1)
        back = r.shot("06-back-to-row")
        check("还原图像查看 brought the row back", w.crops_differ(empty, back, "420x300+5+760") > 2000)
        # The row stands in the capture box: the foot panel, which holds only the full view's grid,
        # leaves no empty band under the memos (its button is not on screen).
        check("no empty band at the window's foot", not w.showing(r.find("push button", "还原图像查看")))
        w.trigger(r, "还原图片暂存栏")
        time.sleep(1)
        r.shot("06b-restored-from-the-menu")
        check("还原图片暂存栏 leaves no empty band either", not w.showing(r.find("push button", "还原图像查看")))

        # The background capture window closes by its own button and by Escape.
        w.trigger(r, "后台采集")
        time.sleep(1.5)
        bg = r.find("dialog", "后台采集---临时存储")
        r.shot("07-background-capture")
        r.press("push button", "关闭", bg)
        time.sleep(1)
        check("关闭 closed the background capture window", not w.showing(bg))
        w.trigger(r, "后台采集")
        time.sleep(1.5)
        bg = r.find("dialog", "后台采集---临时存储")
        w.click_node(bg)
        w.key(9)  # Escape
        time.sleep(1)
        check("Escape closed it", not w.showing(bg))

        # The cell counter of 骨髓检查 shows its inert controls.
        w.menu(r, "检查设置", "骨髓检查")
        if r.s.find(r.app, "alert", timeout=2):
            w.key(36)
            time.sleep(1)
        w.menu(r, "文件", "骨髓细包分析计数")
        counter = r.find("dialog", "骨髓细包分析计数", timeout=20)
        r.shot("08-cell-counter")
        for caption in ("归零", "F12", "确定"):
            check("the counter shows " + caption, w.showing(r.find("push button", caption, counter)))
        check("the counter shows 自动计数", w.showing(r.find("check box", "自动计数", counter)))
        w.key(9)
        time.sleep(1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
