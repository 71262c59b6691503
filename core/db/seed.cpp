/*
 * Writes the starting rows of a site in one transaction: examination types with their templates,
 * fees and specimens, the room, its administrator, queue, priorities, settings and list columns.
 * SeedSite drives everything and hands one Inserter to the demo helpers, which add invented
 * patients, queue entries and registrations when demoQueue is set. The Inserter keeps the first
 * error and turns later calls into no-ops, so the steps run on unchecked and the outcome is
 * decided once at the end, by commit or rollback. Order matters, because later rows need keys the
 * database assigned to earlier ones, and these are read back by query.
 */
#include "core/db/seed.h"

#include "core/db/password.h"
#include "core/db/schema.h"
#include "core/db/serverconfig.h"

#include <QDateTime>
#include <QHostInfo>
#include <QSqlError>
#include "core/db/query.h"
#include <QUuid>
#include <QVariantList>

namespace {

// Runs the inserts and key look-ups of one seeding and remembers the first failure in error. An
// empty error means "go on", so callers may ignore the results of row() and scalar() as long as
// error is checked before the commit.
struct Inserter {
    QSqlDatabase db;
    QString error;
    // Builds one parameterised INSERT: table "queue_duiLie" with the column "dlname" becomes
    // INSERT INTO queue_duiLie (dlname) VALUES (?). Table and column names go into the text as
    // they stand, so they must be fixed names from the code; only values are bound. cols and
    // values must agree in number and order, since the marks are counted from cols.
    bool row(const QString& table, const QStringList& cols, const QVariantList& values) {
        // After a failure nothing more is sent. On PostgreSQL a failed statement blocks the rest
        // of the transaction, so going on would only replace the real cause with follow-up errors.
        if (!error.isEmpty())
            return false;
        DbQuery q(db);
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            // The table name in front keeps error non-empty even if the driver gives no text, and
            // it tells which of the many inserts failed.
            error = table + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
        return true;
    }
    // Returns the first column of the first row, used mainly to fetch the key of a row just
    // inserted. After an earlier failure it returns an empty QVariant without querying; that value
    // may be passed on to row(), which then does nothing either.
    QVariant scalar(const QString& sql, const QVariantList& values) {
        if (!error.isEmpty())
            return QVariant();
        DbQuery q(db);
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next()) {
            error = q.lastError().text();
            return QVariant();
        }
        return q.value(0);
    }
};

// One examination type with everything SeedSite derives from it. The name is also the key by which
// templateBranches() and specimenTemplates() choose their content, so renaming a type here without
// changing them leaves it without either.
struct ExamType {
    QString name, prefix, title, model, modality;
    struct Item {
        QString name, code;
        int fee;
    };
    // The order counts: SeedSite numbers the items on from type to type, so 胃镜 gets 1 and 2, 肠镜 3
    // and 4, and the demo's 骨髓检查 5.
    QList<Item> items; // the body parts with their fee in yuan
};

// A first template tree, so the typical templates are not empty on first use.
struct TemplateLeaf {
    // The three texts are UTF-8 literals and must be read with QString::fromUtf8; findings goes to
    // 内容A and diagnosis to 内容B of the table 模板.
    const char* title;
    const char* findings;
    const char* diagnosis;
};
struct TemplateBranch {
    const char* title;
    QList<TemplateLeaf> leaves;
};

// Chooses the tree by the exact type name. A type without a case here, such as 骨髓检查, gets an empty
// list, and SeedSite then writes only its root node.
QList<TemplateBranch> templateBranches(const QString& type) {
    if (type == QStringLiteral("胃镜"))
        return {
            {"食管",
             {{"正常食管", "食管黏膜光滑，色泽正常，血管纹理清晰，蠕动良好，齿状线清晰。",
               "食管未见明显异常"},
              {"反流性食管炎", "食管下段齿状线上方见条状黏膜糜烂，长径小于5mm，相互不融合，贲门口松弛。",
               "反流性食管炎(LA-A级)"}}},
            {"胃",
             {{"慢性浅表性胃炎",
               "胃底黏液湖清，胃体黏膜光滑，胃窦黏膜红白相间，以红为主，散在点片状充血，幽门圆，开闭好。",
               "慢性浅表性胃炎"},
              {"慢性萎缩性胃炎", "胃窦黏膜红白相间，以白为主，黏膜变薄，可见树枝状血管透见。",
               "慢性萎缩性胃炎"},
              {"胃溃疡", "胃角见一约0.8cm×0.6cm溃疡，底覆白苔，周边黏膜充血水肿，活检2块。",
               "胃角溃疡(A1期)，性质待病理"}}},
            {"十二指肠",
             {{"十二指肠球部溃疡", "十二指肠球部前壁见一约0.5cm溃疡，底覆薄白苔，周边黏膜充血水肿。",
               "十二指肠球部溃疡(A2期)"}}},
        };
    if (type == QStringLiteral("肠镜"))
        return {
            {"结肠",
             {{"正常结肠", "进镜至回盲部，所见结肠黏膜光滑，血管纹理清晰，未见糜烂、溃疡及新生物。",
               "结肠镜检查未见明显异常"},
              {"结肠息肉", "乙状结肠见一约0.6cm广基息肉，表面光滑，予以活检钳除。", "乙状结肠息肉(已钳除)"}}},
            {"直肠",
             {{"直肠炎", "直肠黏膜充血水肿，散在点状糜烂，血管纹理模糊。", "直肠炎"},
              {"内痔", "退镜至肛门口，倒镜见齿状线上方黏膜隆起，呈暗紫色。", "内痔"}}},
        };
    return {};
}

