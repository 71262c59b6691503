/*
 * Lets the operator add, change and delete examination types and the scope models under them, and
 * keeps the report formats and template roots in step with the types. The two lists hold only
 * names, so a handler looks up the database id from the chosen name at the moment it acts.
 * Choosing a type fills the edits and the model list from the database; saving gathers the edits
 * into one ExamTypeFields. A completed add, change or delete ends by reading the lists again, and
 * the database work of the handlers runs inside guarded.
 */
#include "shell/setup/setupexamtypes.h"

#include "core/examtypesetup.h"
#include "core/pubconfig.h"
#include "platform/seams.h"
#include "reports/templatetree.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A name that occurs twice is listed once: A, B, A gives A, B. The items carry no id, so rows of
// the same name look like one here; the change and delete of a type count such namesakes before
// they touch a template root.
void fillOnce(QListWidget* list, const QStringList& names) {
    list->clear();
    for (const QString& n : names)
        if (list->findItems(n, Qt::MatchExactly).isEmpty())
            list->addItem(n);
}

// An information box, as every check of the page shows.
void tell(const QString& text, QWidget* parent) {
    sd::ShowMessage(text, parent);
}

} // namespace

TJianChaSetUpPage::TJianChaSetUpPage(TSystemSetUpForm* form)
    : SetupPage(form, QStringLiteral("JianChaSetUp")) {
    // Types.
    auto* types = new QGroupBox(QStringLiteral("检查类型"), this);
    JianChaLeiXing_list = new QListWidget(types);
    JianChaLeiXing_list->setObjectName(QStringLiteral("JianChaLeiXing_list"));
    RzBitBtn9 = SetupButton(types, "RzBitBtn9", QStringLiteral("增加"));
    RzBitBtn11 = SetupButton(types, "RzBitBtn11", QStringLiteral("修改"));
    RzBitBtn10 = SetupButton(types, "RzBitBtn10", QStringLiteral("删除"));
    auto* tv = new QVBoxLayout(types);
    tv->addWidget(JianChaLeiXing_list, 1);
    auto* tb = new QHBoxLayout;
    tb->addWidget(RzBitBtn9);
    tb->addWidget(RzBitBtn11);
    tb->addWidget(RzBitBtn10);
    tv->addLayout(tb);

    // The chosen type's values; each caption stands right before its field.
    auto* values = new QGroupBox(QStringLiteral("检查类型设置"), this);
    auto* grid = new QGridLayout(values);
    // Shared by the two lambdas below, which leave it one past the line they have just filled.
    int row = 0;
    auto edit = [&](const char* name, const QString& caption) {
        auto* label = new QLabel(caption, values);
        auto* e = new QLineEdit(values);
        e->setObjectName(QString::fromUtf8(name));
        e->setAccessibleName(caption);
        grid->addWidget(label, row, 0);
        grid->addWidget(e, row, 1);
        ++row;
        return e;
    };
    JianChaLeiXing_edit = edit("JianChaLeiXing_edit", QStringLiteral("检查类型:"));
    Rep_Title = edit("Rep_Title", QStringLiteral("报告单标题:"));
    DA_Qz_edit = edit("DA_Qz_edit", QStringLiteral("档案号前缀:"));
    BZ_image_edit = edit("BZ_image_edit", QStringLiteral("标注图片:"));
    SpeedButton1 = new QToolButton(values);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("浏览"));
    grid->addWidget(SpeedButton1, row - 1, 2);
    Default_YiQiLeiBie_edit = edit("Default_YiQiLeiBie_edit", QStringLiteral("默认仪器:"));
    Default_YiQiLeiBie_edit->setToolTip(QStringLiteral("双击取右边选中的镜型"));
    // QLineEdit has no double-click signal, so the page watches the field's events in eventFilter.
    Default_YiQiLeiBie_edit->installEventFilter(this);
    Edt_modality = edit("Edt_modality", QStringLiteral("Modality:"));
    auto check = [&](const char* name, const QString& caption) {
        auto* c = new QCheckBox(caption, values);
        c->setObjectName(QString::fromUtf8(name));
        grid->addWidget(c, row++, 1);
        return c;
    };
    Check_UseGrid = check("Check_UseGrid", QStringLiteral("使用表格"));
    Check_useBiaoZhu = check("Check_useBiaoZhu", QStringLiteral("使用标注图像"));
    Check_capTimerJS = check("Check_capTimerJS", QStringLiteral("启用拍图计时"));
    SB_DesignGrid = new QToolButton(values);
    SB_DesignGrid->setObjectName(QStringLiteral("SB_DesignGrid"));
    SB_DesignGrid->setText(QStringLiteral("设计表格"));
    // Stays off until the stored row of a chosen type says that it uses a grid.
    SB_DesignGrid->setEnabled(false);
    grid->addWidget(SB_DesignGrid, row - 3, 2);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    // Scope models of the chosen type.
    auto* models = new QGroupBox(QStringLiteral("镜型"), this);
    YiQiLeiBie_list = new QListWidget(models);
    YiQiLeiBie_list->setObjectName(QStringLiteral("YiQiLeiBie_list"));
    auto* modelLabel = new QLabel(QStringLiteral("镜型:"), models);
    YiQiLeiBie_Edit = new QLineEdit(models);
    YiQiLeiBie_Edit->setObjectName(QStringLiteral("YiQiLeiBie_Edit"));
    YiQiLeiBie_Edit->setAccessibleName(modelLabel->text());
    RzBitBtn12 = SetupButton(models, "RzBitBtn12", QStringLiteral("增加"));
    RzBitBtn14 = SetupButton(models, "RzBitBtn14", QStringLiteral("修改"));
    RzBitBtn13 = SetupButton(models, "RzBitBtn13", QStringLiteral("删除"));
    auto* mv = new QVBoxLayout(models);
    mv->addWidget(YiQiLeiBie_list, 1);
    auto* mrow = new QHBoxLayout;
    mrow->addWidget(modelLabel);
    mrow->addWidget(YiQiLeiBie_Edit, 1);
    mv->addLayout(mrow);
    auto* mb = new QHBoxLayout;
    mb->addWidget(RzBitBtn12);
    mb->addWidget(RzBitBtn14);
    mb->addWidget(RzBitBtn13);
    mv->addLayout(mb);

    // The lists hold short names: the values in the middle get the room.
    types->setMaximumWidth(200);
    models->setMaximumWidth(220);
    auto* h = new QHBoxLayout(this);
    h->addWidget(types);
    h->addWidget(values, 1);
    h->addWidget(models);

    // itemClicked is not sent by setCurrentRow, so code that chooses a type itself must call the
    // handler too, as JianChaSetUpShow does.
    connect(JianChaLeiXing_list, &QListWidget::itemClicked, this,
            &TJianChaSetUpPage::JianChaLeiXing_listClick);
    connect(YiQiLeiBie_list, &QListWidget::itemClicked, this, &TJianChaSetUpPage::YiQiLeiBie_listClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TJianChaSetUpPage::SpeedButton1Click);
    connect(SB_DesignGrid, &QToolButton::clicked, this, &TJianChaSetUpPage::SB_DesignGridClick);
    connect(RzBitBtn9, &QPushButton::clicked, this, &TJianChaSetUpPage::RzBitBtn9Click);
    connect(RzBitBtn11, &QPushButton::clicked, this, &TJianChaSetUpPage::RzBitBtn11Click);
    connect(RzBitBtn10, &QPushButton::clicked, this, &TJianChaSetUpPage::RzBitBtn10Click);
    connect(RzBitBtn12, &QPushButton::clicked, this, &TJianChaSetUpPage::RzBitBtn12Click);
    connect(RzBitBtn14, &QPushButton::clicked, this, &TJianChaSetUpPage::RzBitBtn14Click);
    connect(RzBitBtn13, &QPushButton::clicked, this, &TJianChaSetUpPage::RzBitBtn13Click);
}

