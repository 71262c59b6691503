#!/usr/bin/python3
"""Walk: the ways a registration comes in, as a new user on the demo site. "新病人", 门诊号 and a
number the simulated hospital bridge knows, Enter: the fields fill. "新病人" for a seeded returning
patient, "复诊", the patient picked in "复诊病人", saved: the examination joins that patient. With
[登记] 登记模块 = 1, "登记列表": a seeded registration found by a part of its name, "获取" into the
patient form and saved. Last, the outside registration system calls a registration
(scopedesk-fakeregistration) and the list opens on it.
Usage (from the worktree, after the build):
    SCOPEDESK_WALK_PORT=18580 /usr/bin/python3 tools/walks/walk_registration.py [build] [work folder]
The work folder (default /tmp/walk-registration) gets the site, the service root and the screenshots."""
import os, sqlite3, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-registration")
check = w.Checks()
db_file = os.path.join(site, "data", "scopedesk.db")

# The site registers in the outside registration system, as its settings dialog would set it.
ini = os.path.join(site, "VQset.ini")
text = open(ini, encoding="utf-8").read()
head = "[登记]\n"
text = text.replace(head, head + "登记模块=1\n", 1) if head in text else text + "\n" + head + "登记模块=1\n"
open(ini, "w", encoding="utf-8").write(text)


def db_rows(sql, args=()):
    db = sqlite3.connect(db_file)
    try:
        return db.execute(sql, args).fetchall()
    finally:
        db.close()


def form():
    return w.Run.find(r, "dialog", "增加病人资料")


def text_in(dlg, name):
    return r.text_of(r.find("text", name, dlg))


def edit_combo_text(dlg, label):
    """The text of the editable box after a caption (its edit holds it)."""
    box = w.field_after(r, label, dlg)
    for i in range(box.childCount):
        c = box.getChildAtIndex(i)
        if c.getRoleName() == "text":
            return r.text_of(c)
    return None


def next_after(node):
    """The control laid out right after a node (a box without a caption of its own)."""
    parent = node.parent
    for i in range(parent.childCount):
        if parent.getChildAtIndex(i) == node:
            return parent.getChildAtIndex(i + 1)
    raise LookupError("nothing after %r" % node.name)


