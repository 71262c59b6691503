"""Walk: the full-size grid entry window keeps what was typed. Register an examination of the grid
type 超声内镜, open "表格录入", type a cell of the print table, switch to "基本信息", type a cell there,
switch back: the print table's cell is still there. Escape asks "表格已修改，是否保存?"; "取消" keeps
the window, "保存" writes both tables into the examination's folder.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_grid_entry_unsaved.py [build] [work folder]"""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-grid-entry-unsaved")
check = w.Checks()
TYPE = "超声内镜"
ESCAPE = 9  # X11 key code


def cell_texts(r, root):
    return [n.name for n in r.s.walk(w.showing_in(r, root, "table", "表格"))]


def question(r, button):
    """Shoots the message box on screen and answers it with button; its text, or None."""
    time.sleep(1.5)
    r.shot("question-" + button)
    return w.alert_answer(r, button)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "周表格", 52, TYPE)
        w.trigger(r, "表格录入")
        entry = r.find("dialog", "表格录入-打印表格")
        time.sleep(1)
        w.fill_cell(r, entry, 2, 0, "胃窦前壁")
        r.shot("01-print-table-typed")
        r.s.press(r.find("push button", "基本信息", entry))
        time.sleep(1)
        w.fill_cell(r, entry, 1, 1, "无特殊")
        r.shot("02-basic-table-typed")
        r.s.press(r.find("push button", "打印信息", entry))
        time.sleep(1)
        r.shot("03-print-table-again")
        check("the print table's typed cell is back after the switch", "胃窦前壁" in cell_texts(r, entry))

        w.key(ESCAPE)
        said = question(r, "取消")
        print("Escape asked:", said)
        check("Escape asks whether to save", said is not None and "表格已修改，是否保存?" in said)
        check("取消 keeps the window", w.showing(entry))
        w.key(ESCAPE)
        said = question(r, "保存")
        check("the second Escape asks again", said is not None and "表格已修改，是否保存?" in said)
        time.sleep(1)
        r.shot("04-after-save")
        f = w.exam_folder(site, "周表格")
        printed = w.grid_cells(os.path.join(f, "ceprint.xml")) if os.path.isfile(os.path.join(f, "ceprint.xml")) else {}
        basic = w.grid_cells(os.path.join(f, "ceinfo.xml")) if os.path.isfile(os.path.join(f, "ceinfo.xml")) else {}
        check("保存 wrote the print table", printed.get((2, 0)) == "胃窦前壁")
        check("保存 wrote the basic-information table", basic.get((1, 1)) == "无特殊")
        r.press("page tab", "打印表格")
        time.sleep(1)
        r.shot("05-main-window-print-table")
        check("the main window's print table shows the saved cell", "胃窦前壁" in cell_texts(r, r.app))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
