// The main window's phrase pages: "词条模板" (the type's phrase tree, pasted into the marked memo)
// and "随动模板" (the tree of the record field that took the focus, appended to that field); the
// record fields lent out by name to the pads and pickers; the phrase dictionary and the phrase pad.
// The tree files and windows live in reports/templates/; this file wires them to the controls.
#include "shell/mainwindow/mainform.h"

#include "core/db/record.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/recordchanges.h"
#include "core/rights.h"
#include "core/texttarget.h"
#include "platform/seams.h"
#include "reports/recordsave.h"
#include "reports/templates/citiaocikuform.h"
#include "reports/templates/modeform.h"
#include "reports/templates/phrasetreeview.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

RecordSet* currentRecord() {
    return dm ? &dm->PatiengQry : nullptr;
}

bool recordOpen() {
    RecordSet* r = currentRecord();
    return r && r->IsOpen() && !r->IsEmpty();
}

// The kinds the pads and pickers know the record fields by, where the control's own type says
// otherwise (a memo laid out as a one-line box, a combo box known as an edit).
const QHash<QString, TextTargetKind>& kindOverrides() {
    static const QHash<QString, TextTargetKind> k = {
        {QStringLiteral("RzDBEdit5"), TextTargetKind::DBMemo},
        {QStringLiteral("dbedt_JY"), TextTargetKind::DBMemo},
        {QStringLiteral("dbedt_sqyy"), TextTargetKind::DBComboBox},
        {QStringLiteral("dbcbx_operator"), TextTargetKind::DBEdit},
        {QStringLiteral("dbcbx_ZhuShou"), TextTargetKind::DBEdit},
        {QStringLiteral("dbcbx_MaZui"), TextTargetKind::DBEdit},
        {QStringLiteral("dbcbx_XiShouHS"), TextTargetKind::DBEdit},
        {QStringLiteral("dbcbx_Recordor"), TextTargetKind::DBEdit},
        {QStringLiteral("dbcbx_ZGDoctor"), TextTargetKind::DBEdit},
    };
    return k;
}

// The follow-along fields by column, with the hint naming their tree file.
struct FollowField {
    const char* column;
    const char* hint;
    bool onClick; // a mouse click loads it (else the focus entering it)
};
const FollowField kFollowFields[] = {
    {"化验", "化验", false},         {"HP", "HP", false},
    {"术前用药", "术前用药", false}, {"活检部位", "活检部位", false},
    {"病理诊断", "病理诊断", false}, {"术前诊断", "术前诊断", false},
    {"医生建议", "医生建议", false}, {"治疗", "治疗", false},
    {"ExFiedNvarchar0", "微积值", true},
};

} // namespace

class PhraseWiring : public QObject {
public:
    explicit PhraseWiring(Tmainform* form)
        : QObject(form), f(form), ct(form->findChild<QTreeWidget*>(QStringLiteral("TV_CT"))),
          sd(form->findChild<QTreeWidget*>(QStringLiteral("TV_SD"))) {}

    Tmainform* f;
    PhraseTreeBinding ct;
    PhraseTreeBinding sd;
    // The follow-along state, set when a follow-along field takes the focus.
    QString FollowTreeFile;
    QString FollowText;
    QString FollowTargetName;
    QString FollowTargetClass;
    QHash<QObject*, QWidget*> followTriggers; // watched object -> its field
    bool entering = false;

    template <class W> W* child(const char* name) const { return f->findChild<W*>(QString::fromUtf8(name)); }
    QListWidget* ctList() const { return child<QListWidget>("CT_ListBox"); }
    QListWidget* sdList() const { return child<QListWidget>("SD_ListBox"); }
    QLineEdit* ctBox() const { return child<QLineEdit>("Edt_CTmod"); }
    QLineEdit* sdBox() const { return child<QLineEdit>("Edt_SuiDong"); }

    // ---- the record ----

    // The post of the record between saves: its fields only, while editing is allowed and a record
    // is open. A failure is said in the status pane (the operator keeps working; the save follows).
    bool post() {
        if (!EditAllowed() || !recordOpen() || f->StudyOpeningBusy())
            return false;
        RecordSet* r = currentRecord();
        RecordSaveRequest req;
        req.editAllowed = true;
        req.fieldsOnly = true;
        for (QWidget* field : f->findChildren<QWidget*>()) {
            const QString column = field->property("column").toString();
            if (column.isEmpty())
                continue;
            if (auto* e = qobject_cast<QLineEdit*>(field))
                req.fields << qMakePair(column, QVariant(e->text()));
            else if (auto* c = qobject_cast<QComboBox*>(field))
                req.fields << qMakePair(column, QVariant(c->currentText()));
            else if (auto* m = qobject_cast<QPlainTextEdit*>(field))
                req.fields << qMakePair(column, QVariant(m->toPlainText()));
        }
        req.examType = examTypeValues().CurrentExamType;
        req.folder = ExamInHand().Folder();
        req.room = mainSettings().ThisRoomName;
        req.now = sd::Now();
        req.studyId = ExamInHand().StudyId();
        req.version = ExamInHand().Held().Version;
        ReportPictureTransfer none;
        const RecordSaveResult result = SaveStudyRecord(*r, req, none);
        if (!result.ok) {
            f->RzStatusPane2->setText(QStringLiteral("病例没有保存: ") + result.reason);
            return false;
        }
        ExamInHand().SetVersion(result.version);
        return true;
    }