// The types every site starts with. The first one matters beyond its place in the list: SeedSite
// makes it the room's default type. The list is built once and shared by reference, so callers
// must not expect a copy of their own.
const QList<ExamType>& seedTypes() {
    static const QList<ExamType> types = {
        {QStringLiteral("胃镜"),
         QStringLiteral("W"),
         QStringLiteral("电子胃镜检查报告"),
         QStringLiteral("电子胃镜一号"),
         QStringLiteral("ES"),
         {{QStringLiteral("胃镜检查"), QStringLiteral("W001"), 180},
          {QStringLiteral("无痛胃镜"), QStringLiteral("W002"), 460}}},
        {QStringLiteral("肠镜"),
         QStringLiteral("C"),
         QStringLiteral("电子结肠镜检查报告"),
         QStringLiteral("电子肠镜一号"),
         QStringLiteral("ES"),
         {{QStringLiteral("结肠镜检查"), QStringLiteral("C001"), 260},
          {QStringLiteral("无痛肠镜"), QStringLiteral("C002"), 580}}},
    };
    return types;
}

// The demo also shows the bone-marrow examination, whose room uses the cell counter.
const QList<ExamType>& demoTypes() {
    // The initialiser runs once, copies seedTypes() and appends to the copy, so the ordinary list
    // stays as it is and 胃镜 remains first, and with it the default type, for the demo too.
    static const QList<ExamType> types = [] {
        QList<ExamType> t = seedTypes();
        t.append({QStringLiteral("骨髓检查"),
                  QStringLiteral("GS"),
                  QStringLiteral("骨髓细胞学检查报告"),
                  QStringLiteral("显微镜一号"),
                  QStringLiteral("OT"),
                  {{QStringLiteral("骨髓涂片检查"), QStringLiteral("G001"), 120}}});
        return t;
    }();
    return types;
}

// The specimen templates of a type (part, name): one for every site, more for the demo.
QList<QPair<QString, QString>> specimenTemplates(const QString& type, bool demo) {
    // Pairs are (part, specimen name). SeedSite derives the unit from the name, 张 for 骨髓涂片 and 块
    // for the rest, so a new kind of smear under another name would be counted in 块.
    QList<QPair<QString, QString>> out;
    const QString tissue = QStringLiteral("活检组织");
    if (type == QStringLiteral("胃镜")) {
        out << qMakePair(QStringLiteral("胃窦"), tissue);
        if (demo)
            out << qMakePair(QStringLiteral("胃体"), tissue) << qMakePair(QStringLiteral("胃角"), tissue)
                << qMakePair(QStringLiteral("十二指肠球部"), tissue) << qMakePair(QStringLiteral("食管"), tissue);
    } else if (type == QStringLiteral("肠镜")) {
        out << qMakePair(QStringLiteral("乙状结肠"), tissue);
        if (demo)
            out << qMakePair(QStringLiteral("直肠"), tissue) << qMakePair(QStringLiteral("回盲部"), tissue)
                << qMakePair(QStringLiteral("横结肠"), QStringLiteral("息肉"));
    } else if (demo && type == QStringLiteral("骨髓检查")) {
        out << qMakePair(QStringLiteral("髂后上棘"), QStringLiteral("骨髓涂片"));
    }
    return out;
}

