#!/usr/bin/python3
"""Walk: the picture sheet and the paper, as an operator would. A patient is registered, a still
captured, the findings written from a template and the record saved. Then:
  1. another name is typed into the name field and not saved; "图片打印", a still marked, "打印": the
     sheet's preview and its PDF name the patient as the examination keeps him, not the typed name,
     and the examination stays unprinted, without report pages;
  2. the typed name taken back, "打印预览" and "打印" to a PDF file on a small tmpfs of its own that is
     full (the paper's disk, not the examination's): the operator is told that the report was not
     printed and why, that disk holds no PDF, and the row and the folder are as before; printed to a
     file on the disk the same preview then prints and the row is marked.
Needs root for the tmpfs. Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_sheet_paper.py [build] [work folder]"""
import os, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-sheet-paper")
check = w.Checks()
NAME, TYPED = "郑丽华", "王某某"
paper_disk = os.path.join(base, "paper")
mounted = False


def row():
    return w.exam_row(os.path.join(site, "data", "scopedesk.db"), NAME,
                      "coalesce(s.ReportState, 0), coalesce(s.PrintedCount, 0), coalesce(s.PrintToken, '')")


def report_files():
    folder = w.exam_folder(site, NAME)
    return sorted(f for f in os.listdir(folder) if f.startswith(("PrtFmt", "report", ".printing")))


def pdf_text(pdf):
    return subprocess.run(["pdftotext", "-l", "1", pdf, "-"], capture_output=True, text=True).stdout


def away_from_tiles(r, box):
    """The pointer off the tiles, so that no enlarged view covers them."""
    import pyatspi
    x, y = w.centre(r.find("push button", "载入所有图片", box))
    pyatspi.Registry.generateMouseEvent(x, y - 40, "abs")
    time.sleep(1)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.write_examination(r, NAME, 52)
        before = row()
        print("the row after the save:", before)

        # 1. The picture sheet with another name typed and not saved.
        name_field = w.field_after(r, "姓名:")
        r.s.type_into(name_field, TYPED)
        time.sleep(1)
        r.shot("02-name-typed")
        r.s.press(r.find("menu item", "图片打印"))
        time.sleep(3)
        box = r.find("dialog", "图像打印", timeout=20)
        # The still (the first tile is the body diagram the save wrote, bz.jpg).
        w.click_node(r.s.find(box, None, "第 2 幅", timeout=5))
        time.sleep(0.8)
        away_from_tiles(r, box)
        r.shot("03-printbox-marked")
        r.press("push button", "打印", box)
        time.sleep(4)
        sheet = r.find("dialog", "报告预览", timeout=20)
        r.shot("04-sheet-preview")
        sheet_pdf = os.path.join(base, "sheet.pdf")
        r.press("push button", "打印(P)", w.fill_print_dialog(r, sheet, sheet_pdf))
        time.sleep(5)
        text = pdf_text(sheet_pdf) if os.path.isfile(sheet_pdf) else ""
        print("the sheet's page 1:\n", text)
        check("the sheet names the examination's patient", NAME in text)
        check("and not the name typed into the field", TYPED not in text)
        check("the sheet left the examination unprinted", row() == before)
        check("and wrote no report pages into its folder", report_files() == [])
        if os.path.isfile(sheet_pdf):
            subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", sheet_pdf,
                            os.path.join(shots, "05-sheet-pdf")], check=True)
        w.click_node(r.find("label", "打印格式", box))
        w.key(9)  # Escape closes the box
        time.sleep(1)
        check("the image print box is closed", not w.showing(box))

        # 2. The paper's disk full.
        r.s.type_into(name_field, NAME)
        time.sleep(1)
        os.makedirs(paper_disk, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", paper_disk], check=True)
        mounted = True
        w.fill_up(paper_disk, 4096, "filler")
        r.press("push button", "打印预览")
        time.sleep(5)
        pv = r.find("dialog", "报告预览", timeout=20)
        before = row()
        files_before = report_files()
        print("the row before printing:", before, files_before)
        full_pdf = os.path.join(paper_disk, "report.pdf")
        r.press("push button", "打印(P)", w.fill_print_dialog(r, pv, full_pdf))
        time.sleep(4)
        text, alert = w.alert_text(r, skip=("报告预览", "图像打印"))
        print("printing to the full disk:", text)
        r.shot("06-paper-disk-full")
        check("told that the report was not printed, naming the file and the full disk",
              text is not None and "报告没有打印" in text and "report.pdf" in text and w.no_space(text))
        if alert is not None:
            w.answer(r, alert, "确定", "OK")
        check("the paper's disk holds no PDF, not even a short one", sorted(os.listdir(paper_disk)) == ["filler"])
        check("the row is as before", row() == before)
        check("the folder's report files are as before", report_files() == files_before)
        check("the preview stays open for another try", w.showing(pv))

        pdf = os.path.join(base, "report.pdf")
        r.press("push button", "打印(P)", w.fill_print_dialog(r, pv, pdf))
        time.sleep(6)
        text, alert = w.alert_text(r, timeout=3)
        check("printed to the disk it says nothing", text is None)
        r.shot("07-printed")
        after = row()
        print("the row after printing:", after)
        check("the PDF was written and names the patient", os.path.isfile(pdf) and NAME in pdf_text(pdf))
        check("the row is marked printed once, with a token of this print",
              after[0] == 1 and after[1] == 1 and after[2].startswith("胃镜一室|"))
        check("the report files are in the folder", report_files() == ["PrtFmt.1.jpg", "PrtFmt.fp3", "PrtFmt.jpg",
                                                                       "report.xml"])
        if os.path.isfile(pdf):
            subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", pdf,
                            os.path.join(shots, "08-report-pdf")], check=True)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
    if mounted:
        subprocess.run(["umount", "-l", paper_disk], check=False)
sys.exit(0 if check.ok else 1)