    // ---- "词条模板" ----

    void pasteIntoMarkedMemo(const QString& text) {
        QPlainTextEdit* memo = f->ActiveMemo();
        QApplication::clipboard()->setText(text);
        if (memo && !memo->isReadOnly())
            memo->paste();
    }

    void ctClicked(QTreeWidgetItem* item) {
        if (!item)
            return;
        ctBox()->setText(item->text(0));
        ctList()->clear();
        ctList()->addItems(PhraseChildTitles(item));
    }

    void ctDoubleClicked(QTreeWidgetItem* item) {
        if (!item)
            return;
        ctBox()->setText(item->text(0));
        pasteIntoMarkedMemo(item->text(0));
    }

    void ctListClicked(QListWidgetItem* item) {
        if (!item)
            return;
        ctBox()->setText(item->text());
        pasteIntoMarkedMemo(item->text());
    }

    // The node buttons of either page: the title box's text, then the tree saved to its file.
    void nodeButton(PhraseTreeBinding& tree, QLineEdit* box, int which) {
        const QString title = box->text();
        switch (which) {
        case 0:
            if (QTreeWidgetItem* item = tree.AddSibling(title))
                tree.Tree()->setCurrentItem(item);
            break;
        case 1:
            if (QTreeWidgetItem* item = tree.AddChild(title))
                tree.Tree()->setCurrentItem(item);
            break;
        case 2:
            tree.RenameSelected(title);
            break;
        case 3:
            tree.DeleteSelected();
            break;
        }
        tree.Save(true);
    }

    // ---- "随动模板" ----

    const TextTarget* followTarget() const { return FindTextTarget(f, FollowTargetName); }

    void enterFollowField(QWidget* field, const QString& hint) {
        if (entering)
            return;
        entering = true;
        const TextTarget* target = FindTextTarget(f, field->objectName());
        FollowTreeFile = PhraseTreeFileName(AppDir(), examTypeValues().CurrentExamType, hint);
        FollowText = target ? target->text() : QString();
        FollowTargetName = field->objectName();
        FollowTargetClass = target ? target->kindTag() : QString();
        if (!FollowTreeFile.isEmpty()) {
            sd.Load(FollowTreeFile);
            if (QTreeWidgetItem* first = sd.Tree()->topLevelItem(0)) {
                const QSignalBlocker quiet(sd.Tree());
                sd.Tree()->setCurrentItem(first);
                first->setExpanded(true);
            }
            sdClicked(sd.Tree()->currentItem());
        }
        f->PG_Mode->setCurrentIndex(2);
        entering = false;
    }

    void sdClicked(QTreeWidgetItem* item) {
        post();
        if (!item)
            return;
        sdBox()->setText(item->text(0));
        sdList()->clear();
        sdList()->addItems(PhraseChildTitles(item));
    }

    // The phrase goes after what the field holds now, so what was typed since entering it stays.
    void appendToFollowField(const QString& phrase) {
        const TextTarget* target = followTarget();
        if (!target)
            return;
        const QString text = target->text() + phrase;
        if (!target->setText(text))
            return;
        FollowText = text;
        post();
    }

    void sdDoubleClicked(QTreeWidgetItem* item) {
        if (item)
            appendToFollowField(item->text(0));
    }

    void sdListClicked(QListWidgetItem* item) {
        post();
        if (!item)
            return;
        sdBox()->setText(item->text());
        appendToFollowField(item->text());
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (QWidget* field = followTriggers.value(watched)) {
            const bool onClick = field->property("followOnClick").toBool();
            if ((!onClick && e->type() == QEvent::FocusIn) ||
                (onClick && e->type() == QEvent::MouseButtonPress &&
                 static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton))
                enterFollowField(field, field->property("followHint").toString());
        }
        return QObject::eventFilter(watched, e);
    }
};

