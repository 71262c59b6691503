#!/usr/bin/python3
"""Walk: a saved picture refreshes every view of it. A patient is registered, two stills taken, the
first picked for printing and the record saved (RPT1.jpg). The image print box ("图片打印") is opened
and closed. The first still is then turned by 90 degrees in the image editor from its strip tile,
and the report picture from the print tile's menu; the print tile shows the turned picture at once,
and the image print box, opened again for the same examination, shows both turned pictures. Usage (from
the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_picture_views.py [build] [work folder]"""
import hashlib, os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-picture-views")
check = w.Checks()


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def geometry(node):
    import pyatspi
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return "%dx%d+%d+%d" % (e.width - 8, e.height - 30, e.x + 4, e.y + 4)


def folder_files():
    return [os.path.join(site, "images", f) for f in w.files_below(os.path.join(site, "images"))]


def open_box(r, shot):
    r.s.press(r.find("menu item", "图片打印"))
    time.sleep(3)
    box = r.find("dialog", "图像打印", timeout=20)
    # Away from the tiles, so that no enlarged view covers them.
    x, y = w.centre(r.find("push button", "载入所有图片", box))
    import pyatspi
    pyatspi.Registry.generateMouseEvent(x, y - 40, "abs")
    time.sleep(1)
    path = r.shot(shot)
    return box, path


def rotate_in_editor(r):
    """The image editor is open: "右旋90度", "保存", "返回" (the demo stills are black and white: a
    turn shows where grey would not)."""
    ed = r.find("dialog", "图像处理", timeout=20)
    r.press("push button", "右旋90度", ed)
    time.sleep(1.5)
    r.press("push button", "保存", ed)
    time.sleep(2)
    r.press("push button", "返回", ed)
    time.sleep(2)
    return ed


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "赵立新", 52)
        for _ in range(2):
            r.press("push button", "采集图像")
            time.sleep(2)
        stills = [f for f in folder_files() if f.endswith(".jpg") and "RPT" not in f and "bz" not in f]
        check("two stills taken", len(stills) == 2)
        stills.sort()
        first_still = stills[0]
        # Double click on the first strip tile picks it into print tile 1; the save writes RPT1.jpg.
        w.click(74, 956, 1)
        time.sleep(0.3)
        import pyatspi
        pyatspi.Registry.generateMouseEvent(74, 956, "b1d")
        time.sleep(2)
        r.press("push button", "保存病人")
        time.sleep(3)
        rpt1 = os.path.join(os.path.dirname(first_still), "RPT1.jpg")
        check("the save wrote RPT1.jpg", os.path.isfile(rpt1))
        check("RPT1.jpg holds the still's bytes",
              os.path.isfile(rpt1) and digest(rpt1) == digest(first_still))
        print_tile = r.find(None, "打印图片1")
        before_tiles = r.shot("01-picked-and-saved")

        box, box_before = open_box(r, "02-printbox-first")
        box_geometry = geometry(box)
        w.key(9)  # Escape closes the box
        time.sleep(1.5)
        check("the box closed", not w.showing(box))

        # The first still, from its strip tile's menu, turned in the image editor.
        still_before, rpt_before = digest(first_still), digest(rpt1)
        w.click(74, 956, 3)
        time.sleep(1)
        r.shot("03-strip-tile-menu")
        w.menu_entry(r, "图像处理", (125, 944))
        rotate_in_editor(r)
        check("the still on disk changed", digest(first_still) != still_before)
        check("RPT1.jpg stayed as it was", digest(rpt1) == rpt_before)

        # The report picture, from the print tile's menu.
        w.click_node(print_tile, 3)
        time.sleep(1)
        r.shot("04-print-tile-menu")
        px, py = w.centre(print_tile)
        w.menu_entry(r, "图像处理", (px + 50, py + 120))
        rotate_in_editor(r)
        check("RPT1.jpg on disk changed", digest(rpt1) != rpt_before)
        after_tiles = r.shot("05-print-tile-after-edit")
        changed = w.crops_differ(before_tiles, after_tiles, geometry(print_tile))
        print("print tile pixels changed:", changed)
        check("the print tile shows the edited report picture", changed > 200)

        box, box_after = open_box(r, "06-printbox-again")
        changed = w.crops_differ(box_before, box_after, box_geometry)
        print("print box pixels changed:", changed)
        check("the print box opened again shows the edited pictures", changed > 400)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
