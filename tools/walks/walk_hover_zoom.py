#!/usr/bin/python3
"""Walk: the strip tiles' hover zoom ("图像动态放大") shown, hidden and shown again. A site with the
hover zoom on at a fixed place, a patient registered, two stills taken; the mouse rests on the first
tile (the zoom window shows it), leaves the strip (the window goes), rests on the second tile and
then on the first again (the window comes back each time). Usage (from the worktree, after the
build):
    /usr/bin/python3 tools/walks/walk_hover_zoom.py [build] [work folder]"""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-hover-zoom")
check = w.Checks()

# The zoom window's fixed place, over the empty part of the picture page.
LEFT, TOP, WIDTH, HEIGHT = 820, 380, 400, 300
ZOOM = "%dx%d+%d+%d" % (WIDTH - 20, HEIGHT - 20, LEFT + 10, TOP + 10)
with open(os.path.join(site, "VQset.ini"), "a", encoding="utf-8") as f:
    f.write("\n[动态放大]\nB_Dtfd_use=1\nB_dtfd_StaticPostion=1\ni_Dtfd_left=%d\ni_Dtfd_Top=%d\n"
            "i_dtfd_Width=%d\ni_Dtfd_Height=%d\n" % (LEFT, TOP, WIDTH, HEIGHT))

TILES = [(74, 956), (215, 956)]
AWAY = (900, 200)


def rest_on(xy):
    import pyatspi
    pyatspi.Registry.generateMouseEvent(xy[0], xy[1], "abs")
    time.sleep(1.5)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "钱志远", 47)
        for _ in range(2):
            r.press("push button", "采集图像")
            time.sleep(2)
        rest_on(AWAY)
        none = r.shot("01-no-zoom")
        rest_on(TILES[0])
        first = r.shot("02-zoom-first-tile")
        shown = w.crops_differ(none, first, ZOOM)
        print("zoom area pixels changed on the first hover:", shown)
        check("the zoom window shows the first still", shown > 20000)
        rest_on(AWAY)
        gone = r.shot("03-zoom-gone")
        left = w.crops_differ(none, gone, ZOOM)
        print("zoom area pixels changed after leaving:", left)
        check("the zoom window is gone after leaving the strip", 0 <= left < 500)
        rest_on(TILES[1])
        rest_on(AWAY)
        rest_on(TILES[0])
        again = r.shot("04-zoom-first-tile-again")
        same = w.crops_differ(first, again, ZOOM)
        print("zoom area pixels changed against the first hover:", same)
        check("the zoom window comes back with the same picture", 0 <= same < 500)
        rest_on(AWAY)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