// The demo site's waiting room: the common room, a second queue and twelve entries of today with
// every kind the lists tell apart (emergency, appointments, the common room, another queue).
void seedDemoQueue(Inserter& ins, const QVariant& dlid, const QVariant& roomid) {
    // SeedSite has already read the room's own dlid and roomid before this insert. Were the order
    // reversed, its max() look-ups would find this second queue or the common room instead.
    ins.row(QStringLiteral("queue_duiLie"), {"dlname"}, {QStringLiteral("肠镜")});
    const QVariant colonQueue = ins.scalar(QStringLiteral("SELECT max(dlid) FROM queue_duiLie"), {});
    ins.row(QStringLiteral("queue_room"), {"roomBianHao", "roomName", "DisplayOrder", "status", "dlid"},
            {QStringLiteral("00"), QStringLiteral("公共诊室"), 0, QStringLiteral("空闲"), dlid});
    const QVariant common = ins.scalar(QStringLiteral("SELECT max(roomid) FROM queue_room"), {});
    // Fetches a priority's key by its name. The three priorities must already be in
    // Queue_YouXianJi, which is why SeedSite inserts them before it calls this function.
    auto yx = [&ins](const char* name) {
        return ins.scalar(QStringLiteral("SELECT yxid FROM Queue_YouXianJi WHERE yxjName = ?"),
                          {QString::fromUtf8(name)});
    };
    const QVariant normal = yx("普通"), urgent = yx("急诊"), bladder = yx("憋尿");
    const QDateTime now = QDateTime::currentDateTime();
    struct Entry {
        const char *number, *name, *sex, *age;
        QVariant room, queue, priority;
        // Minutes from now, and negative values are allowed: 30 is an appointment still to come,
        // -20 one whose time has passed.
        int appointmentMinutes; // 0: no appointment
        const char *outpatient, *inpatient, *items;
    };
    const Entry entries[] = {
        {"A001", "王建国", "男", "56", roomid, dlid, normal, 0, "MZ1001", "", "胃镜检查|幽门螺杆菌检测"},
        {"A002", "李秀英", "女", "43", roomid, dlid, normal, 0, "MZ1002", "", "胃镜检查"},
        {"A003", "张伟", "男", "38", roomid, dlid, bladder, 0, "MZ1003", "", "胃镜检查"},
        {"A004", "刘芳", "女", "61", roomid, dlid, urgent, 0, "", "ZY2004", "急诊胃镜"},
        {"A005", "陈明", "男", "29", common, dlid, normal, 0, "MZ1005", "", "胃镜检查"},
        {"A006", "杨丽", "女", "52", roomid, dlid, normal, 30, "MZ1006", "", "无痛胃镜"},
        {"A007", "赵强", "男", "47", roomid, dlid, normal, -20, "MZ1007", "", "胃镜检查"},
        {"A008", "黄静", "女", "35", roomid, dlid, normal, 0, "MZ1008", "ZY2008", "胃镜检查"},
        {"A009", "周杰", "男", "66", common, dlid, normal, 0, "MZ1009", "", "胃镜检查|活检"},
        {"A010", "吴敏", "女", "58", roomid, dlid, normal, 0, "", "", "胃镜检查"},
        {"B001", "徐磊", "男", "50", roomid, colonQueue, normal, 0, "MZ3001", "", "肠镜检查"},
        {"B002", "孙燕", "女", "45", roomid, colonQueue, normal, 0, "MZ3002", "", "肠镜检查"},
    };
    int i = 0;
    for (const Entry& e : entries) {
        // Spaces the registrations four minutes apart, oldest first: the first entry has i = 0 and
        // was registered 60 minutes ago, the twelfth has i = 11 and 60 - 44 = 16 minutes ago. All
        // therefore lie in the past, in the order of their numbers within each queue.
        const QDateTime registered = now.addSecs(-60 * (60 - 4 * i++));
        // An appointment sets IsPred to 1 and puts its own time into statTime; for the others
        // statTime is the time of registration. LastEditDate holds the registration time in both
        // cases, so the two columns differ only for appointments.
        ins.row(QStringLiteral("Queue_ZiDuiLie"),
                {"PaiDuiHao", "patientname", "sex", "age", "ageunit", "roomid", "dlid", "yxid", "hjstate",
                 "PDStatite", "IsPred", "statTime", "menzhenhao", "ZhuYuanHao", "items", "CheckPart",
                 "LinChuang_Keshi", "linchuang_Doctor", "LastEditDate"},
                {QString::fromUtf8(e.number), QString::fromUtf8(e.name), QString::fromUtf8(e.sex),
                 QString::fromUtf8(e.age), QStringLiteral("岁"), e.room, e.queue, e.priority, 0,
                 QStringLiteral("排队中"), e.appointmentMinutes ? 1 : 0,
                 DbDateTime(e.appointmentMinutes ? now.addSecs(60 * e.appointmentMinutes) : registered),
                 QString::fromUtf8(e.outpatient), QString::fromUtf8(e.inpatient), QString::fromUtf8(e.items),
                 QStringLiteral("胃"), QStringLiteral("消化内科"), QStringLiteral("李医生"),
                 DbDateTime(registered)});
    }
}

