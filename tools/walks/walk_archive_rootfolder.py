#!/usr/bin/python3
"""Walk: two examinations with a still each, on disk and on the file service; the second's ImageDir
is then the root text "\\" (a row broken elsewhere). Deleting that case from the case archive
("已检列表", "查询", its row, "删除", "是") removes its row, says that no picture file was deleted,
and leaves the other examination's files on disk and on the file service. Usage (from the
worktree, after tools/build):
    /usr/bin/python3 tools/walks/walk_archive_rootfolder.py [build] [work folder]"""
import os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import walklib as w  # noqa: E402

build, base, site, root, shots, svc = w.setup("/tmp/walk-archive-rootfolder")
check = w.Checks()


def db():
    return sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))


def below(top, folder):
    return os.path.join(top, *folder.strip("\\").split("\\"))


try:
    r = w.Run(build, site, shots)
    try:
        r.login()
        for name in ("王建国", "赵丽华"):
            w.register(r, name, 50)
            r.press("push button", "采集图像")
            time.sleep(4)
            if w.save_if_changed(r):
                time.sleep(2)
        r.shot("01-two-examinations")
        with db() as c:
            rows = c.execute("SELECT 档案号, ImageDir, StudyId FROM 检查档案 ORDER BY StudyId").fetchall()
        print("examinations:", rows)
        (kept_no, kept_dir, _), (gone_no, gone_dir, gone_id) = rows[-2], rows[-1]
        check("each examination has a folder of its own", kept_dir != gone_dir)
        kept_local, kept_remote = below(os.path.join(site, "images"), kept_dir), below(root, kept_dir)
        gone_local, gone_remote = below(os.path.join(site, "images"), gone_dir), below(root, gone_dir)
        local_before = w.files_below(os.path.join(site, "images"))
        remote_before = w.files_below(root)
        print("local before:", local_before)
        print("service before:", remote_before)
        stills = [f for f in w.files_below(kept_local) if f.endswith(".jpg") and f != "bz.jpg"]
        check("the kept examination's still is on disk", len(stills) == 1)
        check("and on the file service", w.files_below(kept_remote) == stills)
        check("the other's still is on the file service", len(w.files_below(gone_remote)) == 1)

        # The second examination's folder text becomes the root, as a row broken elsewhere holds it.
        with db() as c:
            c.execute("UPDATE 检查信息 SET ImageDir = ? WHERE StudyId = ?", ("\\", gone_id))

        r.s.press(w.find_prefix(r, "menu item", "已检列表"))
        time.sleep(4)
        archive = r.find("dialog", "病案管理", timeout=30)
        r.press("push button", "查询", archive)
        time.sleep(2)
        r.shot("02-archive-lists-both")
        hit = r.find("table cell", gone_no, archive)
        w.click_node(hit)
        time.sleep(0.5)
        r.press("push button", "删除", archive)
        time.sleep(1)
        r.shot("03-delete-question")
        r.s.press(w.find_prefix(r, "push button", "是"))
        time.sleep(3)
        r.shot("04-files-not-deleted-message")
        texts = r.s.texts(r.app)
        said = [t for t in texts if "图像文件未删除" in t]
        print("message:", said[:1])
        check("the operator is told no picture file was deleted", bool(said) and "不是" in said[0])
        check("the message is a box of its own", r.s.find(r.app, "alert", timeout=3) is not None)
        w.key(36)  # Return: its default button
        time.sleep(2)
        r.shot("05-archive-after-delete")
        with db() as c:
            left = c.execute("SELECT count(*) FROM 检查信息 WHERE StudyId = ?", (gone_id,)).fetchone()[0]
            kept_row = c.execute("SELECT count(*) FROM 检查信息 WHERE 档案号 = ?", (kept_no,)).fetchone()[0]
        check("the broken case's row is gone", left == 0)
        check("the other case's row stays", kept_row == 1)
        # Ferrylink runs on its own; give a wrongly started delete time to arrive.
        time.sleep(3)
        local_after = w.files_below(os.path.join(site, "images"))
        remote_after = w.files_below(root)
        print("local after:", local_after)
        print("service after:", remote_after)
        check("every file on disk stays", local_after == local_before)
        check("every file on the file service stays", remote_after == remote_before)
        r.press("push button", "返回", archive)
        time.sleep(1)
    finally:
        r.close(wait=False)
finally:
    w.stop(svc)
    service_log = w.service_log(site)
    print(service_log)
    check("the file service was sent no delete", "DeleteFile" not in service_log)
sys.exit(0 if check.ok else 1)
