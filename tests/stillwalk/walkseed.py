"""The room's capture examination that the still walks start with: 王小明, marked for capture and
writing in 胃镜一室, with a folder named after the time. Returns the folder as the record keeps it."""
import datetime, os, sqlite3


def seed_capture_exam(site):
    now = datetime.datetime.now()
    folder = now.strftime("\\%Y\\%m\\%d\\%H%M%S") + "000"
    db = sqlite3.connect(os.path.join(site, "data", "scopedesk.db"))
    stamp = now.strftime("%Y-%m-%d %H:%M:%S.000")
    db.execute("INSERT INTO 病人信息 (姓名, 性别, 年龄) VALUES ('王小明', '男', 45)")
    db.execute("INSERT INTO 检查信息 (pid, 档案号, 检查类型, LastEditRoom, LastEditDate, 检查日期, capReportstatus, "
               "WeriteReportStatus, ImageDir) SELECT max(pid), ?, '胃镜', '胃镜一室', ?, ?, 1, 1, ? FROM 病人信息",
               (now.strftime("W%Y%m%d%H%M"), stamp, stamp, folder))
    db.commit()
    db.close()
    return folder
