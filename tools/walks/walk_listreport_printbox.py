#!/usr/bin/python3
"""Walk: three patients registered and written, the last with six stills; the case archive searched
for a month and its list ("打印报表", "常规报表", "打印常规报表") printed to a PDF file; then, in the
examination with the six stills, the image print box ("图片打印"): three pictures marked and printed
on A4 to a PDF file. Page 1 of both PDFs is turned into a PNG (pdftoppm) to look at and its text read
back. Usage (from the worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_listreport_printbox.py [build] [work folder]"""
import datetime, os, sqlite3, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-listreport-printbox")
list_pdf = os.path.join(base, "list.pdf")
sheet_pdf = os.path.join(base, "sheet.pdf")
check = w.Checks()
patients = [("周建国", 63), ("吴秀兰", 57), ("孙晓梅", 48)]


def print_preview(run, title, pdf, shot_before, shot_after):
    """The preview window of the title, printed through the print dialog to the PDF file."""
    window = run.find("dialog", title, timeout=20)
    run.shot(shot_before)
    run.press("push button", "打印(P)", w.fill_print_dialog(run, window, pdf))
    time.sleep(5)
    run.shot(shot_after)
    check("the PDF %s was written" % os.path.basename(pdf), os.path.isfile(pdf) and os.path.getsize(pdf) > 1000)
    return window


def menu_entry(run, caption, keys):
    """A pop-up menu's entry: through the accessibility tree where it is there, else by the keys."""
    item = run.s.find(run.app, "menu item", caption, timeout=2)
    if item is not None:
        run.s.press(item)
        return
    for k in keys:
        w.key(k)
        time.sleep(0.5)


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        for name, age in patients:
            w.register(r, name, age)
            if name == patients[-1][0]:
                for _ in range(6):
                    r.press("push button", "采集图像")
                    time.sleep(1.5)
            w.insert_template(r, "胃", "慢性浅表性胃炎")
            r.press("push button", "保存病人")
            time.sleep(2)

        # The case archive, searched for a month.
        r.s.press(w.find_prefix(r, "menu item", "已检列表"))
        time.sleep(4)
        archive = r.find("dialog", "病案管理", timeout=30)
        preset = None
        for n in r.s.walk(archive):
            try:
                if n.getRoleName() == "combo box" and any((c.name or "") == "一月" for c in r.s.walk(n)):
                    preset = n
                    break
            except Exception:
                continue
        # Its list opens on "当天"; "一月" is three further down.
        w.click_node(preset)
        time.sleep(1)
        for k in (116, 116, 116, 36):  # Down, Down, Down, Return
            w.key(k)
            time.sleep(0.4)
        time.sleep(1)
        print("preset now:", preset.name)
        r.press("push button", "查询", archive)
        time.sleep(2)
        r.shot("01-archive-month")
        check("the archive lists the three cases", r.s.find(archive, "label", "共查询到 3 例符合条件的病例", timeout=5))

        r.press("push button", "打印报表", archive)
        time.sleep(1.5)
        r.shot("02-report-popup")
        menu_entry(r, "打印常规报表", (116, 114, 36))  # Down, Right into "常规报表", Return
        time.sleep(4)
        view = print_preview(r, "报表预览", list_pdf, "03-list-preview", "04-list-printed")
        r.press("push button", "关闭", view)
        time.sleep(1)
        r.press("push button", "返回", archive)
        time.sleep(2)

        # The image print box of the examination with the six stills.
        r.s.press(r.find("menu item", "图片打印"))
        time.sleep(3)
        box = r.find("dialog", "图像打印", timeout=20)
        # Every picture of the folder: the six stills and the body diagram the save wrote (bz.jpg).
        tiles = [r.s.find(box, None, "第 %d 幅" % n, timeout=5) for n in range(1, 8)]
        check("the box shows the seven pictures", all(tiles) and r.s.find(box, None, "第 8 幅", timeout=1) is None)
        r.shot("05-printbox")
        marked = (1, 3, 5)  # three stills
        for n in marked:
            w.click_node(tiles[n])
            time.sleep(0.8)
        # Away from the tiles, so that no enlarged view covers them.
        x, y = w.centre(r.find("push button", "载入所有图片", box))
        import pyatspi
        pyatspi.Registry.generateMouseEvent(x, y - 40, "abs")
        time.sleep(1)
        r.shot("06-printbox-marked")
        r.press("push button", "打印", box)
        time.sleep(4)
        print_preview(r, "报告预览", sheet_pdf, "07-sheet-preview", "08-sheet-printed")
        sheet_files = sorted(os.listdir(os.path.join(site, "tmpPrintBox")))
        print("picture sheet folder:", sheet_files)
        check("the sheet folder holds the three marked tiles by index",
              sheet_files == sorted("%d.jpg" % n for n in marked))
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)

db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
row = db.execute("SELECT s.ReportState, s.ImageDir FROM 检查信息 s JOIN 病人信息 p ON p.pid = s.pid "
                 "WHERE p.姓名 = ?", (patients[-1][0],)).fetchone()
print("the sheet's examination:", row)
folder = os.path.join(site, "images", *row[1].strip("\\").split("\\"))
check("the sheet left the examination unprinted", str(row[0]) in ("0", "None", "False", "false"))
check("and wrote no report pages into its folder", not any(f.startswith("PrtFmt") for f in os.listdir(folder)))

today = datetime.date.today()
month_ago = today - datetime.timedelta(days=30)
for pdf, png, wants in (
        (list_pdf, "09-list-pdf-page", [p[0] for p in patients] +
         [today.strftime("%Y-%m-%d"), month_ago.strftime("%Y-%m-%d"), "共3例", "第1页/共1页"]),
        (sheet_pdf, "10-sheet-pdf-page", [patients[-1][0], "内镜所见"])):
    if not os.path.isfile(pdf):
        continue
    subprocess.run(["pdftoppm", "-png", "-r", "80", "-f", "1", "-l", "1", pdf, os.path.join(shots, png)], check=True)
    text = subprocess.run(["pdftotext", "-l", "1", pdf, "-"], capture_output=True, text=True).stdout
    print(os.path.basename(pdf), "page 1:\n", text)
    flat = text.replace(" ", "")
    for want in wants:
        check("%s reads %s" % (os.path.basename(pdf), want), want.replace(" ", "") in flat)
sys.exit(0 if check.ok else 1)