bool TJianChaSetUpPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Default_YiQiLeiBie_edit && event->type() == QEvent::MouseButtonDblClick) {
        Default_YiQiLeiBie_editDblClick();
        // Ends the event here; otherwise the edit would also select the word under the mouse.
        return true;
    }
    return SetupPage::eventFilter(watched, event);
}

// Empties the type's text fields and the model field. Modality, the check boxes and the lists are
// left to JianChaLeiXing_listClick, which sets them from the database.
void TJianChaSetUpPage::ClearExamTypeEdits() {
    for (QLineEdit* e : {JianChaLeiXing_edit, Rep_Title, DA_Qz_edit, BZ_image_edit, Default_YiQiLeiBie_edit,
                         YiQiLeiBie_Edit})
        e->clear();
}

int TJianChaSetUpPage::SelectedExamTypeId() {
    const QString name = ChosenText(JianChaLeiXing_list);
    // Goes by the name in the list, not the one in the edit, so typing a new name does not change
    // which row is meant.
    return name.isEmpty() ? -1 : FindExamTypeId(form()->database(), name);
}

int TJianChaSetUpPage::SelectedScopeModelId() {
    const QString model = ChosenText(YiQiLeiBie_list);
    if (model.isEmpty())
        return -1;
    // The model is looked up together with its type's id, so a model name chosen without a type
    // finds nothing.
    const int jid = SelectedExamTypeId();
    return jid == -1 ? -1 : FindScopeModelId(form()->database(), jid, model);
}

