#!/usr/bin/python3
"""Walk: the template editor, the template picker, a field template, Enter through the fields and
the body-part picker, as a new user meets them. Register a patient; in "编辑模板" add a template
below 食管 and drag it onto 胃; send it with "典型模板"; double-click 主诉 and append a field
template; move from 姓名 with Enter; pick two body parts with "..."; save, start again, reopen and
read it all back.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_templates_fields.py [build] [work folder]"""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-templates-fields")
check = w.Checks()
RETURN = 36  # X key code of Return


def showing_window(r, name, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        for n in r.s.walk(r.app):
            try:
                if n.getRoleName() in ("dialog", "frame") and n.name == name and w.showing(n):
                    return n
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.3)
    raise LookupError("no window " + name)


def node_named(r, root, name, roles=("table cell", "tree item", "list item")):
    for n in r.s.walk(root):
        try:
            if n.getRoleName() in roles and n.name == name and w.showing(n):
                return n
        except Exception:  # noqa: BLE001
            continue
    raise LookupError("no item " + name)


def has_focus(r, node):
    """The control or a box inside it (an editable list's line) holds the keyboard focus."""
    import pyatspi
    for n in [node] + list(r.s.walk(node)):
        try:
            if n.getState().contains(pyatspi.STATE_FOCUSED):
                return True
        except Exception:  # noqa: BLE001
            continue
    return False


def db():
    return sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "刘洋", 45)
        r.shot("01-registered")

        # The template editor: a child below 食管, then dragged onto 胃.
        w.trigger(r, "编辑模板")
        ed = showing_window(r, "术语模板编辑")
        w.click_node(node_named(r, ed, "胃镜"))
        time.sleep(1)
        w.click_node(node_named(r, ed, "食管"))
        time.sleep(1)
        r.s.type_into(w.field_after(r, "标板标题:", ed), "胃息肉")
        texts = [n for n in r.s.walk(ed) if n.getRoleName() == "text"]
        r.s.type_into(texts[1], "胃体见一约0.4cm广基息肉，表面光滑。")
        r.s.type_into(texts[2], "胃息肉")
        r.press("push button", "增加子结点", ed)
        time.sleep(1.5)
        r.shot("02-editor-added")
        row = db().execute("SELECT p.名称 FROM 模板 t JOIN 模板 p ON p.modid = t.fid WHERE t.名称 = '胃息肉'").fetchone()
        check("the new template is filed below 食管", row == ("食管",))
        x0, y0 = w.centre(node_named(r, ed, "胃息肉"))
        x1, y1 = w.centre(node_named(r, ed, "胃"))
        w.drag(x0, y0, x1 + 5, y1)
        time.sleep(1.5)
        r.shot("03-editor-dragged")
        row = db().execute("SELECT p.名称 FROM 模板 t JOIN 模板 p ON p.modid = t.fid WHERE t.名称 = '胃息肉'").fetchone()
        check("after the drag it is filed below 胃", row == ("胃",))
        try:
            node_named(r, ed, "胃息肉")
            shown = True
        except LookupError:
            shown = False
        check("the editor's tree still shows it, now below 胃", shown)
        r.press("push button", "退出", ed)
        time.sleep(1.5)

        # The template picker sends it to the end of the memos.
        r.press("push button", "典型模板")
        pk = showing_window(r, "部位及常用模板-〖胃镜〗")
        w.click_node(node_named(r, pk, "胃"))
        time.sleep(1)
        w.click_node(node_named(r, pk, "胃息肉"))
        time.sleep(1)
        r.shot("04-picker")
        r.s.press(w.find_prefix(r, "push button", "发送模板", root=pk))
        time.sleep(1.5)
        findings = r.text_of(w.field_after(r, "内镜所见:"))
        diagnosis = r.text_of(w.field_after(r, "镜下诊断:"))
        print("memos:", repr(findings), repr(diagnosis))
        check("the findings end with the template", findings.endswith("胃体见一约0.4cm广基息肉，表面光滑。"))
        check("the diagnosis ends with the template", diagnosis.endswith("胃息肉"))
        r.shot("05-sent")

        # A field template appended to 主诉.
        complaint = w.field_after(r, "主诉:")
        w.click_node(complaint, double=True)
        time.sleep(2)
        ft = showing_window(r, "模板:胃镜-主诉输入")
        r.shot("06-field-templates")
        r.press("push button", "确定", ft)
        time.sleep(1)
        said = r.text_of(complaint)
        print("主诉:", said)
        check("the field template went into 主诉", said == "上腹部隐痛不适一月余")

        # Enter from 姓名 to 性别, and on to 年龄.
        w.click_node(w.field_after(r, "姓名:"))
        time.sleep(0.5)
        sex, age = w.field_after(r, "性别:"), w.field_after(r, "年龄:")
        w.key(RETURN)
        time.sleep(0.5)
        on_sex = has_focus(r, sex)
        w.key(RETURN)
        time.sleep(0.5)
        on_age = has_focus(r, age)
        r.shot("07-enter-chain")
        check("Enter in 姓名 moved to 性别", on_sex)
        check("Enter in 性别 moved to 年龄", on_age)

        # Two body parts with "...".
        r.press("page tab", "检查项目")
        time.sleep(1)
        r.press("push button", "...")
        bp = showing_window(r, "检查项目")
        for name in ("胃镜检查", "无痛胃镜"):
            item = node_named(r, bp, name)
            import pyatspi
            e = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            w.click(e.x + 10, e.y + e.height // 2)
            time.sleep(0.6)
        r.shot("08-body-parts")
        r.press("push button", "确定", bp)
        time.sleep(2)
        r.press("page tab", "病人信息")
        time.sleep(1)
        parts = r.text_of(w.field_after(r, "检查部位:"))
        print("检查部位:", parts)
        check("the two parts are in 检查部位", parts == "胃镜检查|无痛胃镜")

        r.press("push button", "保存病人")
        time.sleep(2)
        r.shot("09-saved")
        r.press("push button", "退出")
        time.sleep(2)
        r.s.press(w.find_prefix(r, "push button", "是"))
        check("the program ended", r.wait_end())
        row = db().execute("SELECT 主诉, 检查部位, HisItemId, 内镜所见 FROM 检查信息 ORDER BY StudyID DESC LIMIT 1").fetchone()
        print("saved:", row)
        check("the database holds 主诉, the parts and their codes",
              row is not None and row[0] == said and row[1] == parts and row[2] == "W001|W002")

        r.launch()
        r.login()
        r.press("page tab", "当日列表")
        time.sleep(1.5)
        w.click_node(r.find("table cell", "刘洋"), double=True)
        time.sleep(3)
        r.shot("10-reopened")
        back = (r.text_of(w.field_after(r, "主诉:")), r.text_of(w.field_after(r, "检查部位:")),
                r.text_of(w.field_after(r, "内镜所见:")))
        print("reopened:", back)
        check("the reopened examination shows it all", back == (said, parts, findings.replace("\r\n", "\n")))
        # The editor's move holds in the main window's tree too.
        r.press("page tab", "典型模板")
        time.sleep(1)
        w.click_node(r.find("table cell", "胃"))
        time.sleep(1.5)
        r.shot("11-tree-after-restart")
        check("the main tree lists it below 胃", any(n.name == "胃息肉" for n in r.s.walk(r.app)
                                                  if n.getRoleName() in ("list item", "table cell")))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
