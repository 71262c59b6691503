// sd-room-open <data-link file> <room>
// Reads commands from standard input, one a line, and answers each with one line:
//   open <studyId> <way>     way: daylist, capture (写+采), search (by number), archive, queue
//                            -> "held <version>" or "refused <reason>"
//   save <studyId> <version> <text>   the room's window saves 内镜所见 = text at that version
//                            -> "saved <version>" or "refused <reason>"
//   correct <studyId> <text> the patient form's correction of the examination in hand, with
//                            临床诊断 = text -> "corrected <version>" or "refused <reason>"
//   edit <studyId> <version> <text>   the case archive writes 镜下诊断 = text, as read at version
//                            -> "edited <version>" or "refused <reason>"
//   start                    what the workstation does to the marks when it starts -> "started"
//   tadd <parent> <title>    the template tree's "增加子结点" -> "added <modid>" or "refused <reason>"
//   tdelete <modid>          the template tree's "删除" -> "deleted", "children" or "refused <reason>"
//   tupdate <modid> <version> <text>  "修改" with 内容A = text, as read at version
//                            -> "updated <version>", "changed <version> <stored 内容A>" or "refused <reason>"
//   troot <type>             the settings' root of a new examination type
//                            -> "added <modid>" or "exists <modid>" (the type's one root), or "refused"
#include "core/datalink.h"
#include "core/db/record.h"
#include "core/db/routines.h"
#include "core/examinhand.h"
#include "core/studyopenhost.h"
#include "patients/registration.h"
#include "patients/studyopen.h"
#include "reports/recordsave.h"
#include "reports/templatetree.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

class QuietHost : public StudyOpenHost {
public:
    QString refusal;
    bool SaveOpenStudyFirst() override { return true; }
    void ShowOpenRefusal(const QString& text) override { refusal = text; }
    void ShowOpenedRecord() override {}
    void ApplyStudyType(const QString&) override {}
    void CopyFolderFromServer(const QString&) override {}
    void ShowDownloadProgress(int, int) override {}
    void HideDownloadProgress() override {}
    void LoadExamTypeRow(const QString&) override {}
    void FillStudyViews() override {}
    void SendToExternalCapture(const QString&) override {}
    void LoadRequisitionItems(const QString&) override {}
};

// No file service here: the opening goes on with the local folder.
class NoDownload : public FolderDownload {
public:
    bool Start(const QString&) override { return false; }
};