// The demo site's outside registrations: a dozen of today for the registration list, with every
// state, both departments, men, women and a baby.
void seedDemoRegistrations(Inserter& ins) {
    const QDateTime now = QDateTime::currentDateTime();
    // Counted from 7:30 of today and not from the present time, so the rows fall on today's date
    // whenever the seeding runs. Early in the day some of them lie in the future.
    const QDateTime morning(now.date(), QTime(7, 30));
    struct Registration {
        const char *name, *sex, *age, *unit, *department, *item, *outpatient, *inpatient, *complaint;
        // Written to JCState as it stands. State 1 also fills yu_date and yy_time; 0 and 2 leave
        // them without a time.
        int state;
    };
    const Registration rows[] = {
        {"郑浩", "男", "45", "岁", "胃镜", "胃镜检查", "MZ5001", "", "反酸、烧心半年", 0},
        {"冯婷", "女", "32", "岁", "胃镜", "无痛胃镜", "MZ5002", "", "上腹隐痛", 0},
        {"何军", "男", "67", "岁", "肠镜", "结肠镜检查", "", "ZY6003", "便血两周", 1},
        {"许丹", "女", "51", "岁", "胃镜", "胃镜检查", "MZ5004", "", "吞咽不适", 0},
        {"曹阳", "男", "28", "岁", "肠镜", "无痛肠镜", "MZ5005", "", "腹泻三月", 2},
        {"韩雪", "女", "39", "岁", "胃镜", "胃镜检查", "MZ5006", "", "体检发现幽门螺杆菌阳性", 0},
        {"唐亮", "男", "58", "岁", "胃镜", "胃镜检查", "", "ZY6007", "黑便", 1},
        {"谢芳", "女", "62", "岁", "肠镜", "结肠镜检查", "MZ5008", "", "大便习惯改变", 0},
        {"宋伟", "男", "73", "岁", "胃镜", "胃镜检查", "MZ5009", "", "消瘦、纳差", 2},
        {"罗敏", "女", "44", "岁", "胃镜", "无痛胃镜", "MZ5010", "", "复查胃息肉", 0},
        {"梁子涵", "男", "8", "月", "胃镜", "胃镜检查", "MZ5011", "", "呕吐、拒食", 0},
        {"林娜", "女", "36", "岁", "肠镜", "结肠镜检查", "MZ5012", "", "腹痛待查", 1},
    };
    int i = 0;
    for (const Registration& r : rows) {
        ++i;
        // Twelve minutes apart: i is raised before use, so the first row is registered at 7:42 and
        // the twelfth at 9:54.
        const QDateTime registered = morning.addSecs(12 * 60 * i);
        // The prefix DJ, the day and the counter padded to three digits, so the third row ends in
        // 003. The padding gives the numbers one length, and sorting them as text keeps their
        // order.
        const QString number = QStringLiteral("DJ%1%2").arg(now.toString(QStringLiteral("yyyyMMdd"))).arg(i, 3, 10,
                                                                                                           QLatin1Char('0'));
        // Several values follow from few fields. A filled inpatient number makes the row an
        // inpatient with ward and bed; the third row gets bed 10 + 3 = 13. Every third row is paid
        // by 医保. State 1 puts the appointment three hours after registration, so the third row,
        // registered at 8:06, gets 11:06 in both yu_date and yy_time. The other states bind a null
        // typed as text to yu_date.
        ins.row(QStringLiteral("登记信息"),
                {"Accnu", "brxm", "sex", "Age", "AgeUnit", "BingQu", "Bed_Hao", "HisItemName", "menzhenhao",
                 "ZhuYuanHao", "blCardid", "MoneyS", "HisSQDNo", "Doctor", "CheckPart", "PatientFrom", "Lczd",
                 "FeiBie", "jzClass", "jzCardid", "sq_date", "DJ_date", "yu_date", "yy_time", "PatientID",
                 "JCState", "ExamClass", "ksmc", "FullHisNo", "phone", "ybkh", "Address", "lczz", "idcardno",
                 "sq_keshi", "sq_doctor", "modality"},
                {number, QString::fromUtf8(r.name), QString::fromUtf8(r.sex), QString::fromUtf8(r.age),
                 QString::fromUtf8(r.unit), *r.inpatient ? QStringLiteral("消化内科病区") : QString(),
                 *r.inpatient ? QString::number(10 + i) : QString(), QString::fromUtf8(r.item),
                 QString::fromUtf8(r.outpatient), QString::fromUtf8(r.inpatient),
                 QStringLiteral("BL%1").arg(7000 + i), 260, QStringLiteral("SQ%1").arg(number),
                 QStringLiteral("周医生"), QString::fromUtf8(r.department) == QStringLiteral("肠镜")
                                              ? QStringLiteral("结肠")
                                              : QStringLiteral("胃"),
                 *r.inpatient ? QStringLiteral("住院") : QStringLiteral("门诊"),
                 QString::fromUtf8(r.complaint) + QStringLiteral("待查"), i % 3 == 0 ? QStringLiteral("医保") : QStringLiteral("自费"),
                 *r.inpatient ? QStringLiteral("住院") : QStringLiteral("门诊"), QStringLiteral("JZ%1").arg(8000 + i),
                 DbDateTime(registered.addDays(-1)), DbDateTime(registered),
                 r.state == 1 ? DbDateTime(registered.addSecs(3 * 3600)) : QVariant(QMetaType::fromType<QString>()),
                 r.state == 1 ? registered.addSecs(3 * 3600).toString(QStringLiteral("HH:mm")) : QString(),
                 QStringLiteral("P%1").arg(90000 + i), r.state, QString::fromUtf8(r.department),
                 QString::fromUtf8(r.department), QStringLiteral("H%1").arg(30000 + i),
                 QStringLiteral("1390000%1").arg(1000 + i), QStringLiteral("YB%1").arg(40000 + i),
                 QStringLiteral("南关区人民大街%1号").arg(100 + i), QString::fromUtf8(r.complaint),
                 QStringLiteral("BL%1").arg(7000 + i), QStringLiteral("消化内科"), QStringLiteral("刘医生"),
                 QStringLiteral("ES")});
    }
    // One registration of another room's modality, which the list never shows.
    ins.row(QStringLiteral("登记信息"), {"Accnu", "brxm", "sex", "Age", "AgeUnit", "DJ_date", "JCState", "ksmc", "modality"},
            {QStringLiteral("US%1").arg(now.toString(QStringLiteral("yyyyMMdd"))), QStringLiteral("周玲"),
             QStringLiteral("女"), QStringLiteral("30"), QStringLiteral("岁"), DbDateTime(morning), 0,
             QStringLiteral("超声"), QStringLiteral("US")});
}

