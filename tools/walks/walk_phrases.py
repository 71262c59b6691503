#!/usr/bin/python3
"""Walk: the phrase trees. Register a patient and fill the complaint (主诉, one of the history
memos) from the phrase pad of the patient form, whose tree is the site's own file named after the
memo's whole hint ("胃镜-主诉--双击鼠标左键调出模板!.txt"); build a small tree on "词条模板" and double-click a phrase into the findings; enter
化验 and pick two follow-along phrases; use the dictionary key in the diagnosis; compose more of the
diagnosis in the toolbar's "词条模板" with the digit pad; open the pad from an archive criterion;
save, restart and find the texts and trees as left.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_phrases.py [build] [work folder]"""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-phrases")
check = w.Checks()
mod = os.path.join(site, "mod")
os.makedirs(mod, exist_ok=True)
# A site's own files as a Windows station left them: the dictionary and a lab-test tree in GB18030.
with open(os.path.join(mod, "胃镜-智能词库.txt"), "wb") as f:
    f.write("胃窦炎\r\n慢性胃窦炎\r\n胃炎\r\n".encode("gb18030"))
with open(os.path.join(mod, "胃镜-化验.txt"), "wb") as f:
    f.write("血常规\r\n\t正常\r\n\t白细胞升高\r\n".encode("gb18030"))
# The complaint memo's tree, named after the memo's whole hint as the old stations named it.
COMPLAINT_TREE = os.path.join(mod, "胃镜-主诉--双击鼠标左键调出模板!.txt")
with open(COMPLAINT_TREE, "wb") as f:
    f.write("上腹痛\r\n\t三天\r\n".encode("gb18030"))

KEY_ALT, KEY_END, KEY_RETURN = 64, 115, 36


def shown(run, role, name, root=None, timeout=10):
    """The control of that role and name that is on screen (the pages repeat some captions)."""
    end = time.time() + timeout
    while time.time() < end:
        for n in run.s.walk(root or run.app):
            try:
                if n.getRoleName() == role and (n.name or "") == name and w.showing(n):
                    return n
            except Exception:
                continue
        time.sleep(0.3)
    raise LookupError("no %s %r on screen" % (role, name))


def shown_after(run, label, root=None):
    lab = shown(run, "label", label, root)
    parent = lab.parent
    for i in range(parent.childCount):
        if parent.getChildAtIndex(i) == lab:
            return parent.getChildAtIndex(i + 1)
    raise LookupError("nothing after " + label)


def value_of(run, node):
    """The text of an edit, or of the edit inside an editable combo box."""
    try:
        return run.text_of(node)
    except NotImplementedError:
        for n in run.s.walk(node):
            try:
                if n.getRoleName() == "text":
                    return run.text_of(n)
            except NotImplementedError:
                continue
        return node.name or ""


