// The main window's record fields: the field templates on a double-click, Enter moving along the
// fields, clicks that let the save follow, the age field's keys, the body-part picker, and the
// template editor and picker of the toolbar. The windows and their rules live in reports/templates/.
#include "shell/mainwindow/mainform.h"

#include "core/db/query.h"

#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/recordchanges.h"
#include "core/rights.h"
#include "core/texttarget.h"
#include "core/workstation.h"
#include "patients/registration.h"
#include "platform/seams.h"
#include "reports/templates/bodypartsform.h"
#include "reports/templates/fieldtemplatesform.h"
#include "reports/templates/templateeditorform.h"
#include "reports/templates/templatepicker.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// The nineteen fields with field templates, and how the template window thinks of each.
const struct {
    const char* name;
    const char* kind;
} kPickerFields[] = {
    {"N_sj", "TRzDBMemo"},           {"N_zd", "TRzDBMemo"},
    {"N_jcmc", "TRzDBMemo"},         {"N_SQZD", "TRzDBMemo"},
    {"dbedt_JY", "TRzDBMemo"},       {"RzDBMemo1", "TRzDBMemo"},
    {"RzDBEdit5", "TRzDBMemo"},      {"db_memo_His", "TRzDBMemo"},
    {"dbedt_sqyy", "TRzDBComboBox"}, {"RZDBCbx_HP", "TRzDBComboBox"},
    {"RzDBEdit1", "TRzDBEdit"},      {"RzDBEdit8", "TRzDBEdit"},
    {"dbcbx_operator", "TRzDBEdit"}, {"dbcbx_ZhuShou", "TRzDBEdit"},
    {"dbcbx_MaZui", "TRzDBEdit"},    {"dbcbx_XiShouHS", "TRzDBEdit"},
    {"dbcbx_Recordor", "TRzDBEdit"}, {"dbcbx_ZGDoctor", "TRzDBEdit"},
    {"dbcbx_HuaYan", "TRzDBComboBox"},
};

// Enter in a field moves the focus to the next one.
const struct {
    const char* from;
    const char* to;
} kEnterChain[] = {
    {"RzDBEdit7", "DBComboBox3"},       // 姓名 → 性别
    {"DBComboBox3", "RzDBSpinEdit1"},   // 性别 → 年龄
    {"RzDBSpinEdit1", "DBComboBox2"},   // 年龄 → 年龄单位
    {"DBComboBox2", "RzDBEdit6"},       // 年龄单位 → 档案号
    {"RzDBEdit6", "RzDBEdit11"},        // 档案号 → 病区号
    {"RzDBEdit11", "RzDBEdit12"},       // 病区号 → 床位号
    {"RzDBEdit12", "RzDBEdit9"},        // 床位号 → 门诊号
    {"RzDBEdit9", "RzDBEdit3"},         // 门诊号 → 住院号
    {"RzDBEdit3", "RzDBEdit10"},        // 住院号 → 体检号
    {"RzDBEdit10", "RzDBEdit14"},       // 体检号 → 劳保号
    {"RzDBEdit14", "RzDBEdit15"},       // 劳保号 → His_pid
    {"RzDBEdit15", "RzDBEdit17"},       // His_pid → Ris_PatientId
    {"RzDBEdit17", "SheBeiXH_edt"},     // Ris_PatientId → 仪器型号
    {"SheBeiXH_edt", "DBComboBox1"},    // 仪器型号 → 检查医生
    {"DBComboBox1", "RzDBComboBox1"},   // 检查医生 → 打印者
    {"RzDBComboBox1", "RzDBEdit8"},     // 打印者 → 主诉
    {"RzDBEdit8", "RzDBDateTimePicker1"},       // 主诉 → 检查日期
    {"dbcbx_operator", "RzDBDateTimePicker1"},  // 手术者 → 检查日期
    {"dbcbx_ZhuShou", "RzDBDateTimePicker1"},   // 助手 → 检查日期
    {"dbcbx_MaZui", "RzDBDateTimePicker1"},     // 麻醉师 → 检查日期
    {"dbcbx_XiShouHS", "RzDBDateTimePicker1"},  // 洗手护士 → 检查日期
    {"dbcbx_Recordor", "RzDBDateTimePicker1"},  // 记录者 → 检查日期
    {"dbcbx_ZGDoctor", "RzDBDateTimePicker1"},  // 主管医师 → 检查日期
    {"RzDBDateTimePicker1", "RzDBEdit13"},      // 检查日期 → 地址
    {"RzDBEdit13", "RzDBEdit2"},                // 地址 → 电话
    {"RzDBEdit2", "RzDBEdit16"},                // 电话 → 检查部位
    {"RzDBEdit1", "RZDBCbx_HP"},                // 病理诊断 → HP
};