// Patients of earlier visits, each with its examination of some weeks ago, for the returning-visit
// picker. Their numbers carry that month, so they never meet the numbers drawn today.
void seedDemoReturningPatients(Inserter& ins, const QString& room) {
    // Forty days are more than the longest month, so this date lies in an earlier month whatever
    // today is.
    const QDateTime past = QDateTime(QDate::currentDate().addDays(-40), QTime(9, 30));
    struct Patient {
        const char *name, *sex, *age, *phone, *address, *complaint, *diagnosis;
    };
    // The names and sexes are those of the first two entries of the demo queue, each a year
    // younger, so a search for a waiting patient finds an earlier visit.
    const Patient patients[] = {
        {"王建国", "男", "55", "13900001111", "朝阳路18号", "上腹胀痛", "慢性浅表性胃炎"},
        {"李秀英", "女", "42", "13900002222", "青年路6号", "反酸", "反流性食管炎"},
    };
    int i = 0;
    for (const Patient& p : patients) {
        ++i;
        // Half an hour apart, at 10:00 and 10:30. The image folder is made from this time, so
        // equal times would give two examinations the same folder.
        const QDateTime when = past.addSecs(1800 * i);
        ins.row(QStringLiteral("病人信息"), {"姓名", "性别", "年龄", "年龄单位", "电话", "地址", "pguid"},
                {QString::fromUtf8(p.name), QString::fromUtf8(p.sex), QString::fromUtf8(p.age).toInt(),
                 QStringLiteral("岁"), QString::fromUtf8(p.phone), QString::fromUtf8(p.address),
                 QUuid::createUuid().toString()});
        // The examination needs the key of the patient just inserted. Keys are assigned in rising
        // order, so the largest is the newest; another patient must not be inserted between these
        // two statements.
        const QVariant pid = ins.scalar(QStringLiteral("SELECT max(pid) FROM 病人信息"), {});
        // Seeding on 20 May puts the first visit on 10 April at 10:00: its number is W, the year,
        // 04 and 9001, and its folder ends in \04\10\100000000, the time down to milliseconds. 档案号
        // and ImageDir must both stay distinct from row to row, since the schema provides unique
        // indexes for them.
        ins.row(QStringLiteral("检查信息"),
                {"pid", "档案号", "内部编号", "检查类型", "检查日期", "站点标识", "LastEditRoom", "LastEditDate",
                 "Modality", "主诉", "镜下诊断", "ImageDir", "ReportState"},
                {pid, QStringLiteral("W%1%2").arg(when.toString(QStringLiteral("yyyyMM"))).arg(9000 + i), 0,
                 QStringLiteral("胃镜"), DbDateTime(when), room, room, DbDateTime(when), QStringLiteral("ES"),
                 QString::fromUtf8(p.complaint), QString::fromUtf8(p.diagnosis),
                 QStringLiteral("\\%1\\%2").arg(when.toString(QStringLiteral("yyyy\\MM\\dd")),
                                                when.toString(QStringLiteral("hhmmsszzz"))),
                 1});
    }
}

