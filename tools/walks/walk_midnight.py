#!/usr/bin/python3
"""Walk: a room working across midnight, the program's clock faked (libfaketime; Xvfb, the bus and
the file service keep the machine's clock). The program starts at 23:58:40 on 2026-12-18; log in,
register 午夜前, capture a still; once the clock has passed midnight the day list's pickers and the
record search's show the new day (before any "刷新"), and 午夜前, still in hand and marked for
capture, stays in the day list and in the record search's "当天"; register 午夜后, capture a still:
it lands in 午夜后's folder of the new day, the capture label names 午夜后, and 午夜前, let go by the
registration, has left the day list.
Needs the faketime package (apt-get install faketime). Usage (from the worktree, after the build):
    SCOPEDESK_WALK_PORT=18465 /usr/bin/python3 tools/walks/walk_midnight.py [build] [work folder]
The work folder (default /tmp/walk-midnight) gets the site, the service root and the screenshots."""
import glob, os, re, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

START = "2026-12-18 23:58:40"
# Seconds of the walk's own clock from the start to a little past midnight.
PAST_MIDNIGHT = 80 + 10
LIB = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + [""])[0]
if not LIB:
    sys.exit("libfaketime is not installed (apt-get install faketime)")

build, base, site, root, shots, svc = w.setup("/tmp/walk-midnight")
db_file = os.path.join(site, "data", "scopedesk.db")
check = w.Checks()


def day_list_dates(r):
    """The dates the day list's pickers ("从:", "到:") show, the page of "当日列表" in front."""
    w.click_node(r.find("page tab", "当日列表"))
    time.sleep(1.5)
    out = []
    for caption in ("从:", "到:"):
        try:
            out.append(r.text_of(w.field_after(r, caption)).replace("/", "-"))
        except Exception as e:  # noqa: BLE001
            print("no picker after", caption, e)
    return out


def record_search_dates(r):
    """The dates of the record search's pickers ("从", "到"), the page of "检查记录" in front."""
    w.click_node(r.find("page tab", "检查记录"))
    time.sleep(1.5)
    out = []
    for caption in ("从", "到"):
        for n in r.s.walk(r.app):
            try:
                if n.name == caption and n.getRoleName() != "label" and w.showing(n):
                    out.append(r.text_of(n).replace("/", "-"))
                    break
            except Exception:  # noqa: BLE001
                continue
    return out


def capture_label(r):
    """The labels of the capture line ("当前采集:", the name and the count)."""
    for n in r.s.walk(r.app):
        try:
            if n.getRoleName() == "label" and n.name and n.name.startswith("当前采集") and w.showing(n):
                p = n.parent
                return " ".join(p.getChildAtIndex(i).name or "" for i in range(p.childCount)
                                if p.getChildAtIndex(i).getRoleName() == "label")
        except Exception:  # noqa: BLE001
            continue
    return ""


def stills_of(name):
    return [f for f in w.files_below(w.exam_folder(site, name)) if f.lower().endswith((".jpg", ".bmp"))]


try:
    t0 = time.time()
    r = w.Run(build, site, shots, env={"LD_PRELOAD": LIB, "FAKETIME": "@" + START,
                                       "FAKETIME_DONT_FAKE_MONOTONIC": "1", "FAKETIME_NO_CACHE": "1"})
    try:
        r.login()
        w.register(r, "午夜前", 50)
        r.press("push button", "采集图像")
        time.sleep(3)
        r.shot("01-before-midnight")
        before = day_list_dates(r)
        print("pickers before midnight:", before)
        check("before midnight the pickers show 2026-12-18", before and set(before) == {"2026-12-18"})
        check("午夜前's still is in its folder", len(stills_of("午夜前")) == 1)

        wait = PAST_MIDNIGHT - (time.time() - t0)
        print("waiting %.0f s for midnight" % max(0, wait))
        if wait > 0:
            time.sleep(wait)
        time.sleep(3)  # a tick of the capture timer
        r.shot("02-past-midnight")
        after = day_list_dates(r)
        print("pickers after midnight:", after)
        check("past midnight the pickers show 2026-12-19", after and set(after) == {"2026-12-19"})
        check("午夜前, still held, stays in the day list", w.listed(r, "午夜前"))
        searched = record_search_dates(r)
        print("record search pickers after midnight:", searched)
        check("the record search's pickers show 2026-12-19 before 刷新", searched and set(searched) == {"2026-12-19"})
        r.press("push button", "刷新")
        time.sleep(2)
        r.shot("02b-record-search-past-midnight")
        check("the record search's 当天 lists 午夜前, still held", w.listed(r, "午夜前"))

        w.register(r, "午夜后", 33)
        r.press("push button", "采集图像")
        time.sleep(3)
        r.shot("03-registered-after-midnight")
        label = capture_label(r)
        print("capture label:", label)
        check("the capture label names 午夜后", "午夜后" in label)
        row = w.exam_row(db_file, "午夜后", "s.检查日期, s.ImageDir")
        print("午夜后's row:", row)
        check("午夜后 is registered on 2026-12-19", row and str(row[0]).startswith("2026-12-19"))
        check("午夜后's folder is of the new day", row and "\\2026\\12\\19\\" in (row[1] or ""))
        check("午夜后's still is in its own folder", len(stills_of("午夜后")) == 1)
        check("午夜前 kept its one still", len(stills_of("午夜前")) == 1)
        cells = [n for n in r.s.walk(r.app) if n.getRoleName() == "table cell" and n.name == "午夜后" and w.showing(n)]
        check("the day list shows 午夜后", bool(cells))
        day_list_dates(r)
        r.shot("04-day-list-after-registration")
        check("午夜前, let go by the registration, has left the day list", not w.listed(r, "午夜前"))
        logs = glob.glob(os.path.join(site, "log", "*.log"))
        said = any("日期已变为" in open(f, encoding="utf-8", errors="replace").read() for f in logs)
        check("the day log notes the new day", said)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)

print("ALL CHECKS PASSED" if check.ok else "SOME CHECKS FAILED")
sys.exit(0 if check.ok else 1)
