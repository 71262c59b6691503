#!/usr/bin/python3
"""Walk: the examination keeps what is its own. Register 甲 as an examination of the grid type
超声内镜 and fill in its print table; switch the type menu (检查设置) to 胃镜 and save: 甲 stays
超声内镜 and its table is saved. Start a recording for 甲, then register 乙: the recording stops, its
file stays in 甲's folder and the operator is told; 乙's folder gets no recording.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_bound_exam.py [build] [work folder]
The work folder (default /tmp/walk-bound-exam) gets the site, the service root and the screenshots."""
import os, sqlite3, sys, time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-bound-exam")
check = w.Checks()
GRID_TYPE = "超声内镜"
RECORDINGS = (".avi", ".mp4", ".mkv", ".wmv")


def query(sql, args=()):
    db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
    try:
        return db.execute(sql, args).fetchall()
    finally:
        db.close()


def stored(name, column):
    rows = query("SELECT s.%s FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid WHERE p.姓名 = ? "
                 "ORDER BY s.StudyId DESC LIMIT 1" % column, (name,))
    return rows[0][0] if rows else None


def folder_of(name):
    rel = stored(name, "ImageDir") or ""
    return os.path.join(site, "images", *[p for p in rel.split("\\") if p])


def recordings_in(folder):
    return [f for f in w.files_below(folder) if f.lower().endswith(RECORDINGS)] if os.path.isdir(folder) else []


def showing_in(r, root, role, name=None):
    for n in r.s.walk(root):
        try:
            if n.getRoleName() == role and (name is None or n.name == name) and w.showing(n):
                return n
        except Exception:  # noqa: BLE001
            continue
    raise LookupError("no showing %s %r" % (role, name))


def fill_cell(r, row, col, text):
    table = showing_in(r, r.app, "table", "表格")
    w.click_node(table.queryTable().getAccessibleAt(row, col))
    time.sleep(0.5)
    r.s.type_into(showing_in(r, r.app, "text", "单元格内容"), text)
    time.sleep(0.3)


def alert_text(r, timeout=10):
    """The texts of the message box on screen, which is then closed; None when none shows."""
    end = time.time() + timeout
    while time.time() < end:
        for d in r.s.walk(r.app):
            try:
                if d.getRoleName() != "alert" or not w.showing(d):
                    continue
                text = " ".join(n.name for n in r.s.walk(d) if n.getRoleName() == "label" and n.name)
                for p in ("确定", "OK"):
                    try:
                        r.s.press(w.find_prefix(r, "push button", p, root=d, timeout=1))
                        time.sleep(0.8)
                        return text
                    except LookupError:
                        continue
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.3)
    return None


def register(r, name, age, exam_type=None):
    r.press("push button", "新病人")
    pat = r.find("dialog", "增加病人资料")
    if exam_type:
        r.s.type_into(r.find("text", None, w.field_after(r, "检查类型*", pat)), exam_type)
        time.sleep(0.5)
    r.s.type_into(r.find("text", "姓名", pat), name)
    r.s.type_into(r.find("text", "年龄", pat), str(age))
    r.press("push button", "确定", pat)
    time.sleep(3)


def caption(r):
    return r.find("frame", contains="-----").name


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        register(r, "甲", 52, GRID_TYPE)
        check("甲 is registered as " + GRID_TYPE, stored("甲", "检查类型") == GRID_TYPE)
        r.press("page tab", "打印表格")
        time.sleep(1)
        fill_cell(r, 2, 0, "胃体后壁")

        # The type menu switched with 甲 in hand: the window's type changes, 甲's does not.
        w.trigger(r, "胃镜")
        time.sleep(1)
        r.press("page tab", "病人信息")
        time.sleep(0.5)
        type_field = w.field_after(r, "检查类型:")
        r.shot("01-type-menu-switched")
        check("the caption follows the menu (胃镜工作站)", caption(r).startswith("胃镜工作站"))
        check("the record's 检查类型 still shows " + GRID_TYPE, r.text_of(type_field) == GRID_TYPE)
        r.press("page tab", "打印表格")
        time.sleep(0.5)
        check("the grid page is still there", showing_in(r, r.app, "table", "表格") is not None)

        r.s.type_into(w.field_after(r, "内镜所见:"), "甲的所见")
        r.press("push button", "保存病人")
        time.sleep(2)
        said = alert_text(r, 4)
        print("after the save:", said)
        r.shot("02-saved-keeps-type")
        check("the save stored 甲's text", stored("甲", "内镜所见") == "甲的所见")
        check("甲 is still " + GRID_TYPE + " in the database", stored("甲", "检查类型") == GRID_TYPE)
        ceprint = os.path.join(folder_of("甲"), "ceprint.xml")
        cells = {(int(c.get("row")), int(c.get("col"))): c.text or ""
                 for c in ET.parse(ceprint).iter("cell")} if os.path.isfile(ceprint) else {}
        check("甲's print table was saved with the typed value", cells.get((2, 0)) == "胃体后壁")

        # A recording for 甲, then 乙 is registered (and so opened).
        w.trigger(r, "开始录像")
        time.sleep(2)
        # The recording window shows the state ("正在录像") on top of the main window.
        r.press("push button", "动态录像")
        time.sleep(1.5)
        r.shot("03-recording-for-jia")
        jia_folder = folder_of("甲")
        check("the recording runs into 甲's folder", len(recordings_in(jia_folder)) == 1)
        register(r, "乙", 37)
        r.shot("04-recording-stopped-told")
        said = alert_text(r, 10)
        print("when 乙 opened:", said)
        check("the operator is told that 甲's recording stopped",
              said is not None and "病人甲" in said and "录像已停止" in said)
        time.sleep(1)
        r.shot("05-yi-in-hand")
        jia_files = recordings_in(jia_folder)
        check("the recording file stays in 甲's folder", len(jia_files) == 1 and
              os.path.getsize(os.path.join(jia_folder, jia_files[0])) > 0)
        check("乙's folder has no recording", recordings_in(folder_of("乙")) == [])
        start = r.find("menu item", "开始录像")
        check("开始录像 is offered again", start.getState().contains(r.s.pyatspi.STATE_ENABLED))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