bool recordOpen() {
    return dm && dm->PatiengQry.IsOpen() && !dm->PatiengQry.IsEmpty();
}

QSqlDatabase templateDb() {
    QSqlDatabase mod = QSqlDatabase::database(QStringLiteral("ModConnect"), false);
    return DbReady(mod) ? mod : MainDb();
}

QString fieldText(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(w))
        return m->toPlainText();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    return QString();
}

} // namespace

// The event side of the record fields.
class PickerWiring : public QObject {
public:
    PickerWiring(Tmainform* form) : QObject(form), f(form) {}

    Tmainform* f;
    QHash<QObject*, QWidget*> pickerOf;  // watched object → field with templates
    QHash<QObject*, QWidget*> enterFrom; // watched object → field of the chain
    QHash<QWidget*, QString> enterTo;    // field → next field's name
    QObject* ageEdit = nullptr;
    QPointer<TJCBWForm> bodyParts;

    // A field and the objects that receive its mouse and key events.
    static QList<QObject*> receivers(QWidget* w) {
        QList<QObject*> out{w};
        if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            out << m->viewport();
        for (QLineEdit* e : w->findChildren<QLineEdit*>())
            out << e;
        return out;
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            if (QWidget* field = pickerOf.value(watched)) {
                f->OpenFieldTemplatesFor(field);
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
            if (watched == ageEdit && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                if (auto* le = qobject_cast<QLineEdit*>(watched))
                    QTimer::singleShot(0, le, &QLineEdit::selectAll);
            break;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            if (watched == ageEdit && AgeKeyDiscarded(k->text(), k->modifiers()))
                return true;
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                if (QWidget* from = enterFrom.value(watched))
                    moveOn(from);
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

    void moveOn(QWidget* from) {
        // The key reaches the field's inner box and the field itself: move only from where the
        // focus is.
        QWidget* focus = QApplication::focusWidget();
        if (!focus || (focus != from && !from->isAncestorOf(focus)))
            return;
        QWidget* to = f->findChild<QWidget*>(enterTo.value(from));
        // A field on a page not shown cannot take the focus; it stays where it is.
        if (!to || !to->isVisible() || !to->isEnabled())
            return;
        // The examination's number is passed with its text kept whole: a key typed on the way
        // along the chain goes after it instead of replacing it.
        if (auto* e = qobject_cast<QLineEdit*>(to);
            e && to->property("column").toString() == QStringLiteral("档案号")) {
            e->setFocus(Qt::OtherFocusReason);
            e->deselect();
            e->end(false);
            return;
        }
        to->setFocus(Qt::TabFocusReason);
    }
};

void Tmainform::buildFieldPickers() {
    auto* w = m_pickerWiring = new PickerWiring(this);
    for (const auto& p : kPickerFields)
        if (QWidget* field = findChild<QWidget*>(QString::fromUtf8(p.name))) {
            field->setProperty("templateKind", QString::fromUtf8(p.kind));
            // Lent to the field templates for writing back; a field another feature lent out
            // already keeps its entry.
            if (!FindTextTarget(this, field->objectName())) {
                TextTarget& t = RegisterTextTarget(this, field, *TextTargetKindFromTag(QString::fromUtf8(p.kind)));
                t.setWriteGate([] { return recordOpen(); });
                t.setWritten([] { RecordEdits().Edited(); });
            }
            for (QObject* o : PickerWiring::receivers(field)) {
                w->pickerOf.insert(o, field);
                o->installEventFilter(w);
            }
        }
    for (const auto& c : kEnterChain)
        if (QWidget* from = findChild<QWidget*>(QString::fromUtf8(c.from))) {
            w->enterTo.insert(from, QString::fromUtf8(c.to));
            for (QObject* o : PickerWiring::receivers(from)) {
                w->enterFrom.insert(o, from);
                o->installEventFilter(w);
            }
        }
    // A click puts nothing into the record: what a field shows changing is the edit, and the record
    // fields tell it themselves (buildRecordWiring).
    if (auto* age = findChild<QSpinBox*>(QStringLiteral("RzDBSpinEdit1")))
        if (QLineEdit* e = age->findChild<QLineEdit*>()) {
            w->ageEdit = e;
            e->installEventFilter(w);
        }

    // The body-part button on the page of the examination items.
    if (auto* ids = findChild<QLineEdit*>(QStringLiteral("RzDBEdit18")))
        if (auto* head = qobject_cast<QHBoxLayout*>(ids->parentWidget()->layout()->itemAt(0)->layout())) {
            auto* pick = new QPushButton(QStringLiteral("..."));
            pick->setObjectName(QStringLiteral("Btn_JCBW"));
            pick->setToolTip(QStringLiteral("检查项目"));
            pick->setFixedWidth(32);
            head->insertWidget(head->indexOf(ids) + 1, pick);
            RegisterEditingControl(pick);
            connect(pick, &QPushButton::clicked, this, &Tmainform::OpenBodyPartPicker);
        }

    // The template editor (settings right), the picker of the toolbar and the memos' "模板".
    if (QAction* edit = findChild<QAction*>(QStringLiteral("ModEditTool")))
        connect(edit, &QAction::triggered, this, &Tmainform::ModEditToolClick);
    if (QAction* typical = findChild<QAction*>(QStringLiteral("DianXingMode")))
        connect(typical, &QAction::triggered, this, &Tmainform::OpenTemplatePicker);
    if (auto* pop = findChild<QMenu*>(QStringLiteral("PopEdit")))
        for (QAction* a : pop->actions())
            if (a->text() == QStringLiteral("模板"))
                connect(a, &QAction::triggered, this, &Tmainform::OpenTemplatePicker);
}

void Tmainform::OpenFieldTemplatesFor(QWidget* field) {
    if (!field)
        return;
    // The lab-test box first reads its entries again from its word list.
    if (field->objectName() == QStringLiteral("dbcbx_HuaYan"))
        GetHuaYan();
    OpenFieldTemplates({this, field->objectName(), field->property("templateKind").toString(),
                        examTypeValues().CurrentExamType, field->property("column").toString(), fieldText(field)});
}

void Tmainform::ModEditToolClick() {
    if (!CheckRight(Right::Settings, this))
        return;
    TPartForm editor(templateDb(), this);
    if (!editor.ReadError().isEmpty()) {
        sd::ShowStandardError(editor.ReadError(), this);
        return;
    }
    editor.exec();
    if (editor.Changed())
        ReloadTemplateTree();
}

void Tmainform::OpenTemplatePicker() {
    TInPutModForm picker(
        templateDb(), examTypeValues().CurrentExamType,
        [this](const QString& findings, const QString& diagnosis) {
            if (!recordOpen()) {
                sd::ShowStandardError(QStringLiteral("当前没有打开的病例"), this);
                return false;
            }
            const PickedTemplateTexts out =
                AppendPickedTemplate({N_sj->toPlainText(), N_zd->toPlainText()}, {findings, diagnosis});
            N_sj->setPlainText(out.findings);
            N_zd->setPlainText(out.diagnosis);
            return true;
        },
        this);
    picker.exec();
}

void Tmainform::OpenBodyPartPicker() {
    PickerWiring* w = m_pickerWiring;
    if (!w->bodyParts) {
        BodyPartPickerHost host;
        host.fieldText = [this](const QString& column) { return fieldText(fieldForColumn(column)); };
        host.recordOpen = [] { return recordOpen(); };
        host.applyPicked = [this](const QString& sqd, const QString& names, const QString& codes) {
            ApplyPickedExamItems(sqd, names, codes);
        };
        host.readConfig = [this](const QString& name, QString& value) { return ReadServerConfigValue(name, value); };
        host.writeConfig = [this](const QString& name, const QString& value) {
            return WriteServerConfigValue(name, value);
        };
        host.examType = [] { return examTypeValues().CurrentExamType; };
        w->bodyParts = new TJCBWForm(MainDb(), host, this);
    }
    w->bodyParts->exec();
}

TJCBWForm* Tmainform::BodyPartPicker() const {
    return m_pickerWiring ? m_pickerWiring->bodyParts.data() : nullptr;
}