void Tmainform::buildPhraseWiring() {
    auto* w = m_phraseWiring = new PhraseWiring(this);

    // The record fields, lent out by name: written only while editing is allowed and a record is
    // open; a write counts as the operator's edit (the save is enabled).
    for (QWidget* field : findChildren<QWidget*>()) {
        if (field->property("column").toString().isEmpty() || field->objectName().isEmpty())
            continue;
        std::optional<TextTargetKind> kind;
        if (kindOverrides().contains(field->objectName()))
            kind = kindOverrides().value(field->objectName());
        else if (qobject_cast<QPlainTextEdit*>(field))
            kind = TextTargetKind::DBMemo;
        else if (qobject_cast<QComboBox*>(field))
            kind = TextTargetKind::DBComboBox;
        else if (qobject_cast<QLineEdit*>(field))
            kind = TextTargetKind::DBEdit;
        if (!kind)
            continue;
        TextTarget& t = RegisterTextTarget(this, field, *kind, true);
        t.setWriteGate([] { return recordOpen(); });
        t.setWritten([] { RecordEdits().Edited(); });
    }
    SetPhrasePadOpener([](const PhrasePadRequest& r) { OpenModeForm(r); });

    // "词条模板".
    QTreeWidget* ct = w->ct.Tree();
    ct->setEditTriggers(QAbstractItemView::EditKeyPressed);
    connect(ct, &QTreeWidget::itemClicked, w, &PhraseWiring::ctClicked);
    connect(ct, &QTreeWidget::itemDoubleClicked, w, &PhraseWiring::ctDoubleClicked);
    connect(w->ctList(), &QListWidget::itemClicked, w, &PhraseWiring::ctListClicked);

    // "随动模板".
    QTreeWidget* sdTree = w->sd.Tree();
    sdTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(sdTree, &QTreeWidget::itemClicked, w, &PhraseWiring::sdClicked);
    connect(sdTree, &QTreeWidget::itemDoubleClicked, w, &PhraseWiring::sdDoubleClicked);
    connect(sdTree, &QTreeWidget::currentItemChanged, w, [](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        // The node left stays open, and the one chosen opens.
        if (before && !before->isExpanded())
            before->setExpanded(true);
        if (now)
            now->setExpanded(true);
    });
    connect(w->sdList(), &QListWidget::itemClicked, w, &PhraseWiring::sdListClicked);

    const char* const suffixes[] = {"_AddNode", "_AddSub", "_EditNode", "_DelNode"};
    for (int i = 0; i < 4; ++i) {
        if (auto* b = findChild<QPushButton*>(QStringLiteral("CT") + QString::fromUtf8(suffixes[i])))
            connect(b, &QPushButton::clicked, w, [w, i] { w->nodeButton(w->ct, w->ctBox(), i); });
        if (auto* b = findChild<QPushButton*>(QStringLiteral("SD") + QString::fromUtf8(suffixes[i])))
            connect(b, &QPushButton::clicked, w, [w, i] { w->nodeButton(w->sd, w->sdBox(), i); });
    }

    for (const FollowField& ff : kFollowFields) {
        QWidget* field = fieldForColumn(QString::fromUtf8(ff.column));
        if (!field)
            continue;
        field->setProperty("followHint", QString::fromUtf8(ff.hint));
        field->setProperty("followOnClick", ff.onClick);
        QList<QObject*> watched;
        if (ff.onClick) {
            if (auto* m = qobject_cast<QPlainTextEdit*>(field))
                watched << m->viewport();
            else
                watched << field;
        } else {
            watched << field;
            if (auto* c = qobject_cast<QComboBox*>(field); c && c->lineEdit())
                watched << c->lineEdit();
        }
        for (QObject* o : watched) {
            w->followTriggers.insert(o, field);
            o->installEventFilter(w);
        }
    }

    // The phrase dictionary, from the toolbar and the memos' pop-up menu.
    if (auto* a = findChild<QAction*>(QStringLiteral("Action_CiTaoMode")))
        connect(a, &QAction::triggered, this, [this] { OpenPhraseDictionaryFor(ActiveMemo()); });
}

void Tmainform::OpenPhraseDictionaryFor(QPlainTextEdit* memo) {
    if (examTypeValues().CurrentExamType.isEmpty())
        return;
    // The dictionary edits the same file: the page follows what it saved, so a later button save
    // here keeps those edits.
    if (OpenPhraseDictionary(memo, this))
        LoadPhraseTree(examTypeValues().CurrentExamType);
}

void Tmainform::LoadPhraseTree(const QString& type) {
    PhraseWiring* w = m_phraseWiring;
    if (!w)
        return;
    w->ctList()->clear();
    const QString file = PhraseTreeFileName(AppDir(), type, QStringLiteral("检查所见"));
    if (file.isEmpty()) {
        w->ct.Tree()->clear();
        return;
    }
    w->ct.Load(file);
    w->ct.Tree()->expandAll();
}