// Field templates of the demo, a few per type for the fields used most.
void seedDemoFieldTemplates(Inserter& ins) {
    // All six cells are text so that one plain array can hold them; the last is turned into a
    // number on insert. It counts within one type, field and class, which is why it starts again
    // at 1.
    const char* const rows[][6] = {
        // type, field, class, title, text, order
        {"胃镜", "主诉", "常用", "上腹痛", "上腹部隐痛不适一月余", "1"},
        {"胃镜", "主诉", "常用", "反酸", "反酸、烧心两周", "2"},
        {"胃镜", "主诉", "复查", "息肉术后", "胃息肉术后三月复查", "1"},
        {"胃镜", "医生建议", "常用", "饮食", "低盐低脂饮食，忌辛辣刺激食物。", "1"},
        {"胃镜", "医生建议", "常用", "复查", "一月后复查胃镜。", "2"},
        {"胃镜", "术前用药", "常用", "表面麻醉", "达克罗宁胶浆10ml口服", "1"},
        {"肠镜", "主诉", "常用", "便血", "间断便血一月", "1"},
        {"肠镜", "主诉", "常用", "排便习惯改变", "排便习惯改变两月", "2"},
        {"肠镜", "医生建议", "常用", "复查", "三年后复查结肠镜。", "1"},
    };
    for (const auto& r : rows)
        ins.row(QStringLiteral("ModGeneal"), {"MType", "MField", "MClass", "MTitle", "MValue", "MDisplayIndex"},
                {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]), QString::fromUtf8(r[3]),
                 QString::fromUtf8(r[4]), QString::fromUtf8(r[5]).toInt()});
}

} // namespace

// Returns the names in the order in which SeedSite inserts them, from the same lists, so a caller
// learns the types without reading the database.
QStringList SeededExamTypes(bool demo) {
    QStringList names;
    for (const ExamType& t : demo ? demoTypes() : seedTypes())
        names << t.name;
    return names;
}

// Only the select list, with no FROM. SeedSite stores it in ServerConfig, and the 当日列表 rows of
// GridShow give titles to three of its columns by name, so the spelling, WeriteReportStatus
// included, has to agree in both places.
QString DefaultTodayListClause() {
    return QStringLiteral("select studyid, 姓名, 档案号, 内部编号, 性别, 年龄, 检查日期, ReportState, "
                          "PrintedCount as 打印次数, capReportstatus, WeriteReportStatus");
}

