/*
 * Turns a filled registration form into database rows and an image folder, and supplies what the
 * form needs before that: choice lists, input checks and loaded patients or examinations.
 * SaveRegistration ties it together. A correction rewrites an existing examination through
 * WriteStudy, while a new one settles the patient, draws an archive number, obtains a StudyId and
 * makes the folder inside one transaction. Statements run through one helper that throws
 * RegistrationError, so a failure at any of those steps reaches the rollback, and FolderGuard
 * takes the new folder away with it. The insert and the update of an examination share one list of
 * form columns, which keeps the two in step.
 */
#include "patients/registration.h"

#include "core/daylog.h"
#include "core/db/schema.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/routines.h"
#include "core/wholefile.h"
#include "core/workstation.h"
#include "patients/examnumber.h"

#include "core/db/query.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QVariantList>

namespace {

// Binds the values by position, so the list must follow the order of the question marks in the
// statement. A failed prepare or run is thrown with the driver's text; callers therefore read the
// returned query without testing it, and inside SaveRegistration the throw is what leads to the
// rollback.
DbQuery exec(QSqlDatabase db, const QString& sql, const QVariantList& values) {
    DbQuery q(db);
    if (!q.prepare(sql))
        throw RegistrationError(q.lastError().text().toStdString());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw RegistrationError(q.lastError().text().toStdString());
    return q;
}

// Reads only the first column and keeps the first appearance of each text in row order. Trimming
// comes before the comparisons, so "A" and "A " count as one entry. The default skip is an empty
// string, which excludes nothing more than the empty check already does.
QStringList distinctTrimmed(DbQuery q, const QString& skip = QString()) {
    QStringList out;
    while (q.next()) {
        const QString v = q.value(0).toString().trimmed();
        if (!v.isEmpty() && v != skip && !out.contains(v))
            out << v;
    }
    return out;
}

// Text columns are written as empty texts rather than null, as the form's fields hold them.
QVariant text(const QString& s) {
    // QString("") is empty but not null, which matters because Qt binds a null QString as SQL
    // NULL.
    return s.isNull() ? QString(QLatin1String("")) : s;
}

QVariant money(double v) {
    return v;
}

// Goes by the part after the last dot, in any case: "a.old.bmp" counts as BMP. The content of the
// file is not looked at.
bool isBmpFile(const QString& file) {
    return QFileInfo(file).suffix().toUpper() == QStringLiteral("BMP");
}
bool isJpegFile(const QString& file) {
    const QString s = QFileInfo(file).suffix().toUpper();
    return s == QStringLiteral("JPG") || s == QStringLiteral("JPEG");
}

// Adds a patient and returns the pid the database assigned. AgeForStore runs while the values are
// gathered, so an age that is no whole number throws before the statement is sent; an empty age is
// stored as 0 here, whereas writePatientRow leaves the stored age alone.
int insertPatientRow(QSqlDatabase db, const RegistrationForm& f) {
    const QString guid = NewGuidText();
    DbQuery q =
        exec(db,
             QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 年龄, 年龄单位, 身高, 体重, 体表面积, 电话, "
                            "身份证, 单位, 地址, 劳保号, 卡号, pguid) VALUES "
                            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING pid"),
             {text(f.name), text(f.sex), AgeForStore(f.age), text(f.ageUnit), f.height, f.weight,
              f.bodySurface, text(f.phone), text(f.idNumber), text(f.workUnit), text(f.address),
              text(f.insuranceNo), text(f.otherId), guid});
    const int pid = q.next() ? q.value(0).toInt() : 0;
    // Releases the RETURNING result before further statements of the same transaction run on this
    // connection.
    q.finish();
    if (pid <= 0)
        throw RegistrationError("病人信息 插入后找不到新记录");
    return pid;
}

using Columns = QList<QPair<QString, QVariant>>;

// The study columns every write of the form sets from its fields, in the same way.
Columns formStudyColumns(const RegistrationForm& f) {
    // The names are pasted into the statement as they stand and only the values are bound. "初/复诊"
    // carries its own double quotes because a slash cannot stand in a bare SQL identifier.
    return {{QStringLiteral("门诊号"), text(f.outpatientNo)},
            {QStringLiteral("病历号"), text(f.caseNo)},
            {QStringLiteral("\"初/复诊\""), text(f.visit)},
            {QStringLiteral("住院号"), text(f.inpatientNo)},
            {QStringLiteral("病区号"), text(f.ward)},
            {QStringLiteral("床位号"), text(f.bed)},
            {QStringLiteral("医技号"), text(f.otherId)},
            {QStringLiteral("收费类型"), text(f.feeType)},
            {QStringLiteral("检查收费"), money(f.fee)},
            {QStringLiteral("检查类型"), text(f.examType)},
            {QStringLiteral("仪器型号"), text(f.model)},
            {QStringLiteral("检查医生"), text(f.examDoctor)},
            {QStringLiteral("实习医生"), text(f.intern)},
            {QStringLiteral("送检科室"), text(f.department)},
            {QStringLiteral("送检医生"), text(f.requestingDoctor)},
            {QStringLiteral("手术病理"), text(f.surgeryPathology)},
            {QStringLiteral("临床诊断"), text(f.clinicalDiagnosis)}};
}

// The examination's dates and operation times, all set to one moment.
Columns datedColumns(const QVariant& now) {
    // Expects a value already converted by DbDateTime. New examinations get these columns; a
    // correction leaves them out, so the examination keeps its original dates.
    Columns c;
    for (const char* col : {"检查日期", "手术开始日期", "手术开始时间", "手术结束日期", "手术结束时间"})
        c.append({QString::fromUtf8(col), now});
    return c;
}

// Writes a complete examination row in one INSERT and returns its StudyId. The folder name is
// built from that id, so SaveRegistration passes no imageDir here and fills the column afterwards.
// The report doctor goes to 记录者, while WriteFormToStudy puts it in 打印者.
int insertStudyRow(QSqlDatabase db, const RegistrationForm& f, const RegistrationContext& ctx, int pid,
                   const QString& archiveNo, const QString& modality, const QString& imageDir) {
    const QVariant now = DbDateTime(ctx.now);
    Columns cols{{QStringLiteral("pid"), pid},
                 {QStringLiteral("HisItemId"), text(f.itemId)},
                 {QStringLiteral("主诉"), text(f.complaint)},
                 {QStringLiteral("体检号"), text(f.healthCheckNo)},
                 {QStringLiteral("His_pid"), text(f.hisPid)},
                 {QStringLiteral("Ris_PatientId"), text(f.patientId)},
                 {QStringLiteral("hbSQDid"), text(f.combinedRequisition)},
                 {QStringLiteral("记录者"), text(f.reportDoctor)},
                 {QStringLiteral("站点标识"), text(ctx.room)},
                 {QStringLiteral("ReportState"), 0},
                 {QStringLiteral("档案号"), archiveNo},
                 {QStringLiteral("内部编号"), 0},
                 {QStringLiteral("Modality"), modality},
                 {QStringLiteral("sguid"), NewGuidText()},
                 {QStringLiteral("ImageDir"), imageDir},
                 {QStringLiteral("LastEditRoom"), text(ctx.room)},
                 {QStringLiteral("LastEditDate"), now}};
    // The joined lists must not share a column, or its name would stand twice in the INSERT.
    cols += formStudyColumns(f) + datedColumns(now);
    QStringList names, marks;
    QVariantList values;
    // Names, marks and values grow together, so position n means the same column in all three. Two
    // columns a and b give "a, b" and "?, ?".
    for (const auto& [name, value] : cols) {
        names << name;
        marks << QStringLiteral("?");
        values << value;
    }
    DbQuery q = exec(db,
                     QStringLiteral("INSERT INTO 检查信息 (%1) VALUES (%2) RETURNING StudyId")
                         .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                     values);
    const int sid = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    if (sid <= 0)
        throw RegistrationError("检查信息 插入后找不到新记录");
    return sid;
}

// Inserts a row with archive number '0' and pid 0 merely to obtain a StudyId. It must run inside
// the caller's transaction: SaveRegistration replaces both placeholders before the commit, and a
// rollback removes the row.
int reserveStudyId(QSqlDatabase db) {
    DbQuery q = exec(
        db, QStringLiteral("INSERT INTO 检查信息 (gid, 档案号, pid) VALUES (?, '0', 0) RETURNING StudyId"),
        {NewGuidText()});
    const int sid = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    if (sid <= 0)
        throw RegistrationError("检查信息 预留记录后找不到新记录");
    return sid;
}

// Builds the number from the type's prefix, the registration date in ctx.dateFormat and the drawn
// serial, and returns it only if no examination has it yet. The limit on attempts keeps a counter
// that never reaches a free number from looping forever.
QString drawArchiveNo(QSqlDatabase db, const QString& type, const RegistrationContext& ctx) {
    // A counter set back by hand, or types sharing a prefix, can give a number that exists: the
    // counter is drawn again until the number is free. Prefix and serial come from one row in one
    // statement; a type renamed or deleted by another room since this room read its list is refused.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::optional<ExamDraw> draw;
        // ExamNumberError is passed on as RegistrationError, so a failed draw looks to the caller
        // like any other failed step of the save.
        try {
            draw = DrawExamSerial(db, type);
        } catch (const ExamNumberError& e) {
            throw RegistrationError(e.what());
        }
        // An empty draw means the type has no row any more, which is different from a failed draw
        // and gets its own message.
        if (!draw)
            throw RegistrationError(ExamTypeGoneText(type).toStdString());
        const QString number = MakeExamNumber(draw->prefix, ctx.now.date(), ctx.dateFormat, draw->serial);
        DbQuery q = exec(db, QStringLiteral("SELECT 1 FROM 检查信息 WHERE 档案号 = ? LIMIT 1"), {number});
        const bool taken = q.next();
        q.finish();
        if (!taken)
            return number;
    }
    throw RegistrationError("无法取得未使用的检查号");
}