void TJianChaSetUpPage::JianChaSetUpShow() {
    guarded([&] {
        fillOnce(JianChaLeiXing_list, ListExamTypeNames(form()->database()));
        // Every refresh goes back to the first type, whichever was chosen before. With no types
        // the click handler does not run and the edits stay as the caller left them.
        if (JianChaLeiXing_list->count() > 0) {
            JianChaLeiXing_list->setCurrentRow(0);
            JianChaLeiXing_listClick();
        }
    });
}

void TJianChaSetUpPage::JianChaLeiXing_listClick() {
    ClearExamTypeEdits();
    guarded([&] {
        const QString name = ChosenText(JianChaLeiXing_list);
        const std::optional<ExamTypeFields> f = ReadExamTypeFields(form()->database(), name);
        // A name without a row gives default fields, so the lines below need no second case and
        // nothing of the type shown before remains.
        const ExamTypeFields row = f.value_or(ExamTypeFields{});
        JianChaLeiXing_edit->setText(row.name);
        Rep_Title->setText(row.reportTitle);
        DA_Qz_edit->setText(row.archivePrefix);
        BZ_image_edit->setText(row.diagramPicture);
        Default_YiQiLeiBie_edit->setText(row.defaultModel);
        // Always the chosen type's own modality: one left from the type shown before would be
        // written into this type by "修改".
        Edt_modality->setText(row.modality);
        Check_UseGrid->setChecked(row.useGrid);
        Check_useBiaoZhu->setChecked(row.useDiagram);
        Check_capTimerJS->setChecked(row.useStopwatch);
        // Follows the stored value: ticking the box by hand counts once the type is saved.
        SB_DesignGrid->setEnabled(row.useGrid);
        // Without a row the id is -1 and the model list is emptied, so it cannot show another
        // type's models.
        const int jid = f ? FindExamTypeId(form()->database(), name) : -1;
        fillOnce(YiQiLeiBie_list, jid == -1 ? QStringList() : ListScopeModelNames(form()->database(), jid));
    });
}

void TJianChaSetUpPage::YiQiLeiBie_listClick() {
    YiQiLeiBie_Edit->setText(ChosenText(YiQiLeiBie_list));
}

// Takes the text of the model edit, not the list, so a name typed there but not yet added is
// copied as well. It is stored only when the type is saved.
void TJianChaSetUpPage::Default_YiQiLeiBie_editDblClick() {
    Default_YiQiLeiBie_edit->setText(YiQiLeiBie_Edit->text());
}

void TJianChaSetUpPage::SpeedButton1Click() {
    const QString current = BZ_image_edit->text();
    // Starts in the folder of the picture already named: D:/pics/a.png opens D:/pics. An empty
    // field starts in the program's resource folder.
    const QString dir =
        current.isEmpty() ? AppDir() + QStringLiteral("/resource") : QFileInfo(current).absolutePath();
    const QString file =
        sd::prompts().openFile(this, QStringLiteral("打开"), dir,
                               QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png);;所有文件 (*)"));
    if (!file.isEmpty())
        BZ_image_edit->setText(QFileInfo(file).absoluteFilePath());
}

bool TJianChaSetUpPage::fieldsGiven(bool adding) {
    const QString name = JianChaLeiXing_edit->text();
    // Trimming makes a name of nothing but spaces count as missing; ExamTypeNameFault then gets
    // the text as typed.
    if (name.trimmed().isEmpty()) {
        tell(QStringLiteral("请输入检查类型!"), this);
        return false;
    }
    if (const QString fault = ExamTypeNameFault(name); !fault.isEmpty()) {
        tell(fault, this);
        return false;
    }
    // onChange marks the fields that a change needs as well. An empty modality therefore stops an
    // add with the last message, while a change passes with it. The order of the rows is the order
    // of the messages.
    const struct {
        QLineEdit* edit;
        bool onChange;
        const char* message;
    } required[] = {{Rep_Title, true, "请输入报告单标题!"},
                    {DA_Qz_edit, false, "请输入档案号前缀!"},
                    {BZ_image_edit, true, "请输入标注图片!"},
                    {Edt_modality, false, "Modality为空！"}};
    for (const auto& r : required) {
        if ((adding || r.onChange) && r.edit->text().isEmpty()) {
            tell(QString::fromUtf8(r.message), this);
            return false;
        }
    }
    // Also runs for a change, where the table above lets an empty prefix through.
    if (const QString fault = ArchivePrefixFault(DA_Qz_edit->text()); !fault.isEmpty()) {
        tell(fault, this);
        return false;
    }
    return true;
}

