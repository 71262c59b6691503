#!/usr/bin/python3
"""Walk: a registration while the database server is away. A site on a PostgreSQL cluster of the
walk's own; log in, stop the server, "新病人", a name, "确定": a message that names the lost
connection, the form keeps the name; "确定" again: the same. The server started again, "确定": the
registration is written once, the form closes and the day list shows it.
Usage (from the worktree, after the build):
    SCOPEDESK_WALK_PORT=18504 /usr/bin/python3 tools/walks/walk_reconnect.py [build] [work folder]
The work folder (default /tmp/walk-reconnect) gets the cluster, the site, the service root and the
screenshots."""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

NAME = "断线测试"

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
base = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "/tmp/walk-reconnect")
pg = w.PgCluster("walk-reconnect")


def count(sql):
    return int(pg.psql(sql))


def message_boxes(r):
    """The message boxes on screen (the patient form, kept hidden, is none of them)."""
    out = []
    for d in r.s.walk(r.app):
        try:
            if d.getRoleName() in ("alert", "dialog") and w.showing(d) and d.name != "增加病人资料":
                out.append(d)
        except Exception:  # noqa: BLE001
            continue
    return out


def texts_of(r, node):
    out = []
    for n in r.s.walk(node):
        try:
            if n.getRoleName() == "label" and n.name:
                out.append(n.name)
        except Exception:  # noqa: BLE001
            continue
    return out


def wait_box(r, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        boxes = message_boxes(r)
        if boxes:
            return boxes[0]
        time.sleep(0.4)
    return None


def close_box(r, box):
    r.s.press(w.find_prefix(r, "push button", "", root=box, timeout=3))
    time.sleep(0.8)


pg("start")
check = w.Checks()
svc = None
try:
    site, root = w.lay_out_site(build, base, pg.site_argument())
    shots = os.path.join(base, "shots")
    svc = w.start_service(build, site, root)
    r = w.Run(build, site, shots)
    try:
        r.login()
        before = count("SELECT count(*) FROM 检查信息")
        r.press("push button", "新病人")
        dlg = r.find("dialog", "增加病人资料")
        r.s.type_into(r.find("text", "姓名", dlg), NAME)
        time.sleep(0.5)
        pg("stop")
        for press in (1, 2):
            r.press("push button", "确定", dlg)
            box = wait_box(r)
            texts = []
            shot = False
            while box:
                texts += texts_of(r, box)
                if not shot:
                    r.shot("0%d-server-down-message" % press)
                    shot = True
                close_box(r, box)
                box = wait_box(r, 2)
            print("messages of press %d:" % press, texts)
            check("press %d with the server down: a message naming the lost connection" % press,
                  any("无法连接数据库" in t and len(t) > len("无法连接数据库，请检查网络或数据库服务后重试：")
                      for t in texts))
            check("press %d: the form stays open with the name" % press,
                  w.showing(dlg) and r.text_of(r.find("text", "姓名", dlg)) == NAME)
        pg("start")
        check("nothing was written while the server was down", count("SELECT count(*) FROM 检查信息") == before)
        r.shot("03-form-before-server-back")
        r.press("push button", "确定", dlg)
        time.sleep(4)
        boxes = message_boxes(r)
        if boxes:
            print("after the server came back:", [texts_of(r, b) for b in boxes])
        r.shot("04-server-back-registered")
        check("with the server back no message shows", not boxes)
        check("the form closed", not w.showing(dlg))
        check("the registration is written once",
              count("SELECT count(*) FROM 病人信息 WHERE 姓名 = '%s'" % NAME) == 1
              and count("SELECT count(*) FROM 检查信息") == before + 1)
        cells = [n for n in r.s.walk(r.app) if n.getRoleName() == "table cell" and n.name == NAME and w.showing(n)]
        check("the day list shows the patient", bool(cells))
        r.press("push button", "新病人")
        time.sleep(1)
        r.shot("05-next-form-empty")
        dlg = r.find("dialog", "增加病人资料")
        check("the next 新病人 starts empty (nothing left to press twice)",
              r.text_of(r.find("text", "姓名", dlg)) == "")
        r.press("push button", "取消", dlg)
        time.sleep(1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
    pg("stop")
    pg.remove()

print("ALL CHECKS PASSED" if check.ok else "SOME CHECKS FAILED")
sys.exit(0 if check.ok else 1)
