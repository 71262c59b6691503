#!/usr/bin/python3
"""Walk: the examination keeps what is its own. Register 甲 as an examination of the grid type
超声内镜 and fill in its print table; switch the type menu (检查设置) to 胃镜 and save: 甲 stays
超声内镜 and its table is saved. Start a recording for 甲, then register 乙: the recording stops, its
file stays in 甲's folder and the operator is told; 乙's folder gets no recording.
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_bound_exam.py [build] [work folder]
The work folder (default /tmp/walk-bound-exam) gets the site, the service root and the screenshots."""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-bound-exam")
check = w.Checks()
GRID_TYPE = "超声内镜"
RECORDINGS = (".avi", ".mp4", ".mkv", ".wmv")


def stored(name, column):
    return (w.exam_row(os.path.join(site, "data", "scopedesk.db"), name, "s." + column) or [None])[0]


def recordings_in(folder):
    return [f for f in w.files_below(folder) if f.lower().endswith(RECORDINGS)] if os.path.isdir(folder) else []


def caption(r):
    return r.find("frame", contains="-----").name


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "甲", 52, GRID_TYPE)
        check("甲 is registered as " + GRID_TYPE, stored("甲", "检查类型") == GRID_TYPE)
        r.press("page tab", "打印表格")
        time.sleep(1)
        w.fill_cell(r, r.app, 2, 0, "胃体后壁")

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
        check("the grid page is still there", w.showing_in(r, r.app, "table", "表格") is not None)

        r.s.type_into(w.field_after(r, "内镜所见:"), "甲的所见")
        r.press("push button", "保存病人")
        time.sleep(2)
        said = w.alert_answer(r, timeout=4)
        print("after the save:", said)
        r.shot("02-saved-keeps-type")
        check("the save stored 甲's text", stored("甲", "内镜所见") == "甲的所见")
        check("甲 is still " + GRID_TYPE + " in the database", stored("甲", "检查类型") == GRID_TYPE)
        ceprint = os.path.join(w.exam_folder(site, "甲"), "ceprint.xml")
        cells = w.grid_cells(ceprint) if os.path.isfile(ceprint) else {}
        check("甲's print table was saved with the typed value", cells.get((2, 0)) == "胃体后壁")

        # A recording for 甲, then 乙 is registered (and so opened).
        w.trigger(r, "开始录像")
        time.sleep(2)
        # The recording window shows the state ("正在录像") on top of the main window.
        r.press("push button", "动态录像")
        time.sleep(1.5)
        r.shot("03-recording-for-jia")
        jia_folder = w.exam_folder(site, "甲")
        check("the recording runs into 甲's folder", len(recordings_in(jia_folder)) == 1)
        w.register(r, "乙", 37)
        r.shot("04-recording-stopped-told")
        said = w.alert_answer(r, timeout=10)
        print("when 乙 opened:", said)
        check("the operator is told that 甲's recording stopped",
              said is not None and "病人甲" in said and "录像已停止" in said)
        time.sleep(1)
        r.shot("05-yi-in-hand")
        jia_files = recordings_in(jia_folder)
        check("the recording file stays in 甲's folder", len(jia_files) == 1 and
              os.path.getsize(os.path.join(jia_folder, jia_files[0])) > 0)
        check("乙's folder has no recording", recordings_in(w.exam_folder(site, "乙")) == [])
        start = r.find("menu item", "开始录像")
        check("开始录像 is offered again", start.getState().contains(r.s.pyatspi.STATE_ENABLED))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