ExamTypeFields TJianChaSetUpPage::fields() const {
    ExamTypeFields f;
    f.name = JianChaLeiXing_edit->text();
    f.reportTitle = Rep_Title->text();
    f.archivePrefix = DA_Qz_edit->text();
    f.diagramPicture = BZ_image_edit->text();
    f.defaultModel = Default_YiQiLeiBie_edit->text();
    f.modality = Edt_modality->text();
    f.useGrid = Check_UseGrid->isChecked();
    f.useDiagram = Check_useBiaoZhu->isChecked();
    f.useStopwatch = Check_capTimerJS->isChecked();
    return f;
}

void TJianChaSetUpPage::copyReportFormats(const QString& type) {
    // Files that could not be written are shown together in one box and nothing is thrown, so the
    // add or change that called this goes on.
    const PatternCopies copies = CopyReportFormats(AppDir(), type);
    if (!copies.errors.isEmpty())
        sd::ShowError(copies.errors.join(QLatin1Char('\n')), QString(), this);
}

void TJianChaSetUpPage::addTemplateRoot(const QString& type) {
    QString error;
    switch (TemplateTreeStore(form()->templateDatabase()).AddTemplateRoot(type, &error)) {
    case TemplateRootResult::Added:
        break;
    case TemplateRootResult::Exists:
        // An existing root is only told, and the caller goes on to its refresh. A failure throws
        // instead, which skips the rest of the caller's steps.
        tell(QStringLiteral("此检查类型数据库中已存在"), this);
        break;
    case TemplateRootResult::Failed:
        throw LookupError(error.toStdString());
    }
}

void TJianChaSetUpPage::RzBitBtn9Click() {
    if (!fieldsGiven(true))
        return;
    const ExamTypeFields f = fields();
    // A reminder, not a stop: models are stored under the id of a saved type, so a new type has to
    // be saved before its models can be added.
    if (f.defaultModel.isEmpty())
        tell(QStringLiteral("默认的仪器别为空，请稍候勿必用编辑功能输入!"), this);
    guarded([&] {
        // The row comes first: if adding it throws, no formats and no template root are made for a
        // type that was not stored.
        AddExamType(form()->database(), f);
        copyReportFormats(f.name);
        addTemplateRoot(f.name);
        ClearExamTypeEdits();
        JianChaSetUpShow();
    });
}

void TJianChaSetUpPage::RzBitBtn11Click() {
    if (!fieldsGiven(false))
        return;
    guarded([&] {
        // The row to change comes from the list and its new values from the edits, which is what
        // makes a rename possible.
        const int jid = SelectedExamTypeId();
        if (jid == -1) {
            tell(QStringLiteral("没有选择你要修改的检查类型，请重新选择"), this);
            return;
        }
        const QString oldName = ChosenText(JianChaLeiXing_list);
        const ExamTypeFields f = fields();
        // Cancel, the default button, skips only the rewriting of the formats; the row is updated
        // with either answer.
        if (sd::prompts().message(this, QMessageBox::Question, QStringLiteral("创建报告格式"),
                                  QStringLiteral("  报告格式已存在，确定将重新创建报告格式！"),
                                  QMessageBox::Ok | QMessageBox::Cancel,
                                  QMessageBox::Cancel) == QMessageBox::Ok)
            copyReportFormats(f.name);
        if (f.defaultModel.isEmpty())
            tell(QStringLiteral("默认的仪器别为空，请稍候勿必用编辑功能输入!"), this);
        const QSqlDatabase db = form()->database();
        UpdateExamType(db, jid, f);
        // The renamed type keeps its template tree, unless another row still carries the old name.
        if (f.name.trimmed() != oldName && CountOtherExamTypesNamed(db, oldName, jid) == 0) {
            // Say type 5 is renamed from A to B. If type 8 is also called A, the count is 1, root
            // A stays for it and addTemplateRoot below makes a root B. Without type 8 the count is
            // 0 and root A itself becomes B.
            QString error;
            if (!TemplateTreeStore(form()->templateDatabase())
                     .RenameTemplateRoot(oldName, f.name, nullptr, &error))
                throw LookupError(error.toStdString());
        }
        // Also reached when the name was kept, so saving a type again creates its root if that is
        // missing.
        addTemplateRoot(f.name);
        JianChaSetUpShow();
    });
}