// Removes a folder this save made, when the save did not go through.
struct FolderGuard {
    // Stays empty until makeFolder has itself created the folder. A folder that was already there
    // is therefore never entered here and never deleted.
    QString path;
    bool keep = false;
    // Runs on every way out of the save, exceptions included. Only keep, set after a successful
    // commit, spares the folder.
    ~FolderGuard() {
        if (!keep && !path.isEmpty())
            QDir(path).removeRecursively();
    }
};

// The examination's folder, named after its StudyId so that no other examination can have it, made
// new on disk (a leftover folder of that name, say from a database set up again, is never taken over)
// and checked against every other row inside the registration's transaction.
QString makeFolder(QSqlDatabase db, const RegistrationContext& ctx, int studyId, FolderGuard& guard) {
    // The attempt number is handed to the folder name, so that a name already taken by a row or on
    // disk leads to another candidate. After 100 candidates the save is given up.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString rel = StudyFolderName(ctx.now, studyId, attempt);
        const QString path = StudyFolderPath(ctx.localRoot, rel);
        // mkpath makes the parent folders only. The last level is left to mkdir below, because
        // mkpath also succeeds on a folder that exists and could not show who made it. The tests
        // before it keep a blank root from creating anything.
        if (path.isEmpty() || ctx.localRoot.trimmed().isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
            throw RegistrationError(
                ("无法建立检查图像目录: " + QDir::toNativeSeparators(path)).toStdString());
        // The folder index holds only rows with a folder: the query says so, or the engine reads
        // every row instead.
        DbQuery q = exec(
            db,
            QStringLiteral("SELECT 1 FROM 检查信息 WHERE ImageDir = ? AND ImageDir <> '' AND StudyId <> ? "
                           "LIMIT 1"),
            {rel, studyId});
        const bool taken = q.next();
        q.finish();
        if (taken)
            continue;
        // mkdir fails when the folder exists, so success proves that this call made it. If it
        // failed and something of that name is there, the next attempt is tried; if nothing is
        // there, the disk refused and more attempts would not help.
        if (!QDir().mkdir(path)) {
            if (QFileInfo::exists(path))
                continue;
            throw RegistrationError(
                ("无法建立检查图像目录: " + QDir::toNativeSeparators(path)).toStdString());
        }
        // Set only after mkdir succeeded; set earlier, the guard could delete a folder that
        // belongs to something else.
        guard.path = path;
        return rel;
    }
    throw RegistrationError("无法取得未使用的检查图像目录");
}

} // namespace

