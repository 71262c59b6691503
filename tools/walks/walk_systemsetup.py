#!/usr/bin/python3
"""Walk: the settings dialog as a new site uses it. The demo site is laid out without its second
type 肠镜 (rows, template tree and report templates taken out before the start), so that the walk
adds it. As the demo administrator: open "系统设置", add the department 消化内科 with a doctor and the
doctor 李生 to this room's department, give 李生 every right but 设置. Log in as 李生 with the initial
password: "系统设置" says the group may not change settings, the unlock password opens the pages; add
the type 肠镜 and its scope model, register an examination of 肠镜 and open its report preview
(its template is found). Then change 李生's password from the login dialog's "…" and log in with it.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_systemsetup.py [build] [work folder]
The work folder (default /tmp/walk-systemsetup) gets the site, the service root and the screenshots."""
import glob, os, re, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-systemsetup")
check = w.Checks()
db_file = os.path.join(site, "data", "scopedesk.db")
UNLOCK = "quelp407"
NEW_PASSWORD = "ls-2024"


def query(sql, args=()):
    db = sqlite3.connect(db_file)
    try:
        return db.execute(sql, args).fetchall()
    finally:
        db.close()


def take_out_colon_type():
    """The site as one that has only 胃镜: 肠镜's rows, its template tree and report templates go."""
    db = sqlite3.connect(db_file)
    try:
        jid = db.execute("SELECT jid FROM 检查类型 WHERE 检查类型 = '肠镜'").fetchone()[0]
        db.execute("DELETE FROM 仪器类别 WHERE jid = ?", (jid,))
        db.execute("DELETE FROM 检查类型 WHERE jid = ?", (jid,))
        db.execute("WITH RECURSIVE t(id) AS (SELECT modid FROM 模板 WHERE 名称 = '肠镜' AND 检查类型 = 1 "
                   "UNION ALL SELECT m.modid FROM 模板 m JOIN t ON m.fid = t.id) "
                   "DELETE FROM 模板 WHERE modid IN (SELECT id FROM t)")
        db.commit()
    finally:
        db.close()
    for f in glob.glob(os.path.join(site, "ReportFormat", "肠镜*.fr3")):
        os.remove(f)


def initial_password():
    with open(os.path.join(site, "VQset.ini"), encoding="utf-8") as f:
        return re.search(r"^InitialUserPassword=(\d)$", f.read(), re.M).group(1)


def answer(r, prefix="确定", timeout=10):
    """Presses the button of the message box on screen."""
    end = time.time() + timeout
    while time.time() < end:
        for d in r.s.walk(r.app):
            try:
                if d.getRoleName() in ("alert", "dialog") and w.showing(d) and d.name not in (
                        "系统设置", "增加病人资料", "用户登录", "用户注册修改"):
                    text = " ".join(n.name for n in r.s.walk(d) if n.getRoleName() == "label" and n.name)
                    r.s.press(w.find_prefix(r, "push button", prefix, root=d, timeout=2))
                    time.sleep(0.8)
                    return text
            except LookupError:
                continue
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.3)
    return None


def tree_item(r, dlg, text):
    for n in r.s.walk(dlg):
        try:
            if n.name == text and n.getRoleName() in ("tree item", "table cell", "list item"):
                return n
        except Exception:  # noqa: BLE001
            continue
    raise LookupError("no tree entry " + text)


def open_page(r, dlg, text):
    w.click_node(tree_item(r, dlg, text))
    time.sleep(1.2)


def group(r, dlg, title):
    """A group box of the dialog by its title."""
    for n in r.s.walk(dlg):
        try:
            if n.name == title and n.getRoleName() in ("panel", "grouping", "filler") and on_screen(n):
                return n
        except Exception:  # noqa: BLE001
            continue
    raise LookupError("no group " + title)


def field(r, dlg, name):
    return r.find("text", name, dlg)


def on_screen(n):
    """The node and every parent showing: the pages the dialog hides keep their lists in the tree."""
    try:
        while n is not None:
            if not w.showing(n):
                return False
            if n.getRoleName() == "dialog":
                return True
            n = n.parent
    except Exception:  # noqa: BLE001
        return False
    return True


def list_entry(r, root, text):
    for n in r.s.walk(root):
        try:
            if n.name == text and n.getRoleName() == "list item" and on_screen(n):
                return n
        except Exception:  # noqa: BLE001
            continue
    raise LookupError("no list entry " + text)


def login_box(r, dlg, which):
    """The text of the login's name box (0) or short-name box (1)."""
    panel = r.find("panel", "系统登录", dlg)
    combos = [panel.getChildAtIndex(i) for i in range(panel.childCount)
              if panel.getChildAtIndex(i).getRoleName() == "combo box"]
    return r.find("text", None, combos[which])


def login_as(r, name, password):
    dlg = r.s.find(r.app, "dialog", "用户登录", timeout=40)
    r.s.type_into(login_box(r, dlg, 0), name)
    r.s.type_into(r.s.find(dlg, "password text"), password)
    r.s.press(r.s.find(dlg, "push button", "验证"))
    time.sleep(4)
    r.s.find(r.app, "frame", contains="-----", timeout=40)
    time.sleep(0.5)