void TJianChaSetUpPage::RzBitBtn10Click() {
    guarded([&] {
        const int jid = SelectedExamTypeId();
        if (jid == -1) {
            tell(QStringLiteral("没有选择你要修改的检查类型，请重新选择"), this);
            return;
        }
        // Kept for the steps after the delete, when the name can no longer be read from the row.
        const QString name = ChosenText(JianChaLeiXing_list);
        const QSqlDatabase db = form()->database();
        DeleteExamType(db, jid);
        // Types of the same name share one template root, so it is deleted only with the last of
        // them.
        if (CountOtherExamTypesNamed(db, name, jid) == 0) {
            QString error;
            if (!TemplateTreeStore(form()->templateDatabase()).DeleteTemplateRoot(name, &error))
                throw LookupError(error.toStdString());
        }
        // Needed when the last type is gone: the list is then empty, JianChaSetUpShow does not
        // call the click handler, and the deleted type's texts would stay in the edits.
        ClearExamTypeEdits();
        JianChaSetUpShow();
    });
}

// The model text is tested first, so when both are missing only the model is asked for.
int TJianChaSetUpPage::modelTypeId(const QString& noType) {
    if (YiQiLeiBie_Edit->text().isEmpty()) {
        tell(QStringLiteral("镜型为空"), this);
        return -1;
    }
    const int jid = SelectedExamTypeId();
    if (jid == -1)
        tell(noType, this);
    return jid;
}

void TJianChaSetUpPage::RzBitBtn12Click() {
    guarded([&] {
        const int jid = modelTypeId(QStringLiteral("检查类型为空，镜型隶属于检查类型，请选择检查类型"));
        if (jid == -1)
            return;
        // The text must be read before the edits are cleared. Reloading through the click handler
        // keeps the chosen type, where JianChaSetUpShow would jump to the first one.
        AddScopeModel(form()->database(), jid, YiQiLeiBie_Edit->text());
        ClearExamTypeEdits();
        JianChaLeiXing_listClick();
    });
}

void TJianChaSetUpPage::RzBitBtn14Click() {
    guarded([&] {
        const int jid = modelTypeId(QStringLiteral("检查类型为空，请重新选择"));
        if (jid == -1)
            return;
        // The list gives the old name and the edit the new one: with A1 chosen and A2 typed, the
        // id is found by A1 and that row is given the name A2.
        const int id = SelectedScopeModelId();
        if (id == -1) {
            tell(QStringLiteral("镜型为空，请重新选择"), this);
            return;
        }
        UpdateScopeModel(form()->database(), id, YiQiLeiBie_Edit->text(), jid);
        ClearExamTypeEdits();
        JianChaLeiXing_listClick();
    });
}

void TJianChaSetUpPage::RzBitBtn13Click() {
    guarded([&] {
        // Uses the choices in the two lists alone; text typed in the model edit plays no part in a
        // delete.
        const int id = SelectedScopeModelId();
        if (id == -1) {
            tell(QStringLiteral("镜型或检查类型为空，请重新选择"), this);
            return;
        }
        DeleteScopeModel(form()->database(), id);
        ClearExamTypeEdits();
        JianChaLeiXing_listClick();
    });
}

void TJianChaSetUpPage::SB_DesignGridClick() {
    // The name as typed: the files are the ones of the type being edited.
    const QString type = JianChaLeiXing_edit->text();
    if (type.isEmpty()) {
        tell(QStringLiteral("请输入检查类型!"), this);
        return;
    }
    if (const QString fault = ExamTypeNameFault(type); !fault.isEmpty()) {
        tell(fault, this);
        return;
    }
    // Errors in preparing the files are shown but do not end the handler: the designer is still
    // started for each file that GridFormFiles names.
    const PatternCopies copies = PrepareGridForms(AppDir(), type);
    if (!copies.errors.isEmpty())
        sd::ShowError(copies.errors.join(QLatin1Char('\n')), QString(), this);
    for (const QString& file : GridFormFiles(AppDir(), type))
        StartGridDesigner(file);
}

SetupPage* BuildJianChaSetUp(TSystemSetUpForm* form) {
    return new TJianChaSetUpPage(form);
}