// ---- lists ----

QStringList PermittedExamTypes(QSqlDatabase db, const QStringList& permitted) {
    // Both sides are trimmed before they are compared. The result follows jid and not the order of
    // the permitted list: permitted "B", "A" with rows A, B, C gives A, B. A permitted type
    // without a row is dropped.
    QStringList allowed;
    for (const QString& p : permitted)
        allowed << p.trimmed();
    QStringList out;
    DbQuery q = exec(db, QStringLiteral("SELECT 检查类型 FROM 检查类型 ORDER BY jid"), {});
    while (q.next()) {
        const QString t = q.value(0).toString().trimmed();
        if (!t.isEmpty() && allowed.contains(t) && !out.contains(t))
            out << t;
    }
    return out;
}

QStringList RequestingDepartments(QSqlDatabase db) {
    // The table also holds the doctors of each department, so a department can stand in several
    // rows and is reduced to its first. 实习医生 is kept out of the offered departments.
    return distinctTrimmed(exec(db, QStringLiteral("SELECT 科室 FROM 科室 ORDER BY id"), {}),
                           QStringLiteral("实习医生"));
}

QStringList DepartmentDoctors(QSqlDatabase db, const QString& department) {
    return distinctTrimmed(
        exec(db, QStringLiteral("SELECT 医生 FROM 科室 WHERE 科室 = ? ORDER BY id"), {department.trimmed()}));
}

QStringList FeeTypes(QSqlDatabase db) {
    return distinctTrimmed(exec(db, QStringLiteral("SELECT 收费类型 FROM 收费类型 ORDER BY id"), {}));
}

// Gathers the distinct, non-blank models of one type and, separately, its default. A type without
// rows gives an empty choice.
ModelChoice ModelsOfType(QSqlDatabase db, const QString& type) {
    ModelChoice c;
    DbQuery q = exec(
        db, QStringLiteral("SELECT 检查类型, 仪器类别, 默认仪器 FROM 设备类型 WHERE 检查类型 = ?"), {type});
    bool located = false;
    while (q.next()) {
        const QString m = q.value(1).toString().trimmed();
        if (!m.isEmpty() && !c.models.contains(m))
            c.models << m;
        // Only the first matching row decides the default. located is set even when that row's
        // default is null, so a later row does not supply one instead.
        if (!located && q.value(0).toString().startsWith(type)) {
            located = true;
            if (!q.value(2).isNull())
                c.defaultModel = q.value(2).toString().trimmed();
        }
    }
    return c;
}

