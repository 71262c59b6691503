#!/usr/bin/python3
"""Walk: the report preview keeps its examination. Register 甲 and 乙; open 甲 from the day list, write
and save, "打印预览" (no report printed yet: the preview stays open beside the main window); open 乙
from the day list: the preview closes, and its "打印" reached anyway is refused naming 甲 and 乙; 乙's
folder and row stay untouched. Then 甲 is opened again, previewed and printed to a PDF file, and
"打印预览" once more shows the report as printed (no refusal of a save).
Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_preview_bound.py [build] [work folder]
The work folder (default /tmp/walk-preview-bound) gets the site, the service root and the screenshots."""
import os, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-preview-bound")
check = w.Checks()
db_file = os.path.join(site, "data", "scopedesk.db")
pdf = os.path.join(base, "jia.pdf")


def row(name, columns):
    return w.exam_row(db_file, name, columns)


def folder_of(name):
    rel = (row(name, "s.ImageDir") or [""])[0].replace("\\", "/").strip("/")
    return os.path.join(site, "images", rel)


def report_files(name):
    d = folder_of(name)
    return sorted(f for f in w.files_below(d) if f.startswith(("PrtFmt", "report.xml", ".printing")))


def open_by_double_click(r, name):
    r.press("page tab", "当日列表")
    time.sleep(1.5)
    return w.open_by_double_click(r, name)


def answer_box(r):
    w.answer_box(r, skip=("报告预览", "增加病人资料"))


def preview(r):
    return r.find("dialog", "报告预览", timeout=30)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "甲", 40)
        w.register(r, "乙", 50)
        check("甲 opens from the day list", open_by_double_click(r, "甲"))
        r.s.type_into(w.field_after(r, "内镜所见:"), "甲的所见：胃窦黏膜充血")
        r.press("push button", "保存病人")
        time.sleep(2)
        r.press("push button", "打印预览")
        time.sleep(5)
        pv = preview(r)
        r.shot("01-preview-for-jia")
        check("甲's preview is on screen beside the main window", w.showing(pv))

        check("乙 opens from the day list with the preview left open", open_by_double_click(r, "乙"))
        time.sleep(1)
        r.shot("02-yi-opened-preview-closed")
        check("the preview closed when 乙 came into hand", not w.showing(pv))

        # Its print reached anyway (the hidden window's button, as a second trigger would).
        try:
            r.find("push button", "打印", pv).queryAction().doAction(0)
        except Exception as e:  # noqa: BLE001
            print("print of the hidden preview:", e)
        time.sleep(2)
        r.shot("03-print-refused")
        lines = r.dump(os.path.join(shots, "tree-03.txt"))
        told = [l for l in lines if "未执行" in l]
        print("told:", told)
        check("the print is refused naming 甲 and 乙", any("甲" in t and "乙" in t for t in told))
        answer_box(r)
        check("乙's folder holds no report files", report_files("乙") == [])
        check("甲's folder holds no report files", report_files("甲") == [])
        check("乙 is not marked printed", str((row("乙", "coalesce(s.ReportState, 0)") or [0])[0]) == "0")
        check("甲 is not marked printed", str((row("甲", "coalesce(s.ReportState, 0)") or [0])[0]) == "0")

        # 甲 again: previewed and printed; then previewed as printed.
        check("甲 opens again", open_by_double_click(r, "甲"))
        dlg = w.print_report(r, pdf, "04-preview-jia-again")
        r.press("push button", "打印(P)", dlg)
        time.sleep(6)
        r.shot("05-jia-printed")
        check("the PDF was written", os.path.isfile(pdf) and os.path.getsize(pdf) > 1000)
        check("甲 is marked printed", str((row("甲", "s.ReportState") or [0])[0]) in ("1", "True", "true"))
        print("甲's report files:", report_files("甲"))
        check("甲's folder holds the printed report and nothing staged",
              report_files("甲") == ["PrtFmt.1.jpg", "PrtFmt.fp3", "PrtFmt.jpg", "report.xml"])
        check("乙's folder still holds no report files", report_files("乙") == [])

        r.press("push button", "打印预览")
        time.sleep(5)
        pv = preview(r)
        r.shot("06-printed-report-previewed")
        check("no refusal of a save", not any("不充许修改" in l for l in r.dump()))
        check("the preview of the printed report is on screen", w.showing(pv))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
sys.exit(0 if check.ok else 1)
