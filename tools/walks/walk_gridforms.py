#!/usr/bin/python3
"""Walk: grid forms on the demo site as a new user works with them. Register an examination of the
grid type 超声内镜, fill in its print table ("打印表格"), open "表格录入", change a value, "打印" and print
the report to PDF; the page (as PNG) shows the table. Then "设计表格" in the settings: add a row to
the print template in the grid designer, save, register another examination and find the new row.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_gridforms.py [build] [work folder]"""
import os, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-gridforms")
pdf = os.path.join(base, "report.pdf")
check = w.Checks()
TYPE = "超声内镜"


def query(sql, args=()):
    return w.site_query(site, sql, args)


def folder_of(name):
    return w.exam_folder(site, name)


cells_of, showing_in, fill_cell, answer = w.grid_cells, w.showing_in, w.fill_cell, w.alert_answer


def register(r, name, age):
    w.register(r, name, age, TYPE)


def designers(r, timeout=20):
    """The designer programs the settings started, by the file in their title."""
    end = time.time() + timeout
    found = {}
    while time.time() < end and len(found) < 2:
        d = r.s.pyatspi.Registry.getDesktop(0)
        for i in range(d.childCount):
            a = d.getChildAtIndex(i)
            if a is not None and a.name == "scopedesk-griddesigner":
                for f in r.s.walk(a):
                    if f.getRoleName() == "frame" and f.name:
                        found[f.name] = f
                        break
        time.sleep(0.5)
    return found


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        register(r, "钱表格", 46)
        check("the examination is one of " + TYPE,
              query("SELECT s.检查类型 FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid WHERE p.姓名 = '钱表格'")
              == [(TYPE,)])
        r.press("page tab", "打印表格")
        time.sleep(1)
        r.shot("01-print-table-template")
        # The measurement rows start below the title and the column heads.
        for col, text in enumerate(("胃体后壁", "固有肌层", "18×12", "低回声", "清楚", "无")):
            fill_cell(r, r.app, 2, col, text)
        r.shot("02-print-table-filled")

        w.trigger(r, "表格录入")
        entry = r.find("dialog", "表格录入-打印表格")
        time.sleep(1)
        r.shot("03-entry-window")
        fill_cell(r, entry, 2, 2, "22×15")
        r.s.press(r.find("push button", "打印", entry))
        time.sleep(2)
        said = answer(r)
        print("after 打印:", said)
        check("the entry window saved", said and "保存成功!" in said)
        time.sleep(4)
        f = folder_of("钱表格")
        saved = cells_of(os.path.join(f, "ceprint.xml"))
        check("ceprint.xml holds the changed value and the others", saved.get((2, 2)) == "22×15"
              and saved.get((2, 0)) == "胃体后壁")
        check("ceprint.jpg and ceinfo.* were written",
              all(os.path.isfile(os.path.join(f, n)) for n in ("ceprint.jpg", "ceinfo.xml", "ceinfo.jpg")))
        pv = r.find("dialog", "报告预览")
        r.shot("04-report-preview")
        dlg = w.fill_print_dialog(r, pv, pdf)
        r.press("push button", "打印(P)", dlg)
        time.sleep(6)
        check("the PDF was written", os.path.isfile(pdf) and os.path.getsize(pdf) > 1000)
        r.press("push button", "关闭", r.find("dialog", "报告预览"))
        time.sleep(1)

        # ---- the print template in the grid designer ----
        w.trigger(r, "系统设置")
        setup = r.find("dialog", "系统设置")
        for n in r.s.walk(setup):
            if n.getRoleName() == "list item" and n.name == TYPE and w.showing(n):
                w.click_node(n)
                break
        time.sleep(1)
        r.s.press(r.find("push button", "设计表格", setup))
        found = designers(r)
        print("designers:", list(found))
        check("two designers opened, one per template", len(found) == 2)
        design = next(v for k, v in found.items() if "_Print.tab" in k)
        time.sleep(1)
        r.shot("05-designer")
        table = showing_in(r, design, "table", "表格")
        last = table.queryTable().nRows - 1
        w.click_node(table.queryTable().getAccessibleAt(last - 1, 0))
        time.sleep(0.5)
        r.s.press(showing_in(r, design, "push button", "添加行"))
        time.sleep(0.8)
        fill_cell(r, design, last, 0, "新增测量行")
        r.shot("06-designer-row-added")
        r.s.press(showing_in(r, design, "push button", "保存"))
        time.sleep(1)
        tab = os.path.join(site, "grid", TYPE + "_Print.tab")
        check("the template has the new row", "新增测量行" in open(tab, encoding="utf-8").read())
        for v in found.values():
            r.s.press(showing_in(r, v, "push button", "关闭"))
        time.sleep(1)
        btn = r.find("push button", "退出(X)", setup) or r.find("push button", "退出(&X)", setup)
        r.s.press(btn)
        time.sleep(1.5)

        register(r, "孙新行", 61)
        r.press("page tab", "打印表格")
        time.sleep(1)
        r.shot("07-next-examination-has-the-row")
        texts = [n.name for n in r.s.walk(showing_in(r, r.app, "table", "表格"))]
        check("the next examination's print table has the new row and none of the last one's values",
              "新增测量行" in texts and "胃体后壁" not in texts)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
if os.path.isfile(pdf):
    subprocess.run(["pdftoppm", "-png", "-r", "100", "-f", "1", "-l", "1", pdf, os.path.join(shots, "08-pdf-page")],
                   check=True)
    text = subprocess.run(["pdftotext", "-l", "1", pdf, "-"], capture_output=True, text=True).stdout
    print(text)
    check("page 1 is the patient's report", "钱表格" in text)
sys.exit(0 if check.ok else 1)