def field_right_of(run, label, root):
    """The edit laid out right of a caption on its row (the archive's criteria carry no names)."""
    import pyatspi
    ext = lambda n: n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    lab = ext(run.find("label", label, root))
    best = None
    for n in run.s.walk(root):
        try:
            if n.getRoleName() != "text" or not w.showing(n):
                continue
            e = ext(n)
        except Exception:
            continue
        if e.x > lab.x and abs((e.y + e.height // 2) - (lab.y + lab.height // 2)) < lab.height and (
                best is None or e.x < best[0]):
            best = (e.x, n)
    if best is None:
        raise LookupError("no field right of " + label)
    return best[1]


def pad(run, caption):
    return run.find("dialog", caption, timeout=20)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        # The patient form: the history memo's double click opens the phrase pad.
        r.press("push button", "新病人")
        dlg = r.find("dialog", "增加病人资料")
        r.s.type_into(r.find("text", "姓名", dlg), "李明")
        r.s.type_into(r.find("text", "年龄", dlg), "48")
        r.dump(os.path.join(shots, "tree-patientform.txt"), dlg)
        w.click_node(r.find("text", "主诉", dlg), double=True)
        time.sleep(2)
        p = pad(r, "胃镜-主诉--双击鼠标左键调出模板!输入")
        w.click_node(r.find("table cell", "上腹痛", p), double=True)
        time.sleep(1)
        r.shot("01-pad-from-history")
        r.s.press(w.find_prefix(r, "push button", "发送模板", p))
        time.sleep(1)
        check("the pad read the site's tree and wrote the complaint memo",
              r.text_of(r.find("text", "主诉", dlg)) == "上腹痛")
        check("no tree under the cut name was made", not os.path.exists(os.path.join(mod, "胃镜-主诉.txt")))
        with open(COMPLAINT_TREE, "rb") as f:
            check("the site's tree is as it was", f.read() == "上腹痛\r\n\t三天\r\n".encode("gb18030"))
        r.press("push button", "确定", dlg)
        time.sleep(3)

        # "词条模板": a child below the fresh tree's "模板", then its double click into the findings.
        r.press("page tab", "词条模板")
        time.sleep(1)
        w.click_node(shown(r, "table cell", "模板"))
        r.s.type_into(shown_after(r, "模板标题:"), "胃窦黏膜充血")
        r.s.press(shown(r, "push button", "子"))
        time.sleep(1)
        w.click_node(shown(r, "table cell", "胃窦黏膜充血"), double=True)
        time.sleep(1)
        r.shot("02-phrase-into-findings")
        findings = r.text_of(w.field_after(r, "内镜所见:"))
        check("the phrase went into the findings", "胃窦黏膜充血" in findings)
        with open(os.path.join(mod, "胃镜-检查所见.txt"), "rb") as f:
            tree = f.read()
        check("the tree file holds the new phrase", tree == "模板\r\n\t胃窦黏膜充血\r\n".encode("utf-8"))

        # 化验 follows along: its tree shows, two phrases are appended.
        w.click_node(w.field_after(r, "化验:"))
        time.sleep(1.5)
        w.click_node(shown(r, "table cell", "血常规"))
        time.sleep(1)
        w.click_node(shown(r, "list item", "正常"))
        time.sleep(1)
        w.click_node(shown(r, "list item", "白细胞升高"))
        time.sleep(1)
        r.shot("03-follow-along")
        lab = value_of(r, w.field_after(r, "化验:"))
        print("化验:", lab)
        check("two follow-along phrases in 化验", lab == "正常白细胞升高")

        # The dictionary key: the four characters before the caret, the pop-up, Enter.
        diag = w.field_after(r, "镜下诊断:")
        r.s.type_into(diag, "考虑慢性胃窦")
        w.click_node(diag)
        time.sleep(0.5)
        w.key(KEY_END)
        time.sleep(0.3)
        w.key(KEY_ALT)
        time.sleep(2)
        r.shot("04-dictionary-popup")
        w.key(KEY_RETURN)
        time.sleep(1)
        check("the dictionary line replaced the search", r.text_of(diag) == "考虑慢性胃窦炎")

        # The toolbar's phrase dictionary into the diagnosis (the memo is marked).
        r.press("push button", "词条模板")
        time.sleep(2)
        d = r.find("dialog", "胃镜模板", timeout=20)
        w.click_node(r.find("table cell", "胃窦黏膜充血", d), double=True)
        for b in (":", "5", "0"):
            r.press("push button", b, d)
            time.sleep(0.3)
        time.sleep(0.5)
        r.shot("05-dictionary-composed")
        r.s.press(w.find_prefix(r, "push button", "发送模板", d))
        time.sleep(1.5)
        diagnosis = r.text_of(diag)
        print("diagnosis:", diagnosis)
        check("the composed text went into the diagnosis", diagnosis.endswith("胃窦黏膜充血:50"))
        r.press("push button", "保存病人")
        time.sleep(2)
        r.shot("06-saved")

        # The archive: a criterion's own pad.
        r.s.press(w.find_prefix(r, "menu item", "已检列表"))
        time.sleep(4)
        archive = r.find("dialog", "病案管理", timeout=30)
        r.dump(os.path.join(shots, "tree-archive.txt"), archive)
        criterion = field_right_of(r, "    病理", archive)
        w.click_node(criterion, double=True)
        time.sleep(2)
        p = pad(r, "胃镜-病理输入")
        w.click_node(r.find("table cell", "模板", p), double=True)
        time.sleep(0.5)
        r.shot("07-pad-from-archive")
        r.s.press(w.find_prefix(r, "push button", "发送模板", p))
        time.sleep(1)
        check("the criterion took the pad's text", r.text_of(criterion) == "模板")
        check("the criterion has its own tree", os.path.exists(os.path.join(mod, "胃镜-病理.txt")))
        r.press("push button", "返回", archive)
        time.sleep(1)

        r.press("push button", "退出")
        time.sleep(2)
        r.s.press(w.find_prefix(r, "push button", "是"))
        check("the program ended", r.wait_end())
        db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
        row = db.execute("SELECT 内镜所见, 镜下诊断, 化验, 主诉 FROM 检查信息 ORDER BY StudyID DESC LIMIT 1").fetchone()
        print("saved row:", row)
        check("the database holds the texts", row == (findings, diagnosis, lab, "上腹痛"))
        with open(os.path.join(mod, "胃镜-化验.txt"), "rb") as f:
            check("the lab-test tree kept its code page", f.read() == "血常规\r\n\t正常\r\n\t白细胞升高\r\n".encode("gb18030"))

        r.launch()
        r.login()
        r.press("page tab", "当日列表")
        time.sleep(1.5)
        w.click_node(r.find("table cell", "李明"), double=True)
        time.sleep(3)
        r.press("page tab", "词条模板")
        time.sleep(1)
        r.shot("08-restarted")
        check("the phrase tree is back", shown(r, "table cell", "胃窦黏膜充血") is not None)
        back = (r.text_of(w.field_after(r, "内镜所见:")), r.text_of(w.field_after(r, "镜下诊断:")),
                value_of(r, w.field_after(r, "化验:")))
        print("reopened:", back)
        check("the reopened examination shows the texts", back == (findings, diagnosis, lab))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
