#!/usr/bin/python3
"""Walk: "系统设置" opened while the database server is away. A site on a PostgreSQL cluster of the
walk's own; log in, register a patient, type the findings, stop the server, open "系统设置": what it
says is in the program's words, the program goes on, the findings and the examination-type menu stay
as they were. Close it, start the server again, "保存病人": the typed findings are in the row.
Usage (from the worktree, after the build):
    SCOPEDESK_WALK_PORT=18465 /usr/bin/python3 tools/walks/walk_outage_settings.py [build] [work folder]
The work folder (default /tmp/walk-outage-settings) gets the site, the service root and the
screenshots; the cluster lives in /tmp/walk-outage-settings-pg-<port>."""
import os, re, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

NAME = "设置断线"
FINDINGS = "胃窦黏膜充血水肿，断线时写下。"

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
base = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "/tmp/walk-outage-settings")
pg = w.PgCluster("walk-outage-settings")


def stored(column):
    return pg.psql("SELECT s.%s FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid WHERE p.姓名 = '%s'" % (column, NAME))


def boxes(r, skip=("增加病人资料",)):
    out = []
    for d in r.s.walk(r.app):
        try:
            if d.getRoleName() in ("alert", "dialog") and w.showing(d) and d.name not in skip:
                out.append(d)
        except Exception:  # noqa: BLE001
            continue
    return out


def labels(r, node):
    return [n.name for n in r.s.walk(node) if n.getRoleName() == "label" and n.name]


def type_menu(r):
    """The entries of the examination-type menu (its items are named after the types)."""
    for menu in r.s.walk(r.app):
        try:
            if menu.name == "检查设置" and menu.getRoleName() in ("menu", "menu item") and menu.childCount > 0:
                return sorted(n.name for n in r.s.walk(menu) if n is not menu and n.name)
        except Exception:  # noqa: BLE001
            continue
    return None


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
        w.register(r, NAME, 47)
        memo = w.field_after(r, "内镜所见:")
        r.s.type_into(memo, FINDINGS)
        time.sleep(0.5)
        menu_before = type_menu(r)
        print("type menu before:", menu_before)
        r.shot("01-findings-typed")

        pg("stop")
        item = r.find("menu item", "系统设置")
        try:
            item.queryAction().doAction(0)
        except Exception as e:  # noqa: BLE001
            if "reply" not in str(e):
                raise
        # Whatever shows (the settings dialog or a message) is read and closed, until nothing is left.
        told, settings_seen, shot = [], False, False
        end = time.time() + 60
        while time.time() < end:
            time.sleep(1.5)
            shown = boxes(r)
            if not shown:
                if told or settings_seen:
                    break
                continue
            d = shown[-1]
            if not shot:
                r.shot("02-settings-with-the-server-stopped")
                shot = True
            if d.name == "系统设置":
                settings_seen = True
                for caption in ("关闭", "取消", "退出"):
                    try:
                        r.s.press(w.showing_in(r, d, "push button", caption))
                        break
                    except LookupError:
                        continue
                else:
                    w.key(9)  # Escape
            else:
                told += labels(r, d)
                r.shot("03-told")
                r.s.press(w.find_prefix(r, "push button", "", root=d, timeout=3))
        print("settings dialog seen:", settings_seen)
        print("told:", told)
        r.shot("04-back-at-the-main-window")
        check("the program is still running", r.s.proc.poll() is None)
        # Each message starts in the program's words (the reason the driver gave comes after them).
        check("the operator was told, in the program's words, that the database is away",
              told and all(t.startswith("无法连接数据库") or re.match(r"^\S+未能完成：无法连接数据库", t) for t in told))
        check("the typed findings are still shown", r.text_of(w.field_after(r, "内镜所见:")) == FINDINGS)
        check("the examination-type menu is as it was", bool(menu_before) and type_menu(r) == menu_before)

        pg("start")
        time.sleep(1)
        r.press("push button", "保存病人")
        time.sleep(3)
        left = boxes(r)
        texts = [labels(r, b) for b in left]
        if left:
            r.shot("05-after-save-message")
            print("after the save:", texts)
            for b in left:
                r.s.press(w.find_prefix(r, "push button", "", root=b, timeout=3))
                time.sleep(1)
            r.press("push button", "保存病人")
            time.sleep(3)
        r.shot("06-saved")
        check("the findings typed during the outage are in the row", stored("内镜所见") == FINDINGS)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
    pg("stop")
    pg.remove()

print("ALL CHECKS PASSED" if check.ok else "SOME CHECKS FAILED")
sys.exit(0 if check.ok else 1)