// ---- ward word list ----

QString WardListFile(const QString& examType) {
    // The type becomes part of the file name: "CT" gives mod/CT-病区.txt under the application
    // folder. Callers must pass the type through safeTypeName before they open or write the file.
    return AppDir() + QStringLiteral("/mod/") + examType + QStringLiteral("-病区.txt");
}

namespace {
// A separator or ".." in the type would make WardListFile point to another folder than mod, so
// such a type has no word list: "CT/MR" is refused, and so is an empty type.
bool safeTypeName(const QString& t) {
    return !t.isEmpty() && !t.contains(QLatin1Char('/')) && !t.contains(QLatin1Char('\\')) &&
           !t.contains(QStringLiteral(".."));
}
} // namespace

// A refused type, a file that is missing or cannot be opened, and an empty file all give an empty
// list, so callers need no separate error path.
QStringList LoadWardList(const QString& examType) {
    if (!safeTypeName(examType))
        return {};
    QFile f(WardListFile(examType));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // "A\r\nB\r\n" splits into "A\r", "B\r" and "". The carriage returns are cut off and the one
    // empty piece behind the last line end is removed, which leaves A and B. Files with bare line
    // feeds read the same, and blank lines in the middle stay.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void SaveWardItem(const QString& examType, const QString& ward) {
    if (!safeTypeName(examType))
        return;
    // The file is read again at each save, so the rewrite starts from what is on disk now and not
    // from a list loaded earlier. A ward already listed, compared exactly, leaves the file
    // untouched.
    QStringList lines = LoadWardList(examType);
    if (lines.contains(ward))
        return;
    lines << ward;
    QDir().mkpath(AppDir() + QStringLiteral("/mod"));
    // A word list that cannot be written loses one word, never the registration (nor the list).
    QString error;
    if (!SaveWholeFile(WardListFile(examType),
                       (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), &error))
        DayLogWrite(error);
}

// ---- checks ----

QString CheckName(const RegistrationForm& f) {
    // As with the other checks of the form, an empty result means passed and any other text is the
    // message for the operator.
    return f.name.trimmed().isEmpty() ? QStringLiteral("请输入姓名") : QString();
}

// Reports the first problem only, in the order type, model, visit, then the "<新建>" entry. The
// doctors and the department may be empty; they are refused only while they still hold "<新建>".
QString CheckChoices(const RegistrationForm& f, const QStringList& examTypes, const QStringList& visits) {
    const QString fresh = QStringLiteral("<新建>");
    if (!examTypes.contains(f.examType))
        return QStringLiteral("请选择检查类型");
    if (f.model.isEmpty())
        return QStringLiteral("请选择设备型号");
    if (!visits.contains(f.visit))
        return QStringLiteral("请选择[初复/诊] !");
    for (const QString* v : {&f.examType, &f.model, &f.examDoctor, &f.department, &f.requestingDoctor})
        if (*v == fresh)
            return QStringLiteral("不允许选择<新建>,请重新选择! ");
    return QString();
}

const QList<RegistrationTextField>& RegistrationTextFields() {
    using F = RegistrationForm;
    // The table drives CheckTextLengths, and its order is the order of the lines in that message.
    // Each entry names the column whose limit applies and the form member holding the text. These
    // column names are for lookup and not for SQL, so 初/复诊 stands without quotes. A new text field
    // of the form needs an entry here to be checked.
    static const QList<RegistrationTextField> fields = {
        {"nameedt", "姓名", "姓名", &F::name},
        {"sexcombox", "性别", "性别", &F::sex},
        {"ageunitcombox", "年龄单位", "年龄单位", &F::ageUnit},
        {"telnumedt", "电话", "电话", &F::phone},
        {"AddressEdt", "地址", "地址", &F::address},
        {"ZhuSuEdit", "主诉", "主诉", &F::complaint},
        {"MenZhenNum", "门诊号", "门诊号", &F::outpatientNo},
        {"ZhuYuanNum", "住院号", "住院号", &F::inpatientNo},
        {"Edt_TiJianNum", "体检号", "体检号", &F::healthCheckNo},
        {"laobaoIDedt", "医保卡号", "劳保号", &F::insuranceNo},
        {"Edt_PatientID", "PatientID", "Ris_PatientId", &F::patientId},
        {"Edt_HisPid", "申请单号", "His_pid", &F::hisPid},
        {"Edt_ItemID", "项目编号", "HisItemId", &F::itemId},
        // 医技号 of the examination, and 卡号 of a new patient: both of one size.
        {"Edt_otherId", "其它号码", "医技号", &F::otherId},
        {"Edt_hbSQDid", "合并申请单号", "hbSQDid", &F::combinedRequisition},
        {"BingQuNum", "病区", "病区号", &F::ward},
        {"BedNum", "床号", "床位号", &F::bed},
        {"LinChuangZhenDuan", "临床诊断", "临床诊断", &F::clinicalDiagnosis},
        {"SongJIanKeShiEdit", "申请科室", "送检科室", &F::department},
        {"SongJianDocEdit", "申请医生", "送检医生", &F::requestingDoctor},
        {"JianChaLX_Edt", "检查类型", "检查类型", &F::examType},
        {"SheBeiXH_edt", "设备型号", "仪器型号", &F::model},
        {"JianChaDocEdit", "检查医生", "检查医生", &F::examDoctor},
        // 打印者 in mode 0, 记录者 in modes 1 and 2: both of one size.
        {"Cbx_BaoGaoDoc", "报告医生", "打印者", &F::reportDoctor},
        {"IDnumEDt", "身份证", "身份证", &F::idNumber},
        {"danweiEdt", "单位", "单位", &F::workUnit},
        {"ShouShuBingLiEdit", "手术病理", "手术病理", &F::surgeryPathology},
        {"ShiXiDocEdit", "实习医生", "实习医生", &F::intern},
        {"ShuFeiLeiXing", "收费类型", "收费类型", &F::feeType},
        {"ChuFuZenCombox", "初复诊", "初/复诊", &F::visit},
        {"BingLiNum", "病例号", "病历号", &F::caseNo},
    };
    return fields;
}

