#!/usr/bin/python3
"""Walk: a patient registered and written; "标本" beside 活检部位: two specimens from the templates,
the day's serial, "保存并退出" and 活检部位 filled; the case archive's "病理申请单": the day's list,
"提交到病理科", "批量打印申请单" printed to a PDF file (page 1 turned into a PNG, its text read back);
the toolbar's "病理申请单"; the type 骨髓检查 and "文件(&E)" → "骨髓细包分析计数" with a few cells
counted; a 化验 entry picked from the box. Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_pathology.py [build] [work folder]"""
import os, sqlite3, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-pathology")
pdf = os.path.join(base, "requisitions.pdf")
check = w.Checks()
patient = "陈病理"


def db():
    return sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))


def named(run, role, name, root=None, timeout=10):
    n = run.s.find(root or run.app, role, name, timeout=timeout)
    if n is None:
        raise LookupError("no %s %r" % (role, name))
    return n


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, patient, 52)
        w.insert_template(r, "胃", "慢性浅表性胃炎")
        r.press("push button", "保存病人")
        time.sleep(2)

        # ---- specimens ----
        r.press("push button", "标本")
        dlg = r.find("dialog", "送检标本", timeout=20)
        time.sleep(1.5)
        r.shot("01-specimens-open")
        for template in ("活检组织-胃窦-块", "活检组织-胃体-块"):
            w.click_node(named(r, "list item", template, dlg), double=True)
            time.sleep(1.5)
        serial = r.text_of(w.field_after(r, "病理申请单当日流水号:", dlg))
        check("a serial of the day is shown (%s)" % serial, serial.strip() != "")
        r.shot("02-specimens-two")
        r.press("push button", "保存并退出", dlg)
        time.sleep(2)
        r.shot("03-biopsy-sites-filled")
        with db() as c:
            sites = c.execute("SELECT 活检部位 FROM 检查档案 WHERE 姓名 = ?", (patient,)).fetchone()[0]
            stored = c.execute("SELECT 流水号 FROM 病理申请单当日流水 ORDER BY id DESC LIMIT 1").fetchone()[0]
        check("活检部位 holds the summary (%s)" % sites, sites == "胃窦 1 块 胃体 1 块")
        check("the serial is stored", stored == serial)

        # ---- the case archive's pathology list ----
        r.s.press(w.find_prefix(r, "menu item", "已检列表"))
        time.sleep(4)
        archive = r.find("dialog", "病案管理", timeout=30)
        r.press("push button", "病理申请单", archive)
        lst = r.find("dialog", "病理申请单", timeout=20)
        time.sleep(1)
        r.press("push button", "查询", lst)
        time.sleep(2)
        r.shot("04-pathology-list")
        check("the list finds the examination", r.s.find(lst, "label", "共检索到1条符合条件的记录", timeout=5))
        w.menu(r, "数据上传", "提交到病理科")
        r.shot("05-submitted")
        check("the submission is said", r.s.find(r.app, None, contains="1例 病理申请单已提交到病理科", timeout=5))
        w.close_message(r, True)
        r.press("push button", "批量打印申请单", lst)
        view = r.find("dialog", "病理申请单打印预览", timeout=20)
        time.sleep(2)
        r.shot("06-requisition-preview")
        r.press("push button", "打印(P)", w.fill_print_dialog(r, view, pdf))
        time.sleep(6)
        check("the PDF was written", os.path.isfile(pdf) and os.path.getsize(pdf) > 1000)
        if os.path.isfile(pdf):
            subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", pdf, os.path.join(shots, "07-pdf")])
            text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
            print(text)
            for part in (patient, "慢性浅表性胃炎", "胃窦", "胃体"):
                check("the requisition shows %s" % part, part in text)
        with db() as c:
            sent = c.execute("SELECT 是否送检 FROM 检查档案 WHERE 姓名 = ?", (patient,)).fetchone()[0]
            submitted = c.execute("SELECT count(*) FROM 病理申请单").fetchone()[0]
        check("printing marked the examination sent", sent == 1)
        check("one requisition was submitted", submitted == 1)
        # The list closes as a dialog does, with Escape.
        w.click_node(r.find("push button", "查询", lst))
        w.key(9)  # Escape
        time.sleep(1)
        r.press("push button", "返回", archive)
        time.sleep(2)

        # ---- the toolbar's requisition print ----
        r.press("push button", "病理申请单")
        view = r.find("dialog", "病理申请单打印预览", timeout=20)
        time.sleep(2)
        r.shot("08-toolbar-requisition")
        r.press("push button", "关闭", view)
        time.sleep(1)

        # ---- the bone-marrow counter ----
        w.menu(r, "检查设置", "骨髓检查")
        time.sleep(2)
        w.close_message(r)
        w.menu(r, "文件", "骨髓细包分析计数")
        counter = r.find("dialog", "骨髓细包分析计数", timeout=20)
        time.sleep(1)
        w.click_node(named(r, "text", "原始粒细胞 血片数量", counter))
        time.sleep(0.5)
        for code in (39, 39, 40):  # s, s, d on the X keyboard
            w.key(code)
            time.sleep(0.4)
        time.sleep(1)
        r.shot("09-counter")
        a = r.text_of(named(r, "text", "原始粒细胞 血片百分比", counter))
        b = r.text_of(named(r, "text", "早幼粒细胞 血片百分比", counter))
        total = r.text_of(named(r, "text", "血片总数", counter))
        check("percentages 66.67 / 33.33 of 3 (%s / %s of %s)" % (a, b, total),
              (a, b, total) == ("66.67", "33.33", "3"))
        w.key(9)  # Escape closes it
        time.sleep(1)
        w.menu(r, "检查设置", "胃镜")
        w.close_message(r)

        # ---- a 化验 entry ----
        box = None
        for n in r.s.walk(r.app):
            try:
                # The box on screen: a hidden window may hold a box of the same list.
                if n.getRoleName() == "combo box" and w.showing(n) and \
                        any((c.name or "") == "凝血四项" for c in r.s.walk(n)):
                    box = n
                    break
            except Exception:
                continue
        check("the 化验 box lists mod/化验.txt", box is not None)
        if box is not None:
            import pyatspi
            e = box.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print("化验 box at", e.x, e.y, e.width, e.height)
            listing = next((n for n in r.s.walk(box) if n.getRoleName() == "list"), None)
            for _ in range(2):  # a click that only closes what the menus left open is given again
                w.click(e.x + e.width - 8, e.y + e.height // 2)  # its arrow opens the list
                time.sleep(1.5)
                if w.showing(listing):
                    break
            r.shot("10-lab-test-list")
            # The entry is clicked where the list shows it: the list opens on the box's current
            # entry, which need not be the first.
            item = next((n for n in r.s.walk(box) if n.getRoleName() == "list item" and n.name == "凝血四项"), None)
            check("the list is on screen", w.showing(item))
            if item is not None:
                w.click_node(item)
            time.sleep(1)
            r.shot("11-lab-test-picked")
            with_text = [n for n in r.s.walk(box) if n.getRoleName() == "text"]
            picked = r.text_of(with_text[0]) if with_text else box.name
            check("凝血四项 is picked (%s)" % picked, picked == "凝血四项")
        with db() as c:
            check("the walk made one examination", c.execute("SELECT count(*) FROM 检查档案 WHERE 姓名 = ?",
                                                            (patient,)).fetchone()[0] == 1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
print("walk", "passed" if check.ok else "FAILED")
sys.exit(0 if check.ok else 1)
