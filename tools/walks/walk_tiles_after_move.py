#!/usr/bin/python3
"""Walk: the print tiles after "移到前台" of the background capture. Register a patient, take two
stills, pick both for printing (double clicks) and save: RPT1.jpg and RPT2.jpg are written. Take a
still in "后台采集", "全选", "移到前台": the strip shows three stills and the print tiles still
show the two report pictures, with nothing to save. "清空打印图片" empties the tiles, the files
stay until "保存病人", which removes both and stores "None".
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_tiles_after_move.py [build] [work folder]"""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-tiles-after-move")
check = w.Checks()
NAME = "孙图片"
# The one-row strip at the window's foot: its first tiles' middles.
STRIP = [(75, 960), (214, 960)]


def still_count(r):
    for t in r.s.texts(r.app):
        if t.startswith("当前已采集 "):
            return int(t.split()[1])
    return -1


def stored_pictures():
    return w.exam_row(os.path.join(site, "data", "scopedesk.db"), NAME, "s.打印图像1, s.打印图像2")


def tile_geometry(r, n):
    import pyatspi
    e = r.find(None, "打印图片%d" % n).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return "%dx%d+%d+%d" % (e.width, e.height, e.x, e.y)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, NAME, 47)
        for _ in range(2):
            w.capture_still(r, settle=2)
        check("two stills taken", still_count(r) == 2)
        empty = r.shot("00-two-stills")
        import pyatspi
        for x, y in STRIP:
            pyatspi.Registry.generateMouseEvent(x, y, "b1d")  # a double click picks it for printing
            time.sleep(1)
        r.shot("01-picked-for-printing")
        folder = w.exam_folder(site, NAME)
        check("the save is offered", w.save_if_changed(r))
        time.sleep(2)
        check("RPT1.jpg and RPT2.jpg written",
              all(os.path.isfile(os.path.join(folder, "RPT%d.jpg" % n)) for n in (1, 2)))
        print("stored:", stored_pictures())
        check("the record names both", all(v and v.endswith("RPT%d.jpg" % (i + 1))
                                            for i, v in enumerate(stored_pictures())))
        geometry = [tile_geometry(r, n) for n in (1, 2)]
        saved = r.shot("02-saved")

        w.trigger(r, "后台采集")
        time.sleep(1.5)
        bg = r.find("dialog", "后台采集---临时存储")
        r.press("push button", "后台采集", bg)
        time.sleep(1.5)
        r.press("push button", "全选", bg)
        time.sleep(0.5)
        r.shot("03-background-store")
        r.press("push button", "移到前台", bg)
        time.sleep(2.5)
        moved = r.shot("04-after-move")
        check("the strip shows three stills", still_count(r) == 3)
        for n, g in zip((1, 2), geometry):
            check("print tile %d still shows its picture" % n, w.crops_differ(empty, moved, g) > 500
                  and w.crops_differ(saved, moved, g) < 500)
        check("nothing to save after the move", not w.enabled(r.find("push button", "保存病人")))

        r.press("push button", "清空打印图片")
        time.sleep(1)
        cleared = r.shot("05-cleared")
        for n, g in zip((1, 2), geometry):
            check("print tile %d is empty" % n, w.crops_differ(saved, cleared, g) > 500)
        check("the report pictures stay until the save",
              all(os.path.isfile(os.path.join(folder, "RPT%d.jpg" % n)) for n in (1, 2)))
        check("the clear is offered for saving", w.save_if_changed(r))
        time.sleep(2)
        r.shot("06-cleared-and-saved")
        check("RPT1.jpg and RPT2.jpg removed by the save",
              not any(os.path.isfile(os.path.join(folder, "RPT%d.jpg" % n)) for n in (1, 2)))
        print("stored:", stored_pictures())
        check("the record stores None for both", stored_pictures() == ("None", "None"))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