// Collects every field that is too long, so the operator can correct them in one go. A text of
// exactly the limit passes, and a limit of 0 or less means the field is not checked. With a limit
// of 20, a text of 21 is listed with both numbers.
QString CheckTextLengths(const RegistrationForm& f) {
    QStringList tooLong;
    for (const RegistrationTextField& field : RegistrationTextFields()) {
        const int limit = StudyColumnTextLimit(QString::fromUtf8(field.column));
        // size() counts UTF-16 units: a common Chinese character is 1, a rare one outside the
        // basic plane is 2.
        const qsizetype length = (f.*field.member).size();
        if (limit > 0 && length > limit)
            tooLong << QStringLiteral("%1（最多%2个字，现有%3个字）")
                           .arg(QString::fromUtf8(field.label))
                           .arg(limit)
                           .arg(length);
    }
    if (tooLong.isEmpty())
        return QString();
    return QStringLiteral("以下内容超过允许的长度，请缩短后再保存：\n") + tooLong.join(QLatin1Char('\n'));
}

// ---- fee ----

QString FeeAmountText(double amount) {
    // Shows whole yuan without decimals: 12.6 becomes "￥13".
    return QStringLiteral("￥") + QString::number(amount, 'f', 0);
}

double ParseFeeAmount(const QString& text) {
    QString t = text.trimmed();
    t.remove(QStringLiteral("￥")).remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    return t.toDouble();
}

// ---- age ----

