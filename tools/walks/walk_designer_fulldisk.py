#!/usr/bin/python3
"""Walk: the report designer and the settings file on a full disk. The demo site is moved onto a
small tmpfs of its own. A patient is registered and the report preview opened; its "修改" opens the
page editor and "修改报告格式" the designer on the examination type's template, where the memos that
would not fit the sample examination are marked. The footer is made taller than the page: the
designer refuses and says why. The footer is then set to a height that fits, the tmpfs filled up
(4 KiB left, less than the template) and "保存" pressed: the message names the template, and leaving
without saving keeps it. Then, with not a byte left, the capture card is chosen in the menu (a
settings file write): the message names VQset.ini. With the space back, the template and the settings file are byte for byte as before, and no
temporary file is left beside them.
Needs root for the tmpfs. Usage (from the worktree, after the build):
    /usr/bin/python3 tools/walks/walk_designer_fulldisk.py [build] [work folder]"""
import hashlib, os, subprocess, sys, time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-designer-fulldisk")
check = w.Checks()
template = os.path.join(site, "ReportFormat", "胃镜A4.fr3")
settings = os.path.join(site, "VQset.ini")
mounted = False


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def alert_text(r, timeout=15):
    return w.alert_text(r, ("报告设计 - ", "报告预览", "修改报告页面"), timeout)


def xdo(r, *args):
    subprocess.run(["xdotool"] + list(args), env=r.s.env, check=True)
    time.sleep(0.3)


def set_spin(r, spin, value):
    """Types the value into a spin box and confirms it with Enter, as a hand would."""
    w.click_node(spin)
    time.sleep(0.3)
    xdo(r, "key", "ctrl+a")
    xdo(r, "type", str(value))
    xdo(r, "key", "Return")
    time.sleep(1)


def footer_caption_mm():
    """Where the page footer's caption strip lies on the designer's sheet (mm): bands stand one
    below the other from the top margin, each under a caption strip of 5 mm."""
    page = ET.parse(template).getroot().find("Page")
    y = float(page.get("top"))
    for band in page.findall("Band"):
        if band.get("type") == "PageFooter":
            return float(page.get("left")) + 20, y + 2.5
        y += 5 + float(band.get("height"))
    raise LookupError("no page footer")


try:
    w.move_site_to_tmpfs(site)
    mounted = True
    before = {}
    r = w.Run(build, site, shots)
    try:
        r.login()
        w.register(r, "欧阳明华", 56)
        r.press("push button", "打印预览")
        time.sleep(5)
        preview = r.find("dialog", "报告预览", timeout=20)
        r.s.press(w.find_prefix(r, "push button", "修改", root=preview))
        time.sleep(3)
        editor = r.find("dialog", "修改报告页面", timeout=20)
        r.s.press(r.find("push button", "修改报告格式", editor))
        time.sleep(4)
        designer = r.find("dialog", "报告设计 - 胃镜A4.fr3", timeout=30)
        note = r.find("label", None, designer, contains="样例数据")
        print("sample note:", note.name)
        check("the designer names the memos that would not fit the sample", "放不下原字号" in note.name)
        r.shot("01-designer-sample-marks")

        # The footer is the last band, below the window: scrolled down, a click on its caption makes
        # it the current band.
        import pyatspi
        bars = [n for n in r.s.walk(designer) if n.getRoleName() == "scroll bar" and w.showing(n)]
        for bar in bars:
            e = bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if e.width > e.height:
                continue
            v = bar.queryValue()
            v.currentValue = v.maximumValue
        time.sleep(1)
        canvas = r.find(None, "设计页面", designer)
        ext = canvas.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        k = 96 / 25.4
        x_mm, y_mm = footer_caption_mm()
        print("sheet at", ext.x, ext.y, ext.width, ext.height, "footer caption at", x_mm, y_mm)
        w.click(int(ext.x + x_mm * k), int(ext.y + y_mm * k))
        time.sleep(1)
        band = [n.name for n in r.s.walk(designer) if (n.name or "").startswith("区域属性")]
        print("band box:", band)
        r.shot("02-footer-chosen")
        check("the footer is the current band", band == ["区域属性 - 页脚"])
        height = r.find("spin button", "高度", designer)
        set_spin(r, height, 300)
        text, box = alert_text(r)
        print("refusal:", text)
        check("the footer taller than the page is refused, naming the band",
              text is not None and "PageFooter" in text and "过高" in text)
        r.shot("03-footer-refused")
        w.answer(r, box, "确定", "OK")
        check("the refused height is not taken", "300" not in r.text_of(height))

        # A height that leaves room is taken; the template is modified now.
        set_spin(r, height, 12)
        # The files as they are before the disk fills (the program writes the settings file itself
        # while it runs).
        before = {p: digest(p) for p in (template, settings)}
        w.fill_up(site, 4096, "filler")
        r.s.press(r.find("push button", "保存", designer))
        time.sleep(1.5)
        text, box = alert_text(r)
        print("template save:", text)
        check("the failed save names the template and the reason",
              text is not None and "胃镜A4.fr3" in text and w.no_space(text))
        r.shot("04-template-save-full-disk")
        w.answer(r, box, "确定", "OK")
        check("the designer is still open with its change", w.showing(designer) and designer.name.endswith("*"))
        r.s.press(r.find("push button", "关闭", designer))
        time.sleep(1.5)
        text, box = alert_text(r)
        print("leaving:", text)
        w.answer(r, box, "否", "No")
        time.sleep(2)
        r.shot("05-back-in-the-preview")
        preview = r.find("dialog", "报告预览", timeout=10)
        for name in ("退出", "关闭"):
            b = r.s.find(preview, "push button", name, timeout=2)
            if b is not None:
                r.s.press(b)
                break
        time.sleep(2)

        # The settings file (smaller than 4 KiB): choosing the capture card writes it, on a disk
        # without a byte left.
        w.fill_up(site, 0, "filler2")
        item = r.find("menu item", "DGC133")
        try:
            item.queryAction().doAction(0)
        except Exception as e:  # noqa: BLE001
            if "reply" not in str(e):
                raise
        time.sleep(1.5)
        text, box = alert_text(r)
        print("settings save:", text)
        check("the failed settings write names VQset.ini and the reason",
              text is not None and "VQset.ini" in text and w.no_space(text))
        r.shot("06-settings-save-full-disk")
        if box is not None:
            w.answer(r, box, "确定", "OK")
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
    if mounted:
        for name in ("filler", "filler2"):
            if os.path.exists(os.path.join(site, name)):
                os.remove(os.path.join(site, name))
        after = {p: digest(p) for p in (template, settings)}
        for p in before:
            check("%s is byte for byte as before" % os.path.basename(p), after[p] == before[p])
        names = os.listdir(os.path.join(site, "ReportFormat")) + os.listdir(site)
        left = [n for n in names if ".fr3." in n or ".ini." in n or n.endswith((".part", ".tmp"))]
        print("temporary files beside them:", left)
        check("no temporary file is left", not left)
        w.move_site_back_to_disk(site)
sys.exit(0 if check.ok else 1)
