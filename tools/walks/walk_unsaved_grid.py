#!/usr/bin/python3
"""Walk: what is typed into a grid table is kept like any field. Register 超声内镜 (a grid type),
type 既往史 and 过敏史 into "基本信息表格": "保存病人" turns on; "新病人" saves the examination
first (the patient form is then cancelled) and ceinfo.xml holds the text. Then type into
"打印表格" and "退出" → "是": the quit asks whether to save, "是" saves, and ceprint.xml holds it.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_unsaved_grid.py [build] [work folder]"""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-unsaved-grid")
check = w.Checks()
NAME = "赵表格"


def saved_cells(name):
    path = os.path.join(w.exam_folder(site, NAME), name)
    return w.grid_cells(path) if os.path.isfile(path) else {}


def type_cells(r, tab, cells, then):
    """Types (row, column, text) into the grid table on page "tab"; the cell editor takes the
    text when another cell ("then") is chosen."""
    r.press("page tab", tab)
    time.sleep(1)
    for row, col, text in cells:
        w.fill_cell(r, r.app, row, col, text)
    w.click_node(w.showing_in(r, r.app, "table", "表格").queryTable().getAccessibleAt(*then))
    time.sleep(0.8)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, NAME, 52, "超声内镜")
        save = r.find("push button", "保存病人")
        check("nothing typed yet: 保存病人 is off", not w.enabled(save))
        type_cells(r, "基本信息表格", [(1, 1, "高血压"), (1, 3, "青霉素")], (2, 1))
        r.shot("01-info-table-typed")
        check("text in the grid table turns 保存病人 on", w.enabled(save))

        # "新病人" saves the examination in hand first; the form is then cancelled.
        r.press("push button", "新病人")
        form = w.showing_dialog(r, "增加病人资料")
        r.shot("02-new-patient-form")
        r.press("push button", "取消", form)
        time.sleep(1.5)
        cells = saved_cells("ceinfo.xml")
        print("ceinfo.xml:", cells)
        check("ceinfo.xml holds 既往史 and 过敏史", cells.get((1, 1)) == "高血压" and cells.get((1, 3)) == "青霉素")
        check("after that save 保存病人 is off", not w.enabled(save))

        type_cells(r, "打印表格", [(2, 0, "胃体后壁")], (3, 0))
        r.shot("03-print-table-typed")
        check("text in the print table turns 保存病人 on", w.enabled(save))
        r.press("push button", "退出")
        time.sleep(1)
        r.s.press(w.find_prefix(r, "push button", "是"))
        time.sleep(1.5)
        text, box = w.alert_text(r)
        print("the quit asks:", text)
        r.shot("04-quit-asks-to-save")
        check("the quit asks whether to save", bool(text) and "病人资料已修改，尚未保存" in text)
        if box:
            w.answer(r, box, "是")
        check("the program ended", r.wait_end())
        cells = saved_cells("ceprint.xml")
        print("ceprint.xml:", cells)
        check("ceprint.xml holds the typed cell", cells.get((2, 0)) == "胃体后壁")
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