bool AgeKeyAccepted(QChar c) {
    // Compares with the plain digits 0 to 9 rather than asking QChar::isDigit, which would also
    // let full-width and other scripts' digits through.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool AgeKeyDiscarded(const QString& keyText, Qt::KeyboardModifiers modifiers) {
    // As a line edit decides what it types: nothing with Ctrl or Ctrl+Shift.
    const Qt::KeyboardModifiers m = modifiers & ~Qt::KeypadModifier;
    // The keypad flag was masked out, so Ctrl on the keypad counts as plain Ctrl. Returning false
    // leaves shortcuts such as Ctrl+C to the edit.
    if (m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    // Control characters pass, so Backspace and Return keep working. One other character that is
    // no digit discards the whole key text: "5" passes, "a" and "5a" do not.
    for (QChar c : keyText)
        if (c.category() != QChar::Other_Control && !AgeKeyAccepted(c))
            return true;
    return false;
}

// Key filtering alone does not guarantee a number, since text can reach the field in other ways,
// so it is parsed again here. " 35 " gives 35, empty text gives 0, and "3.5" or "35岁" throws with
// the text in the message.
int AgeForStore(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int age = t.toInt(&ok);
    if (!ok)
        throw RegistrationError(
            QStringLiteral("年龄“%1”不是整数，请只填数字，单位在旁边选择").arg(t).toStdString());
    return age;
}

// ---- loading and writing ----

RegistrationForm LoadPatientIntoForm(QSqlDatabase db, int patientId, const RegistrationForm& base) {
    // Starts from base, so whatever the patient row does not hold keeps its value there. If the
    // patient does not exist, base comes back unchanged.
    RegistrationForm f = base;
    DbQuery p =
        exec(db,
             QStringLiteral("SELECT 姓名, 性别, 年龄, 年龄单位, 身高, 体重, 体表面积, 电话, 身份证, 单位, "
                            "地址, 劳保号, 照片, PhotoIsBmp FROM 病人信息 WHERE pid = ?"),
             {patientId});
    if (p.next()) {
        f.name = p.value(0).toString();
        f.sex = p.value(1).toString();
        // A null age becomes empty text and not "0". writePatientRow skips an empty age, so
        // loading and saving such a patient leaves the column null.
        f.age = p.value(2).isNull() ? QString() : p.value(2).toString();
        f.ageUnit = p.value(3).toString();
        f.height = p.value(4).toInt();
        f.weight = p.value(5).toInt();
        f.bodySurface = p.value(6).toInt();
        f.phone = p.value(7).toString();
        f.idNumber = p.value(8).toString();
        f.workUnit = p.value(9).toString();
        f.address = p.value(10).toString();
        f.insuranceNo = p.value(11).toString();
        // A picture counts only when its kind is stored too; with PhotoIsBmp null the form gets no
        // photo, and an empty photo is never written back.
        f.photo = p.value(13).isNull() ? QByteArray() : p.value(12).toByteArray();
    }
    return f;
}

// Lists what saving this form would change in the picked patient's name, sex and ID number, so the
// operator can confirm it first. It only reads. When the patient is gone, found stays at its
// default and no changes are listed.
PickedPatientCheck CheckPickedPatient(QSqlDatabase db, int patientId, const RegistrationForm& f) {
    PickedPatientCheck c;
    DbQuery p =
        exec(db, QStringLiteral("SELECT 姓名, 性别, 身份证 FROM 病人信息 WHERE pid = ?"), {patientId});
    if (!p.next())
        return c;
    c.found = true;
    c.storedName = p.value(0).toString().trimmed();
    const QList<QPair<QString, QString>> fields = {{QStringLiteral("姓名"), f.name},
                                                   {QStringLiteral("性别"), f.sex},
                                                   {QStringLiteral("身份证"), f.idNumber}};
    // The index serves both the list and the selected columns, so the two must keep the same
    // order.
    for (int i = 0; i < fields.size(); ++i) {
        const QString stored = p.value(i).toString().trimmed();
        const QString typed = fields[i].second.trimmed();
        // Filling in a value the patient lacked is no change; replacing or clearing a stored one
        // is. Stored 男 and typed 女 gives "性别：男 → 女", and a cleared field shows "(空)".
        if (!stored.isEmpty() && typed != stored)
            c.changes << fields[i].first + QStringLiteral("：") + stored + QStringLiteral(" → ") +
                             (typed.isEmpty() ? QStringLiteral("(空)") : typed);
    }
    return c;
}

// Loads the patient first and then lays the examination's fields over it. With no such
// examination, only the patient part is filled in.
RegistrationForm LoadStudyIntoForm(QSqlDatabase db, int studyId, int patientId,
                                   const RegistrationForm& base) {
    RegistrationForm f = LoadPatientIntoForm(db, patientId, base);
    DbQuery s = exec(
        db,
        QStringLiteral("SELECT 主诉, 门诊号, 病历号, 住院号, 病区号, 床位号, 医技号, 收费类型, 检查收费, "
                       "仪器型号, 检查医生, 实习医生, 送检科室, 送检医生, 手术病理, 临床诊断, "
                       "\"初/复诊\", 检查类型 FROM 检查信息 WHERE StudyId = ?"),
        {studyId});
    if (s.next()) {
        // The pointers follow the SELECT: results 0 to 7 go here, 8 is the fee, 9 to 15 go to the
        // second array, 16 and 17 are handled singly. Inserting a column in the statement shifts
        // all the later indexes.
        QString* fields[] = {&f.complaint, &f.outpatientNo, &f.caseNo, &f.inpatientNo,
                             &f.ward,      &f.bed,          &f.yiJiNo, &f.feeType};
        for (int i = 0; i < 8; ++i)
            *fields[i] = s.value(i).toString();
        f.fee = s.value(8).toDouble();
        QString* more[] = {&f.model,
                           &f.examDoctor,
                           &f.intern,
                           &f.department,
                           &f.requestingDoctor,
                           &f.surgeryPathology,
                           &f.clinicalDiagnosis};
        for (int i = 0; i < 7; ++i)
            *more[i] = s.value(9 + i).toString();
        // An examination stored without a visit kind or type keeps the choice already in base
        // instead of blanking it.
        if (!s.value(16).toString().isEmpty())
            f.visit = s.value(16).toString();
        if (!s.value(17).toString().isEmpty())
            f.examType = s.value(17).toString();
    }
    return f;
}

namespace {

// The form's patient fields into the patient row; false when there is no such row.
bool writePatientRow(QSqlDatabase db, int patientId, const RegistrationForm& f) {
    QString sql = QStringLiteral("UPDATE 病人信息 SET 姓名 = ?, 性别 = ?, 年龄单位 = ?, 身高 = ?, 体重 = ?, "
                                 "体表面积 = ?, 电话 = ?, 身份证 = ?, 单位 = ?, 地址 = ?, 劳保号 = ?");
    QVariantList values{text(f.name),     text(f.sex),     text(f.ageUnit),    f.height,
                        f.weight,         f.bodySurface,   text(f.phone),      text(f.idNumber),
                        text(f.workUnit), text(f.address), text(f.insuranceNo)};
    // The age and the photo join the statement only when filled, so an empty field does not erase
    // what is stored. Each added column appends its value in the same step, which keeps marks and
    // values aligned.
    if (!f.age.trimmed().isEmpty()) {
        sql += QStringLiteral(", 年龄 = ?");
        values << AgeForStore(f.age);
    }
    if (!f.photo.isEmpty()) {
        sql += QStringLiteral(", 照片 = ?");
        values << f.photo;
        // A file that is neither BMP nor JPEG leaves the picture kind as it was.
        if (isBmpFile(f.photoFile) || isJpegFile(f.photoFile)) {
            sql += QStringLiteral(", PhotoIsBmp = ?");
            values << (isBmpFile(f.photoFile) ? 1 : 0);
        }
    }
    // The pid must be bound last, because the WHERE mark follows all the optional columns.
    values << patientId;
    // The affected row count tells whether the patient still exists; SaveRegistration relies on it
    // to refuse a returning patient whose row has gone.
    return exec(db, sql + QStringLiteral(" WHERE pid = ?"), values).numRowsAffected() > 0;
}

} // namespace

// Updates the patient row, when there is one, and then the examination row. It opens no
// transaction itself; SaveRegistration calls it within one, so the two rows change together or not
// at all.
void WriteFormToStudy(QSqlDatabase db, int studyId, int patientId, const RegistrationForm& f,
                      FormWriteKind kind, const QString& room, const QDateTime& now) {
    if (patientId > 0)
        writePatientRow(db, patientId, f);

    Columns cols = formStudyColumns(f);
    cols += Columns{{QStringLiteral("站点标识"), text(room)},
                    {QStringLiteral("ReportState"), 0},
                    {QStringLiteral("LastEditRoom"), text(room)},
                    {QStringLiteral("LastEditDate"), DbDateTime(now)}};
    // Fields the form does not load are written only when the operator filled them, so a
    // correction keeps what the hospital's systems stored there.
    const QList<QPair<const char*, const QString*>> ifFilled = {
        {"HisItemId", &f.itemId},   {"主诉", &f.complaint},          {"体检号", &f.healthCheckNo},
        {"His_pid", &f.hisPid},     {"Ris_PatientId", &f.patientId}, {"hbSQDid", &f.combinedRequisition},
        {"打印者", &f.reportDoctor}};
    // Only an empty text is skipped, without trimming: a field holding just blanks is written.
    for (const auto& [column, value] : ifFilled)
        if (!value->isEmpty())
            cols.append({QString::fromUtf8(column), *value});
    if (kind == FormWriteKind::NewCase)
        cols += datedColumns(DbDateTime(now));
    QStringList sets;
    QVariantList values;
    // Each column becomes "name = ?", with its value added in the same turn; studyId follows the
    // loop for the mark in WHERE.
    for (const auto& [name, value] : cols) {
        sets << name + QStringLiteral(" = ?");
        values << value;
    }
    values << studyId;
    exec(db,
         QStringLiteral("UPDATE 检查信息 SET ") + sets.join(QStringLiteral(", ")) +
             QStringLiteral(" WHERE StudyId = ?"),
         values);
}

// ---- the save ----

QString StudyFolderName(const QDateTime& t, int studyId, int attempt) {
    return NewStudyFolderName(t, studyId, attempt);
}

// The text lengths and the modality are settled before anything is written. A correction then
// returns early, keeping the archive number and folder of its row. A new examination settles the
// patient first, because the examination row refers to its pid.
RegistrationResult SaveRegistration(QSqlDatabase db, const RegistrationForm& f,
                                    const RegistrationContext& ctx) {
    // What does not fit its column is refused whole, on either engine, before anything is written.
    if (const QString tooLong = CheckTextLengths(f); !tooLong.isEmpty())
        throw RegistrationError(tooLong.toStdString());
    RegistrationResult r;
    const QString type = f.examType;
    try {
        r.modality = ReadModality(type, db);
    } catch (const std::exception& e) {
        throw RegistrationError(e.what());
    }
    if (ctx.correction) {
        r.studyId = ctx.correctionClaim.studyId;
        // Without a StudyId in the claim there is no open examination to correct.
        if (r.studyId <= 0)
            throw RegistrationError("没有打开的检查");
        // The examination and its own patient row in one claimed transaction; a refusal writes
        // nothing. The patient is the one the examination row names, never one picked in the form:
        // a correction does not move the examination to another patient.
        QString error;
        const bool written = WriteStudy(
            db, ctx.correctionClaim,
            [&](QString* e) {
                // Failures inside the callback are reported to WriteStudy as false with a text and
                // not as exceptions; the text comes back in error and is thrown again below.
                try {
                    DbQuery q = exec(
                        db, QStringLiteral("SELECT 档案号, ImageDir, pid FROM 检查信息 WHERE StudyId = ?"),
                        {r.studyId});
                    if (!q.next()) {
                        *e = QStringLiteral("检查记录不存在: %1").arg(r.studyId);
                        return false;
                    }
                    r.archiveNo = q.value(0).toString();
                    r.imageDir = q.value(1).toString();
                    r.patientId = q.value(2).toInt();
                    q.finish();
                    WriteFormToStudy(db, r.studyId, r.patientId, f, FormWriteKind::Correction, ctx.room,
                                     ctx.now);
                    return true;
                } catch (const std::exception& x) {
                    *e = QString::fromUtf8(x.what());
                    return false;
                }
            },
            &error);
        if (!written)
            throw RegistrationError(error.toStdString());
        return r;
    }
    // Declared outside the try block, so when a step fails the rollback runs first and the folder
    // is removed afterwards.
    FolderGuard folder;
    QString txError;
    if (!DbBegin(db, &txError))
        throw RegistrationError(txError.toStdString());
    try {
        // A returning patient stays one patient whichever room captures or writes: every mode
        // files the examination under the patient picked in this showing, its row taking the
        // form's patient fields (the operator confirmed a changed name, sex or ID beforehand).
        const bool returning = f.visit == QStringLiteral("复诊");
        if (returning) {
            // Only the patient chosen in this showing's picker; never one left from before.
            if (ctx.pickedPatientId <= 0)
                throw RegistrationError("复诊病人尚未选择，请重新选择[初复/诊] !");
            if (!writePatientRow(db, ctx.pickedPatientId, f))
                throw RegistrationError("所选的复诊病人已不存在，请重新选择[初复/诊] !");
            r.patientId = ctx.pickedPatientId;
        } else {
            r.patientId = insertPatientRow(db, f);
        }
        if (ctx.mode == CaptureAndWrite) {
            // This mode needs the StudyId before the rest: the row is reserved, the number drawn
            // and the folder made from the id. The first UPDATE then replaces the placeholders,
            // and WriteFormToStudy fills in the form's columns and the dates.
            r.studyId = reserveStudyId(db);
            r.archiveNo = drawArchiveNo(db, type, ctx);
            r.imageDir = makeFolder(db, ctx, r.studyId, folder);
            exec(db,
                 QStringLiteral(
                     "UPDATE 检查信息 SET pid = ?, 档案号 = ?, 内部编号 = 0, Modality = ?, ImageDir = ? "
                     "WHERE StudyId = ?"),
                 {r.patientId, r.archiveNo, r.modality, r.imageDir, r.studyId});
            WriteFormToStudy(db, r.studyId, r.patientId, f, FormWriteKind::NewCase, ctx.room, ctx.now);
        } else {
            // Here the row is inserted with its form columns at once. Only ImageDir has to wait,
            // since the folder is named after the StudyId which that insert returns.
            r.archiveNo = drawArchiveNo(db, type, ctx);
            r.studyId = insertStudyRow(db, f, ctx, r.patientId, r.archiveNo, r.modality, QString());
            r.imageDir = makeFolder(db, ctx, r.studyId, folder);
            exec(db, QStringLiteral("UPDATE 检查信息 SET ImageDir = ? WHERE StudyId = ?"),
                 {r.imageDir, r.studyId});
        }
        // The commit stands inside the try block, so a failed commit is also followed by the
        // rollback and the removal of the folder.
        if (!DbCommit(db, &txError))
            throw RegistrationError(txError.toStdString());
    } catch (...) {
        DbRollback(db);
        throw;
    }
    // Reached only after the commit. Without it the guard would delete the folder that the
    // committed row now names.
    folder.keep = true;
    return r;
}

// Copies the settings of the chosen type into the shared ExamTypeValues. The type and model are
// set before the row is looked at, so they apply even if the type has no row. Should a type stand
// in several rows, the lowest jid is used.
void ApplyExamTypeRow(QSqlDatabase db, const QString& type, const QString& model) {
    DbQuery q =
        exec(db,
             QStringLiteral("SELECT 档案号前缀, 报告单标题, 标注图片, UseGrid, UseBiaoZhuImg, UseCapTimer "
                            "FROM 检查类型 WHERE 检查类型 = ? ORDER BY jid LIMIT 1"),
             {type});
    ExamTypeValues& et = examTypeValues();
    et.CurrentExamType = type;
    et.CurrentModel = model;
    if (!q.next())
        return;
    et.ArchivePrefix = q.value(0).toString().trimmed();
    et.NumberPrefix = et.ArchivePrefix;
    et.ReportTitle = q.value(1).toString();
    et.DiagramPictureFile = q.value(2).toString();
    // A null in one of these switches reads as 0 and so turns the feature off.
    et.TypeUsesGrid = q.value(3).toInt() != 0;
    et.TypeUsesDiagram = q.value(4).toInt() != 0;
    et.TypeUsesStopwatch = q.value(5).toInt() != 0;
}

RegistrationValues& registrationValues() {
    // Created at the first call and kept until the program ends. Callers get a reference to this
    // one object, so a change made through it is seen by the later ones.
    static RegistrationValues v;
    return v;
}