// Needs the tables to exist already and does not look for rows of an earlier seeding, so it
// belongs to a database not yet seeded. False means that the password was empty, the transaction
// did not begin, a statement failed or the commit failed; error may be null.
bool SeedSite(QSqlDatabase db, const SiteSeed& s, QString* error) {
    // Checked before the transaction begins, so this refusal needs no rollback and leaves the
    // database untouched.
    if (s.adminPassword.isEmpty()) {
        if (error)
            *error = QStringLiteral("管理员密码不能为空");
        return false;
    }
    const QList<ExamType> types = s.demoQueue ? demoTypes() : seedTypes();
    QStringList typeNames;
    for (const ExamType& t : types)
        typeNames << t.name;

    if (!DbBegin(db, error))
        return false;
    Inserter ins{db, {}};
    // Runs on over all types instead of starting again, which gives the items one common display
    // order.
    int order = 0;
    for (const ExamType& t : types) {
        ins.row(QStringLiteral("检查类型"),
                {"检查类型", "默认仪器", "档案号前缀", "报告单标题", "标注图片", "档案号增量", "Modality",
                 "UseGrid", "UseBiaoZhuImg", "UseCapTimer", "lastNo"},
                {t.name, t.model, t.prefix, t.title,
                 (s.resourceDir.isEmpty() ? QStringLiteral("resource") : s.resourceDir) +
                     QStringLiteral("/%1标注.jpg").arg(t.name),
                 1, t.modality, 0, 1, 0, 1});
        // The key is read back by name because the device row below refers to it; ORDER BY jid
        // LIMIT 1 settles on the oldest row should the name occur more than once.
        const QVariant jid = ins.scalar(
            QStringLiteral("SELECT jid FROM 检查类型 WHERE 检查类型 = ? ORDER BY jid LIMIT 1"), {t.name});
        ins.row(QStringLiteral("仪器类别"), {"仪器类别", "jid"}, {t.model, jid});
        // The template tree has three levels in one table, linked by fid. The root has fid 0 and
        // carries 1 in 检查类型, while branches and leaves carry 0. In this table the column is thus a
        // mark for the root, not a type name, and the next query relies on it.
        ins.row(QStringLiteral("模板"), {"fid", "名称", "检查类型"}, {0, t.name, 1});
        const QVariant root = ins.scalar(
            QStringLiteral("SELECT modid FROM 模板 WHERE 名称 = ? AND 检查类型 = 1 ORDER BY modid LIMIT 1"),
            {t.name});
        for (const TemplateBranch& b : templateBranches(t.name)) {
            ins.row(QStringLiteral("模板"), {"fid", "名称", "检查类型"},
                    {root, QString::fromUtf8(b.title), 0});
            // Looked up under this root, since a title alone need not be unique in the table;
            // max() takes the row just inserted.
            const QVariant branch =
                ins.scalar(QStringLiteral("SELECT max(modid) FROM 模板 WHERE fid = ? AND 名称 = ?"),
                           {root, QString::fromUtf8(b.title)});
            for (const TemplateLeaf& l : b.leaves)
                ins.row(QStringLiteral("模板"), {"fid", "名称", "内容A", "内容B", "检查类型"},
                        {branch, QString::fromUtf8(l.title), QString::fromUtf8(l.findings),
                         QString::fromUtf8(l.diagnosis), 0});
        }
        for (const auto& item : t.items)
            ins.row(QStringLiteral("脏器列表"), {"脏器", "费用", "检查类型", "icode", "DisPlayIndex"},
                    {item.name, item.fee, t.name, item.code, ++order});
        for (const auto& [part, name] : specimenTemplates(t.name, s.demoQueue))
            ins.row(QStringLiteral("送检标本模板"), {"采取部位", "标本名称", "单位", "数量", "项目分类"},
                    {part, name, name == QStringLiteral("骨髓涂片") ? QStringLiteral("张") : QStringLiteral("块"), 1,
                     t.name});
    }
    // Registers the room. The first type becomes the default, and enableJianChaItem receives all
    // the names joined by commas: 胃镜,肠镜 for an ordinary site, with 骨髓检查 added for the demo.
    ins.row(QStringLiteral("系统设置"),
            {"机器名称", "科室名称", "医院名称", "程序标题", "computerName", "ip", "默认检查类型",
             "enableJianChaItem"},
            {s.roomName, s.department, s.hospital, QString(), QHostInfo::localHostName(),
             QStringLiteral("127.0.0.1"), types.first().name, typeNames.join(QLatin1Char(','))});
    // The first user receives all seven rights, each as 1. Only the result of HashPassword is
    // stored, so the password cannot be read back from this table.
    ins.row(
        QStringLiteral("科室"),
        {"科室", "医生", "用户简称", "密码", "浏览", "删除", "增加", "设置", "打印", "采集", "录像", "类别"},
        {s.department, s.adminName, s.adminShortName, HashPassword(s.adminPassword), 1, 1, 1, 1, 1, 1, 1,
         QStringLiteral("user")});
    for (const QString& fee : {QStringLiteral("自费"), QStringLiteral("医保"), QStringLiteral("公费")})
        ins.row(QStringLiteral("收费类型"), {"收费类型"}, {fee});

    // The room's own queue, its queue room and the priorities the queue lists know.
    ins.row(QStringLiteral("queue_duiLie"), {"dlname"}, {s.roomName});
    // Queue, queue room and workroom form a chain: each row needs the key of the one before, so
    // the look-ups must stay directly behind their inserts.
    const QVariant dlid = ins.scalar(QStringLiteral("SELECT max(dlid) FROM queue_duiLie"), {});
    ins.row(QStringLiteral("queue_room"), {"roomBianHao", "roomName", "DisplayOrder", "status", "dlid"},
            {QStringLiteral("01"), s.roomName, 1, QStringLiteral("空闲"), dlid});
    const QVariant roomid = ins.scalar(QStringLiteral("SELECT max(roomid) FROM queue_room"), {});
    ins.row(QStringLiteral("workroom"), {"workroomname", "roomid"}, {s.roomName, roomid});
    ins.row(QStringLiteral("Queue_YouXianJi"), {"yxjName", "youxianji"}, {QStringLiteral("普通"), 0});
    ins.row(QStringLiteral("Queue_YouXianJi"), {"yxjName", "youxianji"}, {QStringLiteral("急诊"), 1});
    ins.row(QStringLiteral("Queue_YouXianJi"), {"yxjName", "youxianji"}, {QStringLiteral("憋尿"), 2});
    // Comes after the queue, the room and the priorities because the demo queue refers to all
    // three. The helpers return nothing; a failure in them shows in ins.error below.
    if (s.demoQueue) {
        seedDemoQueue(ins, dlid, roomid);
        seedDemoRegistrations(ins);
        seedDemoReturningPatients(ins, s.roomName);
        seedDemoFieldTemplates(ins);
    }

    const QList<QPair<QString, QString>> config = {
        {QStringLiteral("本地路径"), s.localImageRoot},
        {QStringLiteral("影像路径"), s.serverImageRoot},
        {QStringLiteral("医院名称"), s.hospital},
        {QStringLiteral("当日列表-列头部份"), DefaultTodayListClause()},
        {QStringLiteral("检查项目关联检查类型"), QStringLiteral("否")},
        {QStringLiteral("自动选择未绑定的检查项目"), QStringLiteral("否")},
        {QStringLiteral("科室代码"), QString()},
        {QStringLiteral("exPort接口地址"), s.healthCheckAddress},
        {QStringLiteral("确费查询左侧sql列"),
         QStringLiteral(
             "select distinct 超声号, 姓名, 病人id, 性别, 年龄, 病人来源, 工号, 确费状态, 诊室, 日期, accnu")},
    };
    for (const auto& kv : config)
        ins.row(QStringLiteral("ServerConfig"), {"cName", "cValues"}, {kv.first, kv.second});

    // The record search's columns: field, title, width in characters.
    const char* const searchColumns[][3] = {
        {"档案号", "检查号", "13"},   {"姓名", "姓名", "8"},         {"性别", "性别", "3"},
        {"年龄", "年龄", "4"},        {"检查类型", "检查类型", "6"}, {"检查日期", "检查日期", "16"},
        {"镜下诊断", "诊断", "20"},   {"ReportState", "打印", "6"},  {"LastEditRoom", "诊室", "8"},
        {"LastEditDate", "最后修改", "16"}};
    // Raised before use, so the columns are numbered from 1 in the order of the array, which is
    // thus their display order.
    int shown = 0;
    for (const auto& c : searchColumns)
        ins.row(QStringLiteral("GridShow"), {"ClassTitle", "Show", "FieldName", "Alias", "DisplayOrder", "DisplayWidth"},
                {QStringLiteral("检查记录"), 1, QString::fromUtf8(c[0]), QString::fromUtf8(c[1]), ++shown,
                 QString::fromLatin1(c[2]).toInt()});

    // Titles of the columns the day list and the case archive would show under their database names.
    const char* const listTitles[][3] = {{"当日列表", "studyid", "流水号"},
                                         {"当日列表", "capReportstatus", "采集状态"},
                                         {"当日列表", "WeriteReportStatus", "写报告状态"},
                                         {"病案管理", "pid", "病人编号"},
                                         {"病案管理", "StudyId", "流水号"},
                                         {"病案管理", "PhotoIsBmp", "照片为BMP"},
                                         {"病案管理", "ImageDir", "图像目录"},
                                         {"病案管理", "ReportState", "已报告"},
                                         {"病案管理", "state", "状态"},
                                         {"病案管理", "Ris_PatientId", "RIS号"},
                                         {"病案管理", "UpToRis", "已上传RIS"},
                                         {"病案管理", "Modality", "设备类别"},
                                         {"病案管理", "His_pid", "申请单号"},
                                         {"病案管理", "HisItemId", "项目编号"},
                                         {"病案管理", "DjAccnu", "登记号"},
                                         {"病案管理", "ExFiedNvarchar0", "HIS信息"},
                                         {"病案管理", "hbSQDid", "合并申请单号"}};
    // Numbers run on across both lists: 当日列表 takes 1 to 3 and 病案管理 continues with 4. The width is
    // 0 here, as these rows are there for their titles, unlike the search columns above.
    int titled = 0;
    for (const auto& t : listTitles)
        ins.row(QStringLiteral("GridShow"),
                {"ClassTitle", "Show", "FieldName", "Alias", "DisplayOrder", "DisplayWidth"},
                {QString::fromUtf8(t[0]), 1, QString::fromUtf8(t[1]), QString::fromUtf8(t[2]), ++titled, 0});

    // The one place where the failures of all inserts and look-ups above are noticed. Any new step
    // must come before it, or its error would be committed over. The rollback removes the rows
    // written so far, so a failed seeding leaves no half-filled site.
    if (!ins.error.isEmpty()) {
        if (error)
            *error = ins.error;
        DbRollback(db);
        return false;
    }
    return DbCommit(db, error);
}