def showing_dialog(title, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        for n in r.s.walk(r.app):
            try:
                if n.getRoleName() == "dialog" and n.name == title and w.showing(n):
                    return n
            except Exception:
                continue
        time.sleep(0.3)
    return None


def cell(root, name):
    for n in r.s.walk(root):
        try:
            if n.getRoleName() == "table cell" and n.name == name and w.showing(n):
                return n
        except Exception:
            continue
    return None


try:
    r = w.Run(build, site, shots)
    try:
        r.login()

        # 1. The hospital query: 门诊号 and a number of the simulated bridge, Enter.
        r.press("push button", "新病人")
        dlg = form()
        # A box that cannot be typed into carries its choice as its name.
        number_class = w.field_after(r, "从院His信息库中获取病人信息(按回车)", dlg)
        check("the number class starts on 门诊号", number_class.name == "门诊号")
        number = r.find("text", "查询号码", dlg)
        r.s.type_into(number, "00012345")
        w.click_node(number)
        time.sleep(0.3)
        w.key(36)  # Return
        time.sleep(2)
        r.shot("01-his-query-filled")
        filled = {k: text_in(dlg, k) for k in ("姓名", "门诊号", "电话", "PatientID", "申请单号", "年龄")}
        print("filled from the bridge:", filled)
        check("the bridge's answer fills the form",
              filled["姓名"] == "张伟" and filled["门诊号"] == "00012345" and filled["PatientID"] == "P0012345"
              and filled["申请单号"] == "SQ20240001" and filled["年龄"].isdigit() and int(filled["年龄"]) > 50)
        check("the requesting department is the answer's", edit_combo_text(dlg, "申请科室") == "消化内科")
        r.press("push button", "取消", dlg)
        time.sleep(1.5)

        # 2. A returning patient of the demo: 复诊, the picker, the save.
        before = db_rows("SELECT count(*) FROM 病人信息 WHERE 姓名 = '王建国'")[0][0]
        r.press("push button", "新病人")
        dlg = form()
        r.s.type_into(r.find("text", "姓名", dlg), "王建国")
        r.s.type_into(r.find("text", "主诉", dlg), "复查胃镜")
        visit = w.field_after(r, "初复诊", dlg)
        w.click_node(visit)
        time.sleep(1)
        w.key(116)  # Down
        w.key(36)  # Return
        picker = showing_dialog("复诊病人")
        check("复诊 opens the returning-visit picker", picker is not None)
        time.sleep(1)
        r.shot("02-returning-visit-picker")
        check("the picker lists the seeded patient", picker is not None and cell(picker, "王建国") is not None)
        if picker is not None:
            r.press("push button", "选择", picker)
        time.sleep(1.5)
        r.shot("03-returning-patient-loaded")
        check("the picked patient's phone is in the form", text_in(dlg, "电话") == "13900001111")
        check("the complaint typed stays", text_in(dlg, "主诉") == "复查胃镜")
        r.press("push button", "确定", dlg)
        time.sleep(3)
        r.shot("04-returning-visit-saved")
        exams = db_rows("SELECT count(*), max(s.主诉) FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid "
                        "WHERE p.姓名 = '王建国'")[0]
        print("王建国: patients before", before, "examinations", exams)
        check("no second patient row for 王建国",
              db_rows("SELECT count(*) FROM 病人信息 WHERE 姓名 = '王建国'")[0][0] == before == 1)
        check("the new examination joins the patient", exams[0] == 2)

        # 3. The registration list: a part of the name, 查询, 获取, the save.
        r.press("push button", "登记列表")
        lst = showing_dialog("登记列表")
        check("the toolbar opens the registration list", lst is not None)
        r.s.type_into(r.find("text", "姓名", lst), "子涵")
        r.press("push button", "查询", lst)
        time.sleep(1.5)
        r.shot("05-registration-list-found")
        found = cell(lst, "梁子涵")
        check("the name part finds the seeded registration", found is not None)
        check("and only it", cell(lst, "郑浩") is None)
        if found is not None:
            w.click_node(found)
            time.sleep(0.5)
        r.press("push button", "获取", lst)
        time.sleep(2)
        dlg = form()
        r.shot("06-registration-taken-over")
        taken = {k: text_in(dlg, k) for k in ("姓名", "门诊号", "年龄", "电话")}
        unit = next_after(r.find("text", "年龄", dlg)).name
        print("taken over:", taken, unit)
        check("the registration fills the form",
              taken["姓名"] == "梁子涵" and taken["门诊号"] == "MZ5011" and taken["年龄"] == "8" and unit == "月")
        check("the list closed", showing_dialog("登记列表", timeout=1) is None)
        r.press("push button", "确定", dlg)
        time.sleep(3)
        r.shot("07-registration-saved")
        saved = db_rows("SELECT s.门诊号, p.年龄, p.年龄单位 FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid "
                        "WHERE p.姓名 = '梁子涵'")
        print("梁子涵 saved:", saved)
        check("the taken-over registration is saved", saved == [("MZ5011", 8, "月")])

        # 4. The outside registration system calls 何军: the list opens on that registration.
        jhid = db_rows("SELECT id FROM 登记信息 WHERE brxm = '何军'")[0][0]
        store = os.path.join(r.config, "ZodidAzuvEze.ini")
        call = subprocess.run([os.path.join(build, "bin", "scopedesk-fakeregistration"), str(jhid),
                               "--store", store], capture_output=True, text=True)
        print("outside system:", call.stdout.strip(), call.stderr.strip())
        check("the call reached the workstation", call.returncode == 0)
        lst = showing_dialog("登记列表")
        time.sleep(1)
        r.shot("08-called-registration")
        check("the list opens on the called registration",
              lst is not None and cell(lst, "何军") is not None and cell(lst, "梁子涵") is None)
        w.key(9)  # Escape
        time.sleep(1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
