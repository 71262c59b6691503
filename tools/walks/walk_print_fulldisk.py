#!/usr/bin/python3
"""Walk: printing a report on a full disk, as an operator would, twice. The demo site is moved onto a
small tmpfs of its own; a patient is registered, a still captured, the findings written from a
template, the record saved and the report preview opened. Then the disk fills up and "打印" and
"打印(P)" in the print dialog are pressed (the PDF goes to a folder on another disk, as paper leaves
the room):
  1. the first print cannot store the examination's default requisition (the database lives on the
     full disk);
  2. opened again from the day list, the second print cannot write its report files.
Each time the message says that the report was not printed and why, no PDF is written, and the row
and the examination folder stay as they were (the first print's files stay through the second
attempt). With the space back the same preview prints, and the PDF, the row's mark (ReportState,
PrintedCount, the print's own token), the report files in the folder and the two uploads on the
file service agree; the day log names report.xml where it stays. Needs root for the tmpfs. Usage
(from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_print_fulldisk.py [build] [work folder]"""
import os, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-print-fulldisk")
check = w.Checks()
mounted = False
NAME = "孙建国"


def row():
    return w.exam_row(os.path.join(site, "data", "scopedesk.db"), NAME,
                      "s.档案号, coalesce(s.ReportState, 0), coalesce(s.PrintedCount, 0), coalesce(s.PrintToken, ''), "
                      "s.ImageDir")


def report_files(folder):
    return sorted(f for f in os.listdir(folder) if f.startswith(("PrtFmt", "report", ".printing")))


def contents(folder):
    out = {}
    for f in report_files(folder):
        p = os.path.join(folder, f)
        out[f] = open(p, "rb").read() if os.path.isfile(p) else None
    return out


def paper_reads(pdf, accnu):
    text = subprocess.run(["pdftotext", "-l", "1", pdf, "-"], capture_output=True, text=True).stdout
    return all(want in text for want in (NAME, accnu, "慢性浅表性胃炎"))


def print_round(r, n, pv, reason, why):
    """One print on a full disk, then the same preview with the space back; returns the row after."""
    folder = w.exam_folder(site, NAME)
    pdf = os.path.join(base, "report-%d.pdf" % n)
    before, files_before = row(), contents(folder)
    print("round %d, the row before printing:" % n, before)
    w.fill_up(site, 0, "filler")
    dlg = w.fill_print_dialog(r, pv, pdf)
    r.shot("%d3-print-dialog" % n)
    r.press("push button", "打印(P)", dlg)
    time.sleep(4)
    text, box = w.alert_text(r, skip=("报告预览",))
    print("round %d, printing on a full disk:" % n, text)
    r.shot("%d4-print-full-disk" % n)
    check("round %d: told that the report was not printed, and why (%s)" % (n, reason),
          text is not None and "报告没有打印" in text and why(text))
    if box is not None:
        w.answer(r, box, "确定", "OK")
    check("round %d: no page left: no PDF was written" % n, not os.path.exists(pdf))
    check("round %d: the row is as before" % n, row() == before)
    check("round %d: the folder's report files are as before" % n, contents(folder) == files_before)
    check("round %d: the preview stays open for another try" % n, w.showing(pv))

    os.remove(os.path.join(site, "filler"))
    dlg = w.fill_print_dialog(r, pv, pdf)
    r.press("push button", "打印(P)", dlg)
    time.sleep(6)
    text, box = w.alert_text(r, timeout=3)
    check("round %d: with space again the print says nothing" % n, text is None)
    r.shot("%d5-printed" % n)
    after = row()
    print("round %d, the row after printing:" % n, after)
    check("round %d: the PDF was written and reads the patient, the number and the diagnosis" % n,
          os.path.isfile(pdf) and paper_reads(pdf, after[0]))
    check("round %d: the row is marked printed %d times, with a token of this print" % (n, n),
          after[1] == 1 and after[2] == n and after[3].startswith("胃镜一室|") and after[3] != before[3])
    files = report_files(folder)
    check("round %d: the report files are in the folder, nothing staged" % n,
          files == ["PrtFmt.1.jpg", "PrtFmt.fp3", "PrtFmt.jpg", "report.xml"])
    check("round %d: they are this print's" % n, all(contents(folder)[f] != files_before.get(f) for f in files))
    time.sleep(3)
    served_dir = os.path.join(root, *[p for p in after[4].split("\\") if p])
    local = open(os.path.join(folder, "PrtFmt.1.jpg"), "rb").read()
    served = os.path.join(served_dir, "PrtFmt.1.jpg")
    check("round %d: the file service holds this print's page images" % n,
          os.path.isfile(os.path.join(served_dir, "PrtFmt.jpg")) and os.path.isfile(served)
          and open(served, "rb").read() == local)
    if os.path.isfile(pdf):
        subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", pdf,
                        os.path.join(shots, "%d6-pdf-page" % n)], check=True)
    return after


try:
    w.move_site_to_tmpfs(site)
    mounted = True
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.write_examination(r, NAME, 58)
        # The preview saves the record first; then the disk fills, as another program's files would.
        r.press("push button", "打印预览")
        time.sleep(5)
        r.shot("12-preview")
        print_round(r, 1, r.find("dialog", "报告预览"), "the database is full", lambda t: "disk is full" in t)

        r.press("page tab", "当日列表")
        time.sleep(2)
        check("opened again from the day list", w.open_by_double_click(r, NAME))
        r.press("push button", "打印预览")
        time.sleep(5)
        r.shot("22-preview")
        print_round(r, 2, w.showing_dialog(r, "报告预览"), "no space for the report files", w.no_space)

        log = ""
        for f in sorted(os.listdir(os.path.join(site, "log"))):
            if f.startswith("NJ"):
                log += open(os.path.join(site, "log", f), encoding="utf-8", errors="replace").read()
        folder = w.exam_folder(site, NAME)
        done = [line for line in log.splitlines() if "输出的xml完成!" in line]
        print("the day log's report.xml lines:", *done, sep="\n  ")
        check("the day log names report.xml where it stays, once per print",
              done == [d for d in done if d.endswith("输出的xml完成!" + os.path.join(folder, "report.xml"))]
              and len(done) == 2)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
    if mounted:
        w.leave_tmpfs(site)
sys.exit(0 if check.ok else 1)