def quit_program(r):
    r.press("push button", "退出")
    time.sleep(2)
    r.s.press(w.find_prefix(r, "push button", "是"))
    return r.wait_end()


def input_box(r, text, timeout=10):
    """Answers the input box on screen with text and its OK button."""
    end = time.time() + timeout
    while time.time() < end:
        for d in r.s.walk(r.app):
            try:
                if d.getRoleName() == "dialog" and w.showing(d) and d.name == "修改用户":
                    edit = r.s.find(d, "password text", timeout=0) or r.s.find(d, "text", timeout=0)
                    r.s.type_into(edit, text)
                    r.s.press(w.find_prefix(r, "push button", "确定", root=d, timeout=2))
                    time.sleep(0.8)
                    return True
            except Exception:  # noqa: BLE001
                continue
        time.sleep(0.3)
    return False


take_out_colon_type()
initial = initial_password()
print("initial password of new accounts:", initial)
try:
    r = w.Run(build, site, shots)
    try:
        # ---- the administrator: a department, two doctors and 李生's rights ----
        r.login()
        w.trigger(r, "系统设置")
        dlg = w.showing_dialog(r, "系统设置")
        r.shot("01-opens-on-examination-types")
        check("the dialog opens on 检查设置 with the types listed",
              list_entry(r, dlg, "胃镜") is not None and w.showing(r.find("text", "检查类型:", dlg)))

        open_page(r, dlg, "科室设置")
        doctors = group(r, dlg, "医生")
        r.s.type_into(field(r, dlg, "科室名称:"), "消化内科")
        r.s.type_into(field(r, dlg, "医生姓名:"), "王明")
        r.s.press(r.find("push button", "增加", doctors))
        time.sleep(1.5)
        w.click_node(list_entry(r, group(r, dlg, "科室"), "内窥镜室"))
        time.sleep(1)
        r.s.type_into(field(r, dlg, "医生姓名:"), "李生")
        r.s.press(r.find("push button", "增加", doctors))
        time.sleep(1.5)
        r.shot("02-departments-and-doctors")
        rows = query("SELECT 科室, 医生, 用户简称, 浏览 + 设置 FROM 科室 ORDER BY id")
        print("科室 rows:", rows)
        check("消化内科 got 王明 (wangming) and 内窥镜室 got 李生 (lisheng), both without rights",
              ("消化内科", "王明", "wangming", 0) in rows and ("内窥镜室", "李生", "lisheng", 0) in rows)

        open_page(r, dlg, "用户编辑")
        w.click_node(list_entry(r, dlg, "李生"))
        time.sleep(1)
        rights = group(r, dlg, "权限")
        for name in ("浏览", "删除", "增加", "打印", "采集", "录像"):
            box = r.find("check box", name, rights)
            if not box.getState().contains(__import__("pyatspi").STATE_CHECKED):
                r.s.press(box)
        r.s.press(r.find("push button", "修改用户权限", dlg))
        time.sleep(1.5)
        w.click_node(list_entry(r, dlg, "李生"))
        time.sleep(1)
        r.shot("03-lisheng-rights")
        check("李生 has every right but 设置",
              query("SELECT 浏览, 删除, 增加, 设置, 打印, 采集, 录像 FROM 科室 WHERE 医生 = '李生'")
              == [(1, 1, 1, 0, 1, 1, 1)])
        r.s.press(r.find("push button", "退出(X)", dlg) or r.find("push button", "退出(&X)", dlg))
        time.sleep(1)
        check("the program ended", quit_program(r))

        # ---- 李生: locked out of the settings until the password, then 肠镜 ----
        r.launch()
        login_as(r, "李生", initial)
        w.trigger(r, "系统设置")
        time.sleep(1)
        r.shot("04-no-right-message")
        told = answer(r)
        print("message:", told)
        check("the dialog says the group may not change settings", told and "当前用户组无权修改系统设置" in told)
        dlg = w.showing_dialog(r, "系统设置")
        add = r.find("push button", "增加", group(r, dlg, "检查类型"))
        check("the pages are locked", not add.getState().contains(__import__("pyatspi").STATE_ENABLED))
        r.shot("05-locked")
        # The unlock box of the frame: the pages have masked boxes of their own (the fee-control one).
        unlock = next(n for n in r.s.walk(dlg) if n.getRoleName() == "password text" and w.showing(n))
        r.s.type_into(unlock, UNLOCK)
        r.s.press(r.find("push button", "OK", dlg))
        time.sleep(1)
        check("the password unlocks them", add.getState().contains(__import__("pyatspi").STATE_ENABLED))

        for caption, value in (("检查类型:", "肠镜"), ("报告单标题:", "电子结肠镜检查报告"), ("档案号前缀:", "C"),
                               ("标注图片:", os.path.join(site, "resource", "肠镜标注.jpg")),
                               ("默认仪器:", "电子肠镜一号"), ("Modality:", "ES")):
            r.s.type_into(field(r, dlg, caption), value)
        r.shot("06-unlocked-type-typed")
        r.s.press(add)
        time.sleep(2)
        said = answer(r, timeout=3)
        print("after 增加:", said)
        w.click_node(list_entry(r, dlg, "肠镜"))
        time.sleep(1)
        r.s.type_into(field(r, dlg, "镜型:"), "电子肠镜一号")
        r.s.press(r.find("push button", "增加", group(r, dlg, "镜型")))
        time.sleep(1.5)
        w.click_node(list_entry(r, dlg, "肠镜"))
        time.sleep(1)
        r.shot("07-colon-type-added")
        check("肠镜 is a type again, with its model",
              query("SELECT t.报告单标题, t.默认仪器, m.仪器类别 FROM 检查类型 t JOIN 仪器类别 m ON m.jid = t.jid "
                    "WHERE t.检查类型 = '肠镜'") == [("电子结肠镜检查报告", "电子肠镜一号", "电子肠镜一号")])
        check("its report templates were made from the patterns",
              all(os.path.isfile(os.path.join(site, "ReportFormat", "肠镜%s.fr3" % p)) for p in ("A4", "B5", "16K")))
        check("its template root was made once",
              query("SELECT count(*) FROM 模板 WHERE 名称 = '肠镜' AND 检查类型 = 1") == [(1,)])
        r.s.press(r.find("push button", "退出(X)", dlg) or r.find("push button", "退出(&X)", dlg))
        time.sleep(1.5)

        r.press("push button", "新病人")
        pat = r.find("dialog", "增加病人资料")
        r.s.type_into(r.find("text", None, w.field_after(r, "检查类型*", pat)), "肠镜")
        time.sleep(0.5)
        r.s.type_into(r.find("text", "姓名", pat), "赵结肠")
        r.s.type_into(r.find("text", "年龄", pat), "58")
        r.shot("08-register-colon")
        r.press("push button", "确定", pat)
        time.sleep(3)
        check("the examination is one of 肠镜",
              query("SELECT s.检查类型 FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid WHERE p.姓名 = '赵结肠'")
              == [("肠镜",)])
        r.press("push button", "打印预览")
        time.sleep(5)
        missing = answer(r, timeout=2)
        print("preview message:", missing)
        r.shot("09-colon-report-preview")
        used = query("SELECT s.报告格式 FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid WHERE p.姓名 = '赵结肠'")
        print("report template:", used)
        check("the preview found the type's report template",
              not missing and used and used[0][0] and used[0][0].endswith("肠镜A4.fr3")
              and w.showing(r.find("dialog", "报告预览")))
        r.press("push button", "关闭", r.find("dialog", "报告预览"))
        time.sleep(1)
        check("the program ended", quit_program(r))

        # ---- 李生 changes the password from the login dialog ----
        r.launch()
        dlg = r.s.find(r.app, "dialog", "用户登录", timeout=40)
        r.s.type_into(login_box(r, dlg, 0), "李生")
        r.s.type_into(login_box(r, dlg, 1), "lisheng")
        r.s.press(r.find("push button", "…", dlg))
        time.sleep(1.5)
        reg = w.showing_dialog(r, "用户注册修改")
        register = r.find("push button", "注册", reg)
        check("注册 stays off", not register.getState().contains(__import__("pyatspi").STATE_ENABLED))
        r.shot("10-accounts-dialog")
        r.s.press(r.find("push button", "修改", reg))
        time.sleep(1)
        r.shot("11-old-password-asked")
        for text in (initial, None, None, NEW_PASSWORD, NEW_PASSWORD):
            if text is None:  # the short name and the name are offered as they are
                end = time.time() + 10
                while time.time() < end:
                    box = next((d for d in r.s.walk(r.app) if d.getRoleName() == "dialog" and w.showing(d)
                                and d.name == "修改用户"), None)
                    if box:
                        r.s.press(w.find_prefix(r, "push button", "确定", root=box, timeout=2))
                        time.sleep(0.8)
                        break
                    time.sleep(0.3)
            else:
                check("an input box took the password", input_box(r, text))
        said = answer(r)
        print("after 修改:", said)
        check("the change is confirmed", said and "修改成功" in said)
        r.shot("12-changed")
        r.s.press(r.find("push button", "返回", reg))
        time.sleep(1)
        login_as(r, "李生", NEW_PASSWORD)
        r.shot("13-logged-in-with-new-password")
        check("李生 is logged in with the new password",
              "李生" in " ".join(r.s.texts(r.app)) and r.s.find(r.app, "frame", contains="-----", timeout=5))
        check("李生 keeps the rights the administrator gave",
              query("SELECT 浏览, 删除, 增加, 设置, 打印, 采集, 录像, 科室 FROM 科室 WHERE 医生 = '李生'")
              == [(1, 1, 1, 0, 1, 1, 1, "内窥镜室")])
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