class NoTransfer : public ReportPictureTransfer {
public:
    void Upload(const QString&, const QString&) override {}
    void Delete(const QString&, const QString&) override {}
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString name = QStringLiteral("room");
    QString error;
    if (!OpenDataLink(ReadDataLinkFile(args.at(1)), name, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString room = args.at(2);
    RecordSet record(name, StudyViewTargets());
    QuietHost host;
    NoDownload download;
    StudyOpener opener(record, host, &download);
    opener.SetSettings({room, QDir::tempPath(), QStringLiteral("room"), 1000, 50});
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList w = QString::fromStdString(line).split(QLatin1Char(' '));
        QString answer;
        if (w.size() == 3 && w[0] == QStringLiteral("open")) {
            host.refusal.clear();
            const int id = w[1].toInt();
            const QString way = w[2];
            bool ok = false;
            if (way == QStringLiteral("search")) {
                QSqlQuery q(QSqlDatabase::database(name, false));
                q.prepare(QStringLiteral("SELECT 档案号 FROM 检查信息 WHERE StudyId = ?"));
                q.addBindValue(id);
                const QString accnu = q.exec() && q.next() ? q.value(0).toString() : QString();
                q.finish();
                ok = opener.OpenByAccession(accnu);
            } else {
                const bool capture = way == QStringLiteral("capture") || way == QStringLiteral("archive");
                ok = opener.OpenStudyId(id, capture, way == QStringLiteral("archive"));
            }
            answer = ok ? QStringLiteral("held %1").arg(ExamInHand().Held().Version)
                        : QStringLiteral("refused ") + host.refusal;
        } else if (w.size() >= 4 && w[0] == QStringLiteral("save")) {
            // The window as it was loaded at that version, whoever holds the row now.
            const int id = w[1].toInt();
            record.Open(QStringLiteral("SELECT * FROM 检查档案 WHERE studyid = ?"), {id});
            RecordSaveRequest req;
            req.editAllowed = true;
            req.fields = {{QStringLiteral("内镜所见"), w.mid(3).join(QLatin1Char(' '))}};
            req.examType = record.AsString(QStringLiteral("检查类型"));
            req.folder = record.AsString(QStringLiteral("ImageDir"));
            req.room = room;
            req.localRoot = QDir::tempPath();
            req.now = QDateTime::currentDateTime();
            req.studyId = id;
            req.version = w[2].toLongLong();
            NoTransfer transfer;
            const RecordSaveResult r = SaveStudyRecord(record, req, transfer);
            answer = r.ok ? QStringLiteral("saved %1").arg(r.version) : QStringLiteral("refused ") + r.reason;
        } else if (w.size() >= 3 && w[0] == QStringLiteral("correct")) {
            const int id = w[1].toInt();
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT pid FROM 检查信息 WHERE StudyId = ?"));
            q.addBindValue(id);
            const int pid = q.exec() && q.next() ? q.value(0).toInt() : 0;
            q.finish();
            RegistrationForm f = LoadStudyIntoForm(db, id, pid, RegistrationForm());
            f.clinicalDiagnosis = w.mid(2).join(QLatin1Char(' '));
            RegistrationContext ctx;
            ctx.correction = true;
            ctx.correctionClaim = InHandClaim(id, room);
            ctx.room = room;
            ctx.localRoot = QDir::tempPath();
            ctx.now = QDateTime::currentDateTime();
            try {
                SaveRegistration(db, f, ctx);
                answer = QStringLiteral("corrected %1").arg(ExamInHand().Held().Version);
            } catch (const std::exception& e) {
                answer = QStringLiteral("refused ") + QString::fromUtf8(e.what());
            }
        } else if (w.size() >= 4 && w[0] == QStringLiteral("edit")) {
            QString error;
            qint64 version = -1;
            answer = WriteStudyColumns(QSqlDatabase::database(name, false),
                                       RowClaim(w[1].toInt(), room, w[2].toLongLong()),
                                       {QStringLiteral("镜下诊断")}, {w.mid(3).join(QLatin1Char(' '))},
                                       &error, &version)
                         ? QStringLiteral("edited %1").arg(version)
                         : QStringLiteral("refused ") + error;
        } else if (w.size() == 1 && w[0] == QStringLiteral("start")) {
            QString error;
            answer = sp_cleareCapAndWriteStatus(QSqlDatabase::database(name, false), room, &error)
                         ? QStringLiteral("started")
                         : QStringLiteral("refused ") + error;
        } else if (w.size() >= 3 && w[0] == QStringLiteral("tadd")) {
            QString error;
            const int id =
                TemplateTreeStore(QSqlDatabase::database(name, false))
                    .AddNode(w[1].toInt(), w.mid(2).join(QLatin1Char(' ')), QString(), QString(), &error);
            answer = id > 0 ? QStringLiteral("added %1").arg(id) : QStringLiteral("refused ") + error;
        } else if (w.size() == 2 && w[0] == QStringLiteral("tdelete")) {
            QString error;
            switch (TemplateTreeStore(QSqlDatabase::database(name, false)).DeleteLeaf(w[1].toInt(), &error)) {
            case TemplateDeleteResult::Deleted:
                answer = QStringLiteral("deleted");
                break;
            case TemplateDeleteResult::HasChildren:
                answer = QStringLiteral("children");
                break;
            case TemplateDeleteResult::Failed:
                answer = QStringLiteral("refused ") + error;
                break;
            }
        } else if (w.size() >= 4 && w[0] == QStringLiteral("tupdate")) {
            QString error;
            qint64 version = 0;
            TemplateNodeRecord now;
            const TemplateTreeStore store(QSqlDatabase::database(name, false));
            switch (store.UpdateNode(w[1].toInt(), w[2].toLongLong(), QStringLiteral("结点"),
                                     w.mid(3).join(QLatin1Char(' ')), QString(), &version, &now, &error)) {
            case TemplateUpdateResult::Updated:
                answer = QStringLiteral("updated %1").arg(version);
                break;
            case TemplateUpdateResult::Changed:
                answer = QStringLiteral("changed %1 %2").arg(now.version).arg(now.contentA);
                break;
            default:
                answer = QStringLiteral("refused ") + error;
                break;
            }
        } else if (w.size() == 2 && w[0] == QStringLiteral("troot")) {
            QString error;
            const TemplateTreeStore store(QSqlDatabase::database(name, false));
            const TemplateRootResult r = store.AddTemplateRoot(w[1], &error);
            const int root = r == TemplateRootResult::Failed ? -1 : store.FindTemplateRoot(w[1], &error);
            answer = root <= 0 ? QStringLiteral("refused ") + error
                               : (r == TemplateRootResult::Added ? QStringLiteral("added %1")
                                                                 : QStringLiteral("exists %1"))
                                     .arg(root);
        } else {
            answer = QStringLiteral("unknown");
        }
        std::cout << answer.replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString() << std::endl;
    }
    return 0;
}
