/*
 * Registers a new patient examination or corrects an existing one through a modeless dialog. The
 * fields are made from two tables and found again by object name; a whole record is read from them
 * and written to them in one piece, and lookups, hospital answers and the fee-control program fill
 * them on the way. Showing the form with a tag of 0 or 1 decides between new and correction, and
 * the confirm button then runs the checks, the question about a returning patient, the save, and
 * last the calls to the host window for the chosen mode. The picked patient and the ids in the
 * shared registration values must agree, and bulk filling has to run with the filling flag set so
 * that the change handlers stay quiet.
 */
#include "patients/patientform.h"
#include "core/screenfit.h"
#include "core/windowmanners.h"

#include "core/db/query.h"

#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/feeleaklink.h"
#include "core/fieldlimit.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/registrationhost.h"
#include "core/rights.h"
#include "core/routines.h"
#include "core/texttarget.h"
#include "core/workstation.h"
#include "patients/fuzhenform.h"
#include "patients/hisbridge.h"
#include "patients/loufi.h"
#include "platform/seams.h"
#include "platform/windowraise.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// An entry in the lists that acts as a command: choosing it opens the settings. It is recognised
// by its text, so it must never remain in a box as a value; the handlers empty the box first.
const QString kFresh = QStringLiteral("<新建>");
// The property of a box that offers its fixed entries only.
constexpr const char* kClosedList = "sdClosedList";

// Combo can be typed into, FixedCombo cannot. A FixedCombo may still gain an entry from a loaded
// record, see setComboText, unless it carries the closed-list property.
enum class Kind { Edit, Combo, FixedCombo, Memo };

// name becomes the object name and the key in m_fields, so it must be unique, and a rename has to
// be followed in the Enter chain and in each place that asks for the field by that text. An empty
// label gives the field no caption. A hint may be null; for the memos it is also what the phrase
// pad receives.
struct FieldDef {
    const char* label;
    const char* name;
    Kind kind;
    const char* hint = nullptr;
};

// The order here is the order on the form: two fields to a row, except that memos and the address
// take a row of their own.
const FieldDef kVisible[] = {
    {"姓名", "nameedt", Kind::Edit},
    {"性别", "sexcombox", Kind::FixedCombo},
    {"年龄", "ageedt", Kind::Edit},
    {"", "ageunitcombox", Kind::FixedCombo},
    {"电话", "telnumedt", Kind::Edit},
    {"地址", "AddressEdt", Kind::Edit},
    {"主诉", "ZhuSuEdit", Kind::Memo, "主诉--双击鼠标左键调出模板!"},
    {"门诊号", "MenZhenNum", Kind::Edit},
    {"住院号", "ZhuYuanNum", Kind::Edit},
    {"体检号", "Edt_TiJianNum", Kind::Edit},
    {"医保卡号", "laobaoIDedt", Kind::Edit},
    {"PatientID", "Edt_PatientID", Kind::Edit},
    {"申请单号", "Edt_HisPid", Kind::Edit, "申请单单号"},
    {"项目编号", "Edt_ItemID", Kind::Edit},
    {"其它号码", "Edt_otherId", Kind::Edit},
    {"合并申请单号", "Edt_hbSQDid", Kind::Edit},
    {"病区", "BingQuNum", Kind::Combo},
    {"床号", "BedNum", Kind::Edit},
    {"临床诊断", "LinChuangZhenDuan", Kind::Memo, "临床诊断--双击鼠标左键调出模板!"},
    {"申请科室", "SongJIanKeShiEdit", Kind::Combo},
    {"申请医生", "SongJianDocEdit", Kind::Combo},
    {"检查类型*", "JianChaLX_Edt", Kind::Combo},
    {"设备型号", "SheBeiXH_edt", Kind::Combo},
    {"检查医生", "JianChaDocEdit", Kind::Combo},
    {"报告医生", "Cbx_BaoGaoDoc", Kind::Combo},
};

// Laid out one to a row in the side group, in this order. They share m_fields with the main
// fields, so a name must not occur in both tables.
const FieldDef kMore[] = {
    {"身高", "shengaoedt", Kind::Edit},
    {"体重", "tizhongedt", Kind::Edit},
    {"体表面积", "tbmianjiedt", Kind::Edit},
    {"身份证", "IDnumEDt", Kind::Edit},
    {"职业", "zhiyieCombox", Kind::FixedCombo},
    {"单位", "danweiEdt", Kind::Edit},
    {"病史", "BingShiEdit", Kind::Memo, "病史--双击鼠标左键调出模板!"},
    {"手术病理", "ShouShuBingLiEdit", Kind::Memo, "手术病理--双击鼠标左键调出模板!"},
    {"实习医生", "ShiXiDocEdit", Kind::FixedCombo},
    {"检查收费", "JianChaShouFei", Kind::Edit},
    {"收费类型", "ShuFeiLeiXing", Kind::FixedCombo},
    {"医技号", "YiJiNum", Kind::Edit},
    {"初复诊", "ChuFuZenCombox", Kind::FixedCombo},
    {"病例号", "BingLiNum", Kind::Edit},
};

// Enter moves to the next field; pairs of (field, next).
const char* const kEnterChain[][2] = {
    {"nameedt", "sexcombox"},
    {"sexcombox", "ageedt"},
    {"ageedt", "ageunitcombox"},
    {"ageunitcombox", "telnumedt"},
    {"telnumedt", "AddressEdt"},
    {"AddressEdt", "ZhuSuEdit"},
    {"ZhuSuEdit", "MenZhenNum"},
    {"MenZhenNum", "ZhuYuanNum"},
    {"ZhuYuanNum", "Edt_TiJianNum"},
    {"Edt_TiJianNum", "laobaoIDedt"},
    {"laobaoIDedt", "Edt_HisPid"},
    {"Edt_HisPid", "Edt_PatientID"},
    {"Edt_PatientID", "Edt_ItemID"},
    {"Edt_ItemID", "BingQuNum"},
    {"Edt_otherId", "BingQuNum"},
    {"Edt_hbSQDid", "BingQuNum"},
    {"BingQuNum", "BedNum"},
    {"BedNum", "LinChuangZhenDuan"},
    {"LinChuangZhenDuan", "SongJIanKeShiEdit"},
    {"SongJIanKeShiEdit", "SongJianDocEdit"},
    {"SongJianDocEdit", "JianChaLX_Edt"},
    {"JianChaLX_Edt", "SheBeiXH_edt"},
    {"SheBeiXH_edt", "JianChaDocEdit"},
    {"JianChaDocEdit", "Cbx_BaoGaoDoc"},
    {"shengaoedt", "tizhongedt"},
    {"tizhongedt", "tbmianjiedt"},
    {"tbmianjiedt", "telnumedt"},
    {"IDnumEDt", "zhiyieCombox"},
    {"zhiyieCombox", "laobaoIDedt"},
    {"danweiEdt", "AddressEdt"},
    {"BingShiEdit", "ZhuSuEdit"},
    {"BingLiNum", "ChuFuZenCombox"},
    {"ChuFuZenCombox", "ZhuYuanNum"},
    {"YiJiNum", "ShuFeiLeiXing"},
    {"ShuFeiLeiXing", "JianChaShouFei"},
    {"JianChaShouFei", "JianChaLX_Edt"},
    {"ShiXiDocEdit", "ShouShuBingLiEdit"},
};

// The widget is made without a parent; the layout it is added to in build() hands it to the panel,
// which then owns it.
QWidget* makeField(const FieldDef& d) {
    QWidget* w = nullptr;
    switch (d.kind) {
    case Kind::Edit:
        w = new QLineEdit;
        break;
    case Kind::Combo:
    case Kind::FixedCombo: {
        auto* c = new QComboBox;
        c->setEditable(d.kind == Kind::Combo);
        // Without this, Enter in an editable box would add the typed text to its list.
        c->setInsertPolicy(QComboBox::NoInsert);
        w = c;
        break;
    }
    case Kind::Memo: {
        auto* m = new QPlainTextEdit;
        m->setFixedHeight(44);
        // Tab would otherwise type a tab character into the memo and hold the focus there.
        m->setTabChangesFocus(true);
        w = m;
        break;
    }
    }
    w->setObjectName(QString::fromUtf8(d.name));
    // The one field without a label is the age unit beside the age, so its spoken name is given
    // here. A second unlabelled field would receive the same name and needs a case of its own.
    w->setAccessibleName(*d.label ? QString::fromUtf8(d.label) : QStringLiteral("年龄单位"));
    if (d.hint)
        w->setToolTip(QString::fromUtf8(d.hint));
    return w;
}

QString comboText(const QComboBox* c) {
    return c ? c->currentText() : QString();
}

// An editable box takes any text, listed or not. A fixed box selects the entry if it has it;
// otherwise an empty text or a closed list leaves nothing chosen, and any other box gains the text
// as a new last entry. So an unlisted occupation is added to 职业 and shown, while an unlisted sex
// leaves 性别 blank.
void setComboText(QComboBox* c, const QString& text) {
    if (!c)
        return;
    const int i = c->findText(text);
    MakeRoomForText(c, text);
    if (c->isEditable()) {
        if (i >= 0)
            c->setCurrentIndex(i);
        c->setEditText(text);
    } else if (i >= 0) {
        c->setCurrentIndex(i);
    } else if (text.isEmpty() || c->property(kClosedList).toBool()) {
        // A box of fixed entries (性别, the age unit) takes no other text from a peer or a stored
        // row: it shows nothing chosen rather than adding the text to its list.
        c->setCurrentIndex(-1);
    } else {
        c->addItem(text);
        c->setCurrentIndex(c->count() - 1);
    }
}

// Replaces the entries but keeps what the box shows. An editable box keeps its text even when the
// new list lacks it; a fixed box keeps it only if it is still listed and otherwise shows nothing.
// Qt selects the first entry when an empty box is filled, so the old text has to be put back after
// addItems. For editable boxes the text, not the index, is therefore the value.
void setItems(QComboBox* c, const QStringList& items) {
    if (!c)
        return;
    const QString keep = c->currentText();
    // Clearing and refilling would send currentTextChanged, and the handlers of 检查类型 and 申请科室
    // would start lookups for texts nobody chose.
    c->blockSignals(true);
    c->clear();
    c->addItems(items);
    if (c->isEditable())
        c->setEditText(keep);
    else
        c->setCurrentIndex(c->findText(keep));
    c->blockSignals(false);
}

QStringList items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; c && i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

} // namespace

// Without a bridge of its own the form uses the shared one from hisBridge(). build() must come
// first: the Enter chain and the lists look their fields up in m_fields, which it fills. The
// receiver and the timer are children of the form and are destroyed with it.
TPatientForm::TPatientForm(RegistrationHost* host, QWidget* parent, HisBridge* bridge)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint), m_host(host),
      m_bridge(bridge ? bridge : &hisBridge()) {
    setObjectName(QStringLiteral("PatientForm"));
    setWindowTitle(QStringLiteral("病人资料"));
    setModal(false);
    m_hisReceiver = new HisMessageReceiver(this);
    connect(m_hisReceiver, &HisMessageReceiver::patientReady, this, &TPatientForm::GetHisPatientInfoMsgFunc);
    m_hisQueryTimer = new QTimer(this);
    m_hisQueryTimer->setObjectName(QStringLiteral("HisQueryTimer"));
    m_hisQueryTimer->setInterval(250);
    connect(m_hisQueryTimer, &QTimer::timeout, this, &TPatientForm::hisQueryTick);
    build();
    buildEnterChain();
    // A failed lookup is shown and the window is still made, with whatever lists were filled
    // before the failure.
    try {
        FillLists();
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
    if (mainSettings().UseHisPort)
        initHisBridge();
}

// An unknown name gives null, and so do the typed variants below when the field is of another
// kind: edit("sexcombox") is null because that is a combo box. Many callers use the result without
// a test, so names written in the code must match the tables.
QWidget* TPatientForm::field(const char* name) const {
    return m_fields.value(QString::fromUtf8(name));
}
QLineEdit* TPatientForm::edit(const char* name) const {
    return qobject_cast<QLineEdit*>(field(name));
}
QComboBox* TPatientForm::combo(const char* name) const {
    return qobject_cast<QComboBox*>(field(name));
}
QPlainTextEdit* TPatientForm::memo(const char* name) const {
    return qobject_cast<QPlainTextEdit*>(field(name));
}

// Creates the widgets from top to bottom, then wires them. The entries, filters, connections and
// text limits in the second half find their fields by name, so they must stay behind the loops
// that insert the fields.
void TPatientForm::build() {
    auto* outer = new QVBoxLayout(this);
    auto* TopPanel = new QLabel(QStringLiteral("  请输入病人的基本信息"));
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setAutoFillBackground(true);
    TopPanel->setStyleSheet(QStringLiteral("QLabel { background: white; padding: 6px; font-weight: bold; }"));
    // eventFilter answers a double click on this banner by loading the patient data through
    // LoadPatientIni.
    TopPanel->installEventFilter(this);
    outer->addWidget(TopPanel);

    auto* modeBox = new QGroupBox(QStringLiteral("新病例状态"));
    modeBox->setObjectName(QStringLiteral("RzGroupBox1"));
    auto* ml = new QHBoxLayout(modeBox);
    // The position in modes is the button's id, and modeClicked stores that id as the registration
    // mode. The order must therefore agree with the values the switch in RzBitBtn1Click tests.
    m_modes = new QButtonGroup(this);
    const char* const modes[][2] = {{"rrb_CW", "采集+写报告"}, {"RRB_C", "仅采集"}, {"RRb_W", "仅写报告"}};
    for (int i = 0; i < 3; ++i) {
        auto* rb = new QRadioButton(QString::fromUtf8(modes[i][1]));
        rb->setObjectName(QString::fromUtf8(modes[i][0]));
        m_modes->addButton(rb, i);
        ml->addWidget(rb);
    }
    // Checked before the connection is made, so building the form does not touch the shared mode.
    // RzBitBtn1Click applies the checked button again before saving, which covers an operator who
    // never changed it.
    m_modes->button(0)->setChecked(true);
    // The mode follows the checked button however it was checked: a click, the arrow keys or an
    // assistive tool setting the button's state.
    connect(m_modes, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // The signal comes for the button that goes off as well as for the one that goes on; only
        // the latter names the new mode.
        if (checked)
            modeClicked(id);
    });
    outer->addWidget(modeBox);

    // The fields and the hospital query scroll on a screen too low for the form; the mode above
    // and "确定" below always show.
    auto* fieldsPanel = new QWidget;
    fieldsPanel->setObjectName(QStringLiteral("FieldsPanel"));
    auto* fieldsLayout = new QVBoxLayout(fieldsPanel);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    auto* columns = new QHBoxLayout;
    auto* visible = new QWidget;
    visible->setObjectName(QStringLiteral("MainPanel"));
    visible->setFixedWidth(528);
    auto* g = new QGridLayout(visible);
    g->setContentsMargins(0, 0, 0, 0);
    int row = 0, col = 0;
    for (const FieldDef& d : kVisible) {
        QWidget* w = makeField(d);
        m_fields.insert(w->objectName(), w);
        // A wide field starts a new row if the current one is half filled. 姓名 and 性别 fill row 0,
        // 年龄 and its unit row 1, 电话 takes the left of row 2; 地址 is wide, so it moves to row 3 and
        // leaves the right of row 2 empty.
        const bool wide = d.kind == Kind::Memo || QByteArray(d.name) == "AddressEdt";
        if (wide && col != 0) {
            ++row;
            col = 0;
        }
        if (*d.label)
            g->addWidget(new QLabel(QString::fromUtf8(d.label)), row, col * 2);
        // Each field uses two grid columns, label then box: the left field has 0 and 1, the right
        // one 2 and 3. A wide box starts at column 1 and spans three, up to the edge of the right
        // field.
        g->addWidget(w, row, col * 2 + 1, 1, wide ? 3 : 1);
        if (wide || ++col == 2) {
            ++row;
            col = 0;
        }
    }
    columns->addWidget(visible);

    // The further fields are laid out beside the main panel, where the operator sees them.
    auto* more = new QGroupBox(QStringLiteral("其它信息"));
    more->setObjectName(QStringLiteral("MorePanel"));
    auto* mg = new QGridLayout(more);
    row = 0;
    for (const FieldDef& d : kMore) {
        QWidget* w = makeField(d);
        m_fields.insert(w->objectName(), w);
        mg->addWidget(new QLabel(QString::fromUtf8(d.label)), row, 0);
        if (w->objectName() == QStringLiteral("JianChaShouFei")) {
            // A whole amount shown as "￥120", with "元" after it.
            auto* fee = static_cast<QLineEdit*>(w);
            // At most nine digits, so the largest amount is 999999999, which fits a 32-bit
            // integer. The pattern also accepts an empty text; Qt holds editingFinished back while
            // a validator finds the input unacceptable, and the reformatting below depends on that
            // signal.
            fee->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("￥?\\d{0,9}")), fee));
            connect(fee, &QLineEdit::editingFinished, this,
                    [fee] { fee->setText(FeeAmountText(ParseFeeAmount(fee->text()))); });
            // No fee yet reads as one of nothing, as after every later registration.
            fee->setText(FeeAmountText(0));
            auto* line = new QHBoxLayout;
            line->addWidget(fee, 1);
            line->addWidget(new QLabel(QStringLiteral("元")));
            mg->addLayout(line, row++, 1);
            continue;
        }
        mg->addWidget(w, row++, 1);
    }
    PatientPhoto = new QLabel;
    PatientPhoto->setObjectName(QStringLiteral("PatientPhoto"));
    PatientPhoto->setFixedSize(96, 120);
    PatientPhoto->setFrameShape(QFrame::Box);
    PatientPhoto->setScaledContents(true);
    mg->addWidget(PatientPhoto, row, 0);
    auto* photoBtn = new QPushButton(QStringLiteral("照片"));
    photoBtn->setObjectName(QStringLiteral("RzBitBtn3"));
    connect(photoBtn, &QPushButton::clicked, this, &TPatientForm::choosePhoto);
    mg->addWidget(photoBtn, row, 1);
    columns->addWidget(more);
    fieldsLayout->addLayout(columns);

    combo("sexcombox")->addItems({QStringLiteral("男"), QStringLiteral("女")});
    combo("ageunitcombox")
        ->addItems({QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("天"), QStringLiteral("小时"),
                    QStringLiteral("周")});
    for (const char* closed : {"sexcombox", "ageunitcombox"})
        combo(closed)->setProperty(kClosedList, true);
    combo("zhiyieCombox")
        ->addItems({QStringLiteral("工人"), QStringLiteral("医生"), QStringLiteral("农民"),
                    QStringLiteral("公务员"), QStringLiteral("矿工")});
    // visitChosen works by position: index 1 must stay 复诊.
    combo("ChuFuZenCombox")->addItems({QStringLiteral("初诊"), QStringLiteral("复诊")});
    field("ageedt")->installEventFilter(this);
    // The history memos open the phrase pad, which writes back into them by name.
    for (const char* m : {"ZhuSuEdit", "LinChuangZhenDuan", "BingShiEdit", "ShouShuBingLiEdit"}) {
        // A text edit receives its mouse events on the viewport, so the double click has to be
        // caught there. The memo itself gets the filter for keys in buildEnterChain.
        memo(m)->viewport()->installEventFilter(this);
        RegisterTextTarget(this, memo(m), TextTargetKind::Memo);
    }

    auto* query = new QGridLayout;
    query->addWidget(new QLabel(QStringLiteral("从院His信息库中获取病人信息(按回车)")), 0, 0, 1, 4);
    auto* numClass = new QComboBox;
    numClass->setObjectName(QStringLiteral("LblCbx_numclass"));
    numClass->setAccessibleName(QStringLiteral("号码类别"));
    numClass->addItems({QStringLiteral("门诊号"), QStringLiteral("住院号"), QStringLiteral("体检号"),
                        QStringLiteral("就诊卡"), QStringLiteral("绿色通道")});
    // This box and the query number below are not in the field tables. They are inserted by hand
    // so that field(), the key filter and FormData find them like the others.
    m_fields.insert(numClass->objectName(), numClass);
    query->addWidget(numClass, 1, 0);
    auto* hisId = new QLineEdit;
    hisId->setObjectName(QStringLiteral("Edt_hisID"));
    hisId->setAccessibleName(QStringLiteral("查询号码"));
    m_fields.insert(hisId->objectName(), hisId);
    query->addWidget(hisId, 1, 1);
    auto* q1 = new QPushButton(QStringLiteral("查询&S"));
    q1->setObjectName(QStringLiteral("RzBitBtn4"));
    auto* q2 = new QPushButton(QStringLiteral("读医保卡&Y"));
    q2->setObjectName(QStringLiteral("RzBitBtn5"));
    // In a dialog Enter presses an auto-default button. Here Enter moves between the fields, so
    // the query, confirm and cancel buttons must not take part in that.
    q1->setAutoDefault(false);
    q2->setAutoDefault(false);
    connect(q1, &QPushButton::clicked, this, &TPatientForm::RzBitBtn4Click);
    connect(q2, &QPushButton::clicked, this, &TPatientForm::RzBitBtn5Click);
    query->addWidget(q1, 1, 2);
    query->addWidget(q2, 1, 3);
    query->addWidget(new QLabel(QStringLiteral("注:输入门诊号时，号码最前面4个0即0000不用输入!")), 2, 0, 1,
                     4);
    query->addWidget(new QLabel(QStringLiteral("请尽量使用查询来输入病人信息")), 3, 0, 1, 4);
    fieldsLayout->addLayout(query);
    auto* fieldsScroll = new ScrollWhenSmall(fieldsPanel);
    fieldsScroll->setObjectName(QStringLiteral("FieldsScroll"));
    outer->addWidget(fieldsScroll, 1);

    auto* buttons = new QHBoxLayout;
    Check_ExPortVideoApp = new QCheckBox(QStringLiteral("启动外部视频采集程序"));
    Check_ExPortVideoApp->setObjectName(QStringLiteral("Check_ExPortVideoApp"));
    buttons->addWidget(Check_ExPortVideoApp);
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("RzBitBtn1"));
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("RzBitBtn2"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TPatientForm::RzBitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &TPatientForm::RzBitBtn2Click);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);

    // This signal also comes when code changes the text, hence the test of m_filling; the same
    // holds for 申请科室 below. A new step that fills these boxes in bulk has to set the flag or
    // accept the lookups.
    connect(combo("JianChaLX_Edt"), &QComboBox::currentTextChanged, this, [this] {
        if (!m_filling)
            JianChaLX_EdtChange();
    });
    // textActivated comes only from a choice by the operator, so filling the box from a record
    // never opens the settings and no filling test is needed.
    connect(combo("SheBeiXH_edt"), &QComboBox::textActivated, this, [this](const QString& t) {
        if (t == kFresh)
            freshEntryChosen(combo("SheBeiXH_edt"), QStringLiteral("检查设置"));
    });
    for (const char* doc : {"JianChaDocEdit", "Cbx_BaoGaoDoc"})
        connect(combo(doc), &QComboBox::textActivated, this, [this, doc](const QString& t) {
            if (t == kFresh)
                freshEntryChosen(combo(doc), QStringLiteral(" 科室设置"));
        });
    connect(combo("SongJIanKeShiEdit"), &QComboBox::currentTextChanged, this, [this] {
        if (!m_filling)
            departmentChanged();
    });
    connect(combo("SongJianDocEdit"), &QComboBox::textActivated, this, [this](const QString& t) {
        if (t == kFresh)
            freshEntryChosen(combo("SongJianDocEdit"), QStringLiteral("检查设置"));
    });
    // activated is likewise sent for the operator's choice alone: a loaded record that sets 复诊
    // does not open the patient picker.
    connect(combo("ChuFuZenCombox"), &QComboBox::activated, this, &TPatientForm::visitChosen);
    connect(numClass, &QComboBox::currentTextChanged, this, &TPatientForm::LblCbx_numclassChange);
    // The columns' sizes, as the main window's fields have them.
    for (const RegistrationTextField& t : RegistrationTextFields()) {
        // The limit comes from the size of the database column. A box that cannot be typed into
        // has no line edit and is passed over, as is a control this form does not have.
        const int limit = StudyColumnTextLimit(QString::fromUtf8(t.column));
        if (QLineEdit* e = edit(t.control))
            SetFieldTextLimit(e, limit);
        else if (QComboBox* c = combo(t.control); c && c->lineEdit())
            SetFieldTextLimit(c->lineEdit(), limit);
    }
    // The whole form where the screen has room for it (adjustSize would stop at two thirds of the
    // screen); never larger than that.
    resize(sizeHint());
    setMaximumSize(sizeHint());
}

// A pair whose field does not exist is skipped. Each field has one successor, so a second pair
// with the same first name would replace the first. Fields without a successor simply keep the
// focus on Enter.
void TPatientForm::buildEnterChain() {
    for (const auto& pair : kEnterChain) {
        QWidget* from = field(pair[0]);
        QWidget* to = field(pair[1]);
        if (!from || !to)
            continue;
        m_next.insert(from, to);
    }
    // The filter goes on the fields outside the chain too, because Enter is handled in one place
    // for the whole form. Typing in an editable box arrives at its inner line edit, so that gets
    // the filter as well.
    for (QWidget* w : m_fields) {
        w->installEventFilter(this);
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit())
            c->lineEdit()->installEventFilter(this);
    }
}

// Returning true swallows the event, so the widget never sees it; whatever is not dealt with here
// goes on to QDialog. The age field, the banner and the memos have their mouse handling here too.
bool TPatientForm::eventFilter(QObject* watched, QEvent* event) {
    QWidget* w = qobject_cast<QWidget*>(watched);
    // A combo box's own edit reports for the box.
    QWidget* owner = w;
    // A key typed into the ward box is reported by its inner line edit, which is not in m_fields;
    // its parent box is, and the Enter chain and the comparisons below work with that.
    if (w && !m_fields.values().contains(w) && w->parentWidget() &&
        qobject_cast<QComboBox*>(w->parentWidget()))
        owner = w->parentWidget();
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Must stand before the general Enter branch, which swallows every Enter and would keep
        // the hospital query from starting.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && owner == field("Edt_hisID")) {
            RzBitBtn4Click();
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter only moves on; in the last field it does nothing.
            if (QWidget* next = m_next.value(owner))
                next->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (owner == field("ageedt") && AgeKeyDiscarded(k->text(), k->modifiers()))
            return true;
    }
    // The press is swallowed because the line edit's own handling would place the cursor and undo
    // the selection. With the content selected, the first digit typed replaces the 0 that
    // ClearForm puts there.
    if (owner == field("ageedt") && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        edit("ageedt")->setFocus();
        edit("ageedt")->selectAll();
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched->objectName() == QStringLiteral("TopPanel")) {
            LoadPatientIni();
            return true;
        }
        // The pad's tree file and caption take the memo's whole hint ("主诉--双击鼠标左键调出模板!"), the
        // names a site's phrase files already have.
        for (const char* m : {"ZhuSuEdit", "LinChuangZhenDuan", "BingShiEdit", "ShouShuBingLiEdit"})
            if (watched == memo(m)->viewport()) {
                OpenPhrasePad({this, QString::fromUtf8(m), memo(m)->toolTip(), {}});
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- lists ----

void TPatientForm::FillLists() {
    // Without a usable connection the lists stay as they are. 报告医生 and 病区 are not filled here;
    // ShowForm sees to them.
    QSqlDatabase db = MainDb();
    if (!DbReady(db))
        return;
    // A lookup that throws half way leaves the form taking the operator's choices again.
    m_filling = true;
    const QScopeGuard filled([this] { m_filling = false; });
    // setItems blocks its own signals but the setEditText calls do not, so m_filling is what keeps
    // the type's handler from running. The modality that handler would have set is read directly
    // two steps later.
    QStringList types = PermittedExamTypes(db, PermittedTypes);
    setItems(combo("JianChaLX_Edt"), types << kFresh);
    combo("JianChaLX_Edt")->setEditText(examTypeValues().CurrentExamType);
    registrationValues().CurrentModality = ReadModality(examTypeValues().CurrentExamType, db);
    const ModelChoice models = ModelsOfType(db, examTypeValues().CurrentExamType);
    if (!models.defaultModel.isEmpty())
        combo("SheBeiXH_edt")
            ->setEditText(
                GlobalConfig().ReadString(QStringLiteral("默认"), QStringLiteral("仪器类别"), QString()));
    setItems(combo("SongJIanKeShiEdit"), RequestingDepartments(db) << kFresh);
    const QString dept = stationValues().WorkstationDepartment;
    QStringList doctors = DepartmentDoctors(db, dept);
    setItems(combo("JianChaDocEdit"), QStringList(doctors) << kFresh);
    // The interns are looked up as the doctors of a department named 实习医生, so that is where they
    // have to be entered.
    setItems(combo("ShiXiDocEdit"), DepartmentDoctors(db, QStringLiteral("实习医生")));
    setItems(combo("ShuFeiLeiXing"), FeeTypes(db));
}

void TPatientForm::SetDefaultInPutImex() {
    // Qt chooses the input method for the whole application (the operator's choice, set by the
    // main window); there is no per-control setting to make.
}

void TPatientForm::LoadBingQuItem() {
    setItems(combo("BingQuNum"), LoadWardList(examTypeValues().CurrentExamType));
}

void TPatientForm::SaveBingQuItem() {
    SaveWardItem(examTypeValues().CurrentExamType, comboText(combo("BingQuNum")));
}

// Leaves 检查类型 and 报告医生 alone, since ShowForm sets both afterwards. It runs without m_filling:
// emptying a filled 申请科室 calls departmentChanged, which also clears the list of requesting
// doctors.
void TPatientForm::ClearForm() {
    for (const char* e : {"Edt_PatientID", "Edt_HisPid", "Edt_TiJianNum", "Edt_ItemID", "Edt_otherId",
                          "Edt_hbSQDid", "nameedt", "telnumedt", "IDnumEDt", "laobaoIDedt", "AddressEdt",
                          "MenZhenNum", "BingLiNum", "ZhuYuanNum", "BedNum", "YiJiNum"})
        SetLimitedText(edit(e), QString());
    // The fee amount and the work unit keep their last values: a room registers a run of patients
    // of one fee and, at a health check, of one work unit.
    for (const char* m : {"BingShiEdit", "ZhuSuEdit", "ShouShuBingLiEdit", "LinChuangZhenDuan"})
        memo(m)->clear();
    for (const char* c : {"zhiyieCombox", "BingQuNum", "ShuFeiLeiXing", "SongJIanKeShiEdit",
                          "SongJianDocEdit", "SheBeiXH_edt", "JianChaDocEdit", "ShiXiDocEdit"}) {
        // A box that cannot be typed into has no text to empty; index -1 makes it show nothing
        // while its entries remain.
        if (combo(c)->isEditable())
            combo(c)->setEditText(QString());
        else
            combo(c)->setCurrentIndex(-1);
    }
    setComboText(combo("sexcombox"), QStringLiteral("男"));
    edit("ageedt")->setText(QStringLiteral("0"));
    setComboText(combo("ageunitcombox"), QStringLiteral("岁"));
    setComboText(combo("ChuFuZenCombox"), QStringLiteral("初诊"));
    for (const char* n : {"shengaoedt", "tizhongedt", "tbmianjiedt"})
        edit(n)->setText(QStringLiteral("0"));
    // The returning patient of an earlier showing never carries over.
    m_pickedPatient = 0;
    registrationValues().RegPatientId = 0;
}

// Only the name box follows the argument; the listed others are enabled either way. The focus goes
// to the name only when it is enabled, as a disabled widget cannot take it.
void TPatientForm::SetEntryEnabled(bool NameEnabled) {
    field("nameedt")->setEnabled(NameEnabled);
    for (const char* n :
         {"sexcombox", "ageedt", "ageunitcombox", "telnumedt", "AddressEdt", "ZhuSuEdit", "MenZhenNum",
          "ZhuYuanNum", "Edt_TiJianNum", "laobaoIDedt", "Edt_HisPid", "Edt_PatientID", "BingQuNum", "BedNum",
          "LinChuangZhenDuan", "SongJIanKeShiEdit", "SongJianDocEdit"})
        field(n)->setEnabled(true);
    if (NameEnabled)
        field("nameedt")->setFocus();
}

// Brings the models, the shared exam type, the modality and the main caption to the type now
// shown. It runs on each change of the text, typed characters included, and is called directly
// where the signal was held back by m_filling.
void TPatientForm::JianChaLX_EdtChange() {
    QSqlDatabase db = MainDb();
    QComboBox* type = combo("JianChaLX_Edt");
    const QString t = type->currentText();
    if (t == kFresh) {
        // The box is emptied here, so freshEntryChosen is given no box to clear and only opens the
        // settings and refills the lists.
        type->setEditText(QString());
        freshEntryChosen(nullptr, QStringLiteral("检查设置"));
        return;
    }
    try {
        // The type's default model is chosen if the list really contains it; otherwise the text
        // already in the box stays. This lookup comes before the shared values are changed, so if
        // it throws, the exam type and the caption remain those of the previous type.
        const ModelChoice models = ModelsOfType(db, t);
        QComboBox* model = combo("SheBeiXH_edt");
        const QString keep = model->currentText();
        setItems(model, models.models);
        if (!models.models.isEmpty() && !models.defaultModel.isEmpty() &&
            models.models.contains(models.defaultModel))
            model->setCurrentIndex(model->findText(models.defaultModel));
        else
            model->setEditText(keep);
        // The command entry is added after the choice, at the end of the list, so it takes no part
        // in finding the default.
        model->addItem(kFresh);
        examTypeValues().CurrentExamType = t;
        registrationValues().CurrentModality = ReadModality(t, db);
        // Type 胃镜 in room 一室 gives 胃镜工作站-----一室.
        if (m_host)
            m_host->SetMainCaption(t + QStringLiteral("工作站") + QStringLiteral("-----") +
                                   mainSettings().ThisRoomName);
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
}

// The box is emptied first so that the command text cannot be saved as a doctor or a model. The
// lists are read again afterwards because the operator may have added entries in the settings.
// page names the settings page to open.
void TPatientForm::freshEntryChosen(QComboBox* box, const QString& page) {
    if (box) {
        if (box->isEditable())
            box->setEditText(QString());
        else
            box->setCurrentIndex(-1);
    }
    if (m_host)
        m_host->OpenSystemSettings(page, this);
    try {
        FillLists();
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
}

// The requesting doctors depend on the department. Their box is cleared before anything else, so a
// doctor of the previous department does not stay beside the new one.
void TPatientForm::departmentChanged() {
    QComboBox* dept = combo("SongJIanKeShiEdit");
    QComboBox* docs = combo("SongJianDocEdit");
    const QString t = dept->currentText();
    docs->clear();
    if (t == kFresh) {
        freshEntryChosen(dept, QStringLiteral("检查设置"));
        return;
    }
    // While a name is still being typed it matches no entry and no query is made; the doctors are
    // read once the text equals a listed department.
    if (dept->findText(t) < 0)
        return;
    try {
        // Filling an empty box selects its first entry, so the text is emptied again: a doctor is
        // to be chosen by the operator, not preset.
        docs->addItems(DepartmentDoctors(MainDb(), t) << kFresh);
        docs->setEditText(QString());
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
}

void TPatientForm::visitChosen(int index) {
    if (index == 1 && m_tag == 1) {
        // A correction corrects the examination's own patient; it never moves the examination to a
        // returning patient nor writes into one.
        QString name = ExamInHand().Held().PatientName.trimmed();
        if (name.isEmpty())
            name = edit("nameedt")->text().trimmed();
        sd::prompts().message(this, QMessageBox::Information, QStringLiteral("复诊病人"),
                              QStringLiteral("修改病人资料只修改本检查的病人“%1”，不能改选另一位复诊病人。\n"
                                             "“复诊”只记为本次检查的初复诊。")
                                  .arg(name),
                              QMessageBox::Ok, QMessageBox::Ok);
        m_pickedPatient = 0;
        field("ZhuYuanNum")->setFocus();
        return;
    }
    if (index == 1) {
        // The picker is opened with the name and sex from the form, so a name is required before
        // it can look for earlier visits.
        if (edit("nameedt")->text().trimmed().isEmpty()) {
            sd::prompts().message(
                this, QMessageBox::Warning, QStringLiteral("警告"),
                QStringLiteral("查找病人复诊信息时，缺少足够的病人信息！\r\n请返回，重新输入病人的部份信息，"
                               "\r\n至少就输入病人姓名!"),
                QMessageBox::Ok, QMessageBox::Ok);
            return;
        }
        // One picker at a time; it is modal, so this guards only a second pick arriving meanwhile.
        if (m_pickerOpen)
            return;
        m_pickerOpen = true;
        auto* picker = new TfuzhenForm(edit("nameedt")->text(), comboText(combo("sexcombox")), this);
        // The chosen id is kept twice, in the form for the save and in the shared values, and both
        // are set together. Only then are the stored data loaded over the fields.
        connect(picker, &TfuzhenForm::patientChosen, this, [this](int pid) {
            registrationValues().RegPatientId = pid;
            m_pickedPatient = pid;
            LoadPatientIntoForm(pid);
        });
        // Setting the box from code does not send activated, so this does not lead back into
        // visitChosen.
        connect(picker, &TfuzhenForm::firstVisit, this, [this] {
            m_pickedPatient = 0;
            setComboText(combo("ChuFuZenCombox"), QStringLiteral("初诊"));
        });
        // finished comes however the picker is closed, so the guard is lifted after a cancel too
        // and the next pick can open it again.
        connect(picker, &QDialog::finished, this, [this] {
            m_pickerOpen = false;
            field("ZhuYuanNum")->setFocus();
        });
        TakeFocusWhenShown(picker);
        // show() returns at once. What follows from the choice happens in the three connections
        // above, which is also why the focus is moved there and not here.
        picker->show();
        return;
    } else {
        // A first visit makes its patient row at the save; nothing is written on the pick.
        m_pickedPatient = 0;
    }
    field("ZhuYuanNum")->setFocus();
}

// A cancelled choice, an unreadable file or data that is no image returns before anything is
// changed, so the photo shown before stays.
void TPatientForm::choosePhoto() {
    const QString file = sd::prompts().openFile(this, QStringLiteral("照片"), QString(),
                                                QStringLiteral("JPG(*.jpg);;BMP(*.bmp)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    QPixmap pm;
    if (!pm.loadFromData(bytes))
        return;
    PatientPhoto->setPixmap(pm);
    // The file's own bytes are kept beside the scaled picture, and FormData takes them from here.
    // The picture on the label is for display only.
    PatientPhoto->setProperty("photoBytes", bytes);
    PatientPhoto->setProperty("photoFile", file);
}

// ---- the record ----

RegistrationForm TPatientForm::FormData() const {
    // Takes a snapshot of the fields as shown; nothing is checked or changed here. Later edits do
    // not reach it, so callers read it after the last step that may alter a field. A field added
    // to the record needs its line here and in SetFormData.
    RegistrationForm f;
    auto t = [this](const char* n) { return edit(n)->text(); };
    auto c = [this](const char* n) { return comboText(combo(n)); };
    auto m = [this](const char* n) { return memo(n)->toPlainText(); };
    f.name = t("nameedt");
    f.sex = c("sexcombox");
    f.age = t("ageedt");
    f.ageUnit = c("ageunitcombox");
    f.phone = t("telnumedt");
    f.address = t("AddressEdt");
    f.complaint = m("ZhuSuEdit");
    f.outpatientNo = t("MenZhenNum");
    f.inpatientNo = t("ZhuYuanNum");
    f.healthCheckNo = t("Edt_TiJianNum");
    f.insuranceNo = t("laobaoIDedt");
    f.patientId = t("Edt_PatientID");
    f.hisPid = t("Edt_HisPid");
    f.itemId = t("Edt_ItemID");
    f.otherId = t("Edt_otherId");
    f.combinedRequisition = t("Edt_hbSQDid");
    f.ward = c("BingQuNum");
    f.bed = t("BedNum");
    f.clinicalDiagnosis = m("LinChuangZhenDuan");
    f.department = c("SongJIanKeShiEdit");
    f.requestingDoctor = c("SongJianDocEdit");
    f.examType = c("JianChaLX_Edt");
    f.model = c("SheBeiXH_edt");
    f.examDoctor = c("JianChaDocEdit");
    f.reportDoctor = c("Cbx_BaoGaoDoc");
    f.height = t("shengaoedt").toInt();
    f.weight = t("tizhongedt").toInt();
    f.bodySurface = t("tbmianjiedt").toInt();
    f.idNumber = t("IDnumEDt");
    f.occupation = c("zhiyieCombox");
    f.workUnit = t("danweiEdt");
    f.history = m("BingShiEdit");
    f.surgeryPathology = m("ShouShuBingLiEdit");
    f.intern = c("ShiXiDocEdit");
    // The box shows a formatted amount, so it is parsed back to the plain number; SetFormData
    // formats it again with FeeAmountText.
    f.fee = ParseFeeAmount(t("JianChaShouFei"));
    f.feeType = c("ShuFeiLeiXing");
    f.yiJiNo = t("YiJiNum");
    f.visit = c("ChuFuZenCombox");
    f.caseNo = t("BingLiNum");
    f.photo = PatientPhoto->property("photoBytes").toByteArray();
    f.photoFile = PatientPhoto->property("photoFile").toString();
    f.numberClass = c("LblCbx_numclass");
    f.hisQueryNo = t("Edt_hisID");
    return f;
}

void TPatientForm::SetFormData(const RegistrationForm& given) {
    // A copy, because the photo may have to be dropped. The comparison must come before the name
    // is written: anotherPatient looks at the name still on the form, and afterwards both names
    // would be equal.
    RegistrationForm f = given;
    // The photo the form already showed, handed back with another patient's name (a registration
    // list row, a queue entry): it is the other patient's picture and goes.
    if (!f.photo.isEmpty() && f.photo == PatientPhoto->property("photoBytes").toByteArray() &&
        anotherPatient(f.name)) {
        f.photo.clear();
        f.photoFile.clear();
    }
    // Holds back the handlers of 检查类型 and 申请科室 while the record is written. Each would otherwise
    // query the database for a half-filled form, and the department's would clear the requesting
    // doctor. The model list is therefore not refreshed here; a caller that needs it runs
    // JianChaLX_EdtChange afterwards.
    m_filling = true;
    auto t = [this](const char* n, const QString& v) { SetLimitedText(edit(n), v); };
    auto c = [this](const char* n, const QString& v) { setComboText(combo(n), v); };
    auto m = [this](const char* n, const QString& v) { memo(n)->setPlainText(v); };
    t("nameedt", f.name);
    c("sexcombox", f.sex);
    t("ageedt", f.age);
    c("ageunitcombox", f.ageUnit);
    t("telnumedt", f.phone);
    t("AddressEdt", f.address);
    m("ZhuSuEdit", f.complaint);
    t("MenZhenNum", f.outpatientNo);
    t("ZhuYuanNum", f.inpatientNo);
    t("Edt_TiJianNum", f.healthCheckNo);
    t("laobaoIDedt", f.insuranceNo);
    t("Edt_PatientID", f.patientId);
    t("Edt_HisPid", f.hisPid);
    t("Edt_ItemID", f.itemId);
    t("Edt_otherId", f.otherId);
    t("Edt_hbSQDid", f.combinedRequisition);
    c("BingQuNum", f.ward);
    t("BedNum", f.bed);
    m("LinChuangZhenDuan", f.clinicalDiagnosis);
    c("SongJIanKeShiEdit", f.department);
    c("SongJianDocEdit", f.requestingDoctor);
    c("JianChaLX_Edt", f.examType);
    c("SheBeiXH_edt", f.model);
    c("JianChaDocEdit", f.examDoctor);
    c("Cbx_BaoGaoDoc", f.reportDoctor);
    t("shengaoedt", QString::number(f.height));
    t("tizhongedt", QString::number(f.weight));
    t("tbmianjiedt", QString::number(f.bodySurface));
    t("IDnumEDt", f.idNumber);
    c("zhiyieCombox", f.occupation);
    t("danweiEdt", f.workUnit);
    m("BingShiEdit", f.history);
    m("ShouShuBingLiEdit", f.surgeryPathology);
    c("ShiXiDocEdit", f.intern);
    t("JianChaShouFei", FeeAmountText(f.fee));
    c("ShuFeiLeiXing", f.feeType);
    t("YiJiNum", f.yiJiNo);
    c("ChuFuZenCombox", f.visit);
    t("BingLiNum", f.caseNo);
    // Bytes that cannot be decoded leave the label empty, but they are stored as given, so the
    // next FormData hands them on unchanged.
    QPixmap pm;
    if (!f.photo.isEmpty() && pm.loadFromData(f.photo))
        PatientPhoto->setPixmap(pm);
    else
        PatientPhoto->clear();
    PatientPhoto->setProperty("photoBytes", f.photo);
    PatientPhoto->setProperty("photoFile", f.photoFile);
    m_filling = false;
}

// An empty name on the form counts as no patient yet, so a photo chosen before the name was typed
// is kept. Spaces around either name make no difference.
bool TPatientForm::anotherPatient(const QString& name) const {
    const QString shown = edit("nameedt")->text().trimmed();
    return !shown.isEmpty() && name.trimmed() != shown;
}

// Picture, bytes and file name go together. Clearing only the label would let FormData pass on a
// photo that is no longer shown.
void TPatientForm::clearPhoto() {
    PatientPhoto->clear();
    PatientPhoto->setProperty("photoBytes", QByteArray());
    PatientPhoto->setProperty("photoFile", QString());
}

void TPatientForm::setFieldText(const QString& control, const QString& text) {
    // A hospital answer or the fee-control program bringing another patient takes the photo of the
    // one shown with it.
    if (control == QLatin1String("nameedt") && anotherPatient(text))
        clearPhoto();
    // A control name the form does not have gives null, all three casts fail and the text is
    // ignored. m_filling is not set here, so a new type or department runs its handler as if the
    // operator had entered it.
    QWidget* w = m_fields.value(control);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        SetLimitedText(e, text);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        setComboText(c, text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(text);
}

void TPatientForm::LoadPatientIntoForm(int PatientId) {
    try {
        // The leading :: calls the free function of the same name, not this method. It finishes
        // reading before the form is touched, so a failed lookup leaves the fields and the photo
        // as they were.
        const RegistrationForm f = ::LoadPatientIntoForm(MainDb(), PatientId, FormData());
        // The row's own photo (or none) replaces the one shown.
        clearPhoto();
        SetFormData(f);
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
}

void TPatientForm::LoadStudyIntoForm(int StudyId, int PatientId) {
    try {
        const RegistrationForm f = ::LoadStudyIntoForm(MainDb(), StudyId, PatientId, FormData());
        clearPhoto();
        SetFormData(f);
        // SetFormData kept the type's handler quiet, so the model list, the modality and the main
        // caption are brought to the loaded examination's type here.
        JianChaLX_EdtChange();
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
}

// ---- showing ----

void TPatientForm::ShowForm(int tag) {
    // Shown again while open: what it held unsaved is left, as a cancel leaves it (a queue entry
    // taken over into it goes back to the queue).
    if (isVisible())
        emit cancelled();
    m_takeOver.clear();
    // 1 corrects the current examination, 0 registers a new one. The tag is read again by
    // visitChosen, confirmPickedPatient, save and SaveCaptureAndWrite, so it must hold its value
    // for as long as the form is open.
    m_tag = tag;
    setWindowTitle(tag == 1 ? QStringLiteral("修改病人资料") : QStringLiteral("增加病人资料"));
    SetDefaultInPutImex();
    try {
        QSqlDatabase db = MainDb();
        m_filling = true;
        setItems(combo("JianChaLX_Edt"), PermittedExamTypes(db, PermittedTypes));
        QStringList doctors = DepartmentDoctors(db, stationValues().WorkstationDepartment) << kFresh;
        setItems(combo("JianChaDocEdit"), doctors);
        setItems(combo("Cbx_BaoGaoDoc"), doctors);
        m_filling = false;
        LoadBingQuItem();
        if (tag == 0) {
            ClearForm();
            clearPhoto();
            QPixmap none;
            // Only a picture for the label: the stored bytes stay empty after clearPhoto, so the
            // placeholder is never saved as the patient's photo.
            if (none.load(AppPath(QStringLiteral("resource/NoPic.bmp"))))
                PatientPhoto->setPixmap(none);
            // Model and type are put in place without the handler, which then runs once. It reads
            // the model text to keep it where the type has no listed default, so that text must be
            // there before the call.
            m_filling = true;
            combo("SheBeiXH_edt")->setEditText(examTypeValues().CurrentModel);
            combo("JianChaLX_Edt")->setEditText(examTypeValues().CurrentExamType);
            m_filling = false;
            JianChaLX_EdtChange();
        } else if (dm) {
            // A correction takes its examination and patient from the current row of PatiengQry.
            // The ids are put in the shared values first, because save() later builds its claim on
            // the examination from RegStudyId.
            RegistrationValues& rv = registrationValues();
            rv.RegPatientId = dm->PatiengQry.AsInteger(QStringLiteral("pid"));
            rv.RegStudyId = dm->PatiengQry.AsInteger(QStringLiteral("StudyID"));
            LoadStudyIntoForm(rv.RegStudyId, rv.RegPatientId);
        }
    } catch (const std::exception& e) {
        // The exception may have come while the flag was set; left on, it would silence the type
        // and department boxes for the operator.
        m_filling = false;
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
    if (mainSettings().FeeControlUsed)
        PingFeeControl();
    const TpubConfig cfg = GlobalConfig();
    setComboText(combo("JianChaDocEdit"),
                 cfg.ReadString(QStringLiteral("默认"), QStringLiteral("检查医生"), QString()));
    setComboText(combo("Cbx_BaoGaoDoc"),
                 cfg.ReadString(QStringLiteral("默认"), QStringLiteral("报告医生"), QString()));
    // The model chosen last comes back only where the type offers it: another type's scope is no
    // default for this one.
    if (const QString last = registrationValues().LastChosenModel;
        !last.isEmpty() && combo("SheBeiXH_edt")->findText(last) >= 0)
        combo("SheBeiXH_edt")->setEditText(last);
    // An answer still on its way belongs to the last showing's patient.
    endHisQuery();
    setComboText(combo("LblCbx_numclass"), QStringLiteral("门诊号"));
    edit("Edt_hisID")->clear();
    SetEntryEnabled(mainSettings().DisableInputWhenNew);
    // Centres the form on its parent. With the parent's centre at 960,540 and a form of 800 by
    // 600, whose own centre is 399,299, the corner goes to 561,241.
    if (QWidget* p = parentWidget())
        move(p->geometry().center() - rect().center());
    // The form is modeless, so ShowForm returns while it is still open; the outcome is reported by
    // saved() or cancelled().
    show();
    raise();
    activateWindow();
}

void TPatientForm::PingFeeControl() {
    // The program is told to show itself and which window it serves; once a text has not reached it
    // (the operator was told), the rest would not either.
    if (!m_host->Send_LouFeiData(QStringLiteral("MAX")) || !m_host->Send_LouFeiData(QStringLiteral("UPDATA")))
        return;
    sd::RaiseWindowTitled(kFeeControlWindowTitle);
    m_host->Send_LouFeiData(QStringLiteral("TITLE#") + m_host->MainCaption());
}

void TPatientForm::Receive_FromHis_Loufi(const QString& Text) {
    LouFiFields f;
    if (!ParseLouFi(Text, &f))
        return;
    // Name, sex, age and doctor may be absent from the message, and an absent one leaves the field
    // as it is. The name stands first, so a photo of another patient is dropped before the rest is
    // filled.
    const QList<QPair<const char*, const std::optional<QString>*>> given = {
        {"nameedt", &f.name}, {"sexcombox", &f.sex}, {"ageedt", &f.age}, {"SongJianDocEdit", &f.doctor}};
    for (const auto& [control, value] : given)
        if (*value)
            setFieldText(QString::fromUtf8(control), **value);
    // The two numbers are written without such a test, so a number the message leaves empty
    // replaces the one on the form.
    setFieldText(QStringLiteral("MenZhenNum"), f.outpatientNumber);
    setFieldText(QStringLiteral("ZhuYuanNum"), f.inpatientNumber);
}

// ---- saving ----

void TPatientForm::modeClicked(int mode) {
    // The mode is shared state: RzBitBtn1Click chooses its path by it and save() passes it on. The
    // loop repaints each button, so the previously red one turns black again.
    registrationValues().RegistrationMode = mode;
    for (QAbstractButton* b : m_modes->buttons()) {
        QPalette p = b->palette();
        p.setColor(QPalette::WindowText, b->isChecked() && m_modes->id(b) == mode ? Qt::red : Qt::black);
        b->setPalette(p);
    }
}

void TPatientForm::RzBitBtn1Click() {
    // The save waits for the external capture program with events running; a second click (or
    // Enter) meanwhile must not start a second save.
    if (m_saving)
        return;
    m_saving = true;
    auto* ok = findChild<QPushButton*>(QStringLiteral("RzBitBtn1"));
    ok->setEnabled(false);
    // Filled in only when empty, so a number that came with a request or a loaded examination is
    // kept. Both ids must be set before the save paths below read the form, or they would not be
    // in the saved record.
    if (edit("Edt_hbSQDid")->text().isEmpty())
        edit("Edt_hbSQDid")->setText(QStringLiteral("HN") + NewGuidText());
    // The made-up number is sN followed by 17 digits, year down to milliseconds; its last nine
    // digits at 09:05:07.042 are 090507042.
    if (edit("Edt_hisID")->text().isEmpty())
        edit("Edt_hisID")
            ->setText(QStringLiteral("sN") + sd::Now().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
    // The save runs in the mode the form shows checked.
    if (const int checked = m_modes->checkedId(); checked >= 0)
        modeClicked(checked);
    // The default branch takes CaptureAndWrite and any value that is neither of the other two.
    switch (registrationValues().RegistrationMode) {
    case CaptureOnly:
        StartCaptureOnly();
        break;
    case WriteOnly:
        StartWriteOnly();
        break;
    default:
        SaveCaptureAndWrite();
        break;
    }
    // Reached after a refused check or a failed save as well, since those return normally; the
    // form stays open and can be confirmed again.
    ok->setEnabled(true);
    m_saving = false;
}

// The checks run in order and stop at the first message, so the operator sees one problem at a
// time. True means that none was found.
bool TPatientForm::runChecks() {
    const RegistrationForm f = FormData();
    QString message = CheckName(f);
    if (message.isEmpty()) {
        // The ward is remembered as soon as the name has passed, even if a later check then
        // refuses the form.
        SaveBingQuItem();
        message = CheckChoices(f, items(combo("JianChaLX_Edt")), items(combo("ChuFuZenCombox")));
    }
    if (message.isEmpty())
        message = CheckTextLengths(f);
    if (message.isEmpty())
        return true;
    sd::prompts().message(this, QMessageBox::NoIcon, windowTitle(), message, QMessageBox::Ok,
                          QMessageBox::Ok);
    return false;
}

// r is filled only when true is returned. On success the new ids are published in the shared
// values before saved() is emitted, so a slot already finds them, and finds m_takeOver empty.
bool TPatientForm::save(RegistrationResult& r) {
    RegistrationContext ctx;
    ctx.mode = registrationValues().RegistrationMode;
    // A correction needs both: the form opened with tag 1 and the mode that captures and writes.
    ctx.correction = ctx.mode == CaptureAndWrite && m_tag == 1;
    // A correction writes the examination in hand only while this room holds it at its version.
    if (ctx.correction)
        ctx.correctionClaim = InHandClaim(registrationValues().RegStudyId, mainSettings().ThisRoomName);
    ctx.pickedPatientId = m_pickedPatient;
    ctx.room = mainSettings().ThisRoomName;
    ctx.dateFormat = mainSettings().ExamNumberDateFormat;
    ctx.localRoot = stationValues().TSavePath.local;
    ctx.now = sd::Now();
    try {
        r = SaveRegistration(MainDb(), FormData(), ctx);
    } catch (const std::exception& e) {
        // Nothing was written; the form keeps what was typed.
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
        return false;
    }
    RegistrationValues& rv = registrationValues();
    rv.RegPatientId = r.patientId;
    rv.RegStudyId = r.studyId;
    // ShowForm offers this model again next time, provided the type then lists it.
    rv.LastChosenModel = comboText(combo("SheBeiXH_edt"));
    StudyCopy().StudyRegisteredHere = true;
    m_takeOver.clear();
    emit saved();
    return true;
}

void TPatientForm::startExternalCapture() {
    const QString program = ProgramFile(AppDir(), QStringLiteral("Osprey.exe"));
    // The wait follows whether or not the program was found, and gives it a second before the
    // first commands are sent. Events run during that time, which is why RzBitBtn1Click guards
    // against a second start.
    if (!program.isEmpty())
        sd::launcher().startDetached(program, {}, AppDir(), false);
    DelayWithMessages(1000);
}

bool TPatientForm::confirmPickedPatient() {
    // The question concerns only a new registration with a picked patient whose box still says 复诊.
    // Any other case may go on to the save at once.
    if (m_tag != 0 || m_pickedPatient <= 0 || comboText(combo("ChuFuZenCombox")) != QStringLiteral("复诊"))
        return true;
    PickedPatientCheck check;
    try {
        check = CheckPickedPatient(MainDb(), m_pickedPatient, FormData());
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
        return false;
    }
    // Forgetting a returning patient means clearing both copies of the id and setting the box
    // back. With one of them left, the record and the visit type would contradict each other.
    auto registerNew = [this] {
        m_pickedPatient = 0;
        registrationValues().RegPatientId = 0;
        setComboText(combo("ChuFuZenCombox"), QStringLiteral("初诊"));
    };
    // The form is turned into a first visit but not saved yet: returning false lets the operator
    // look at it and confirm again.
    if (!check.found) {
        registerNew();
        sd::prompts().message(this, QMessageBox::Warning, QStringLiteral("复诊病人"),
                              QStringLiteral("所选的复诊病人已不存在，已改为初诊，请核对后重新保存。"),
                              QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    if (check.changes.isEmpty())
        return true;
    const QString text = QStringLiteral("本次填写的病人资料与所选复诊病人“") + check.storedName +
                         QStringLiteral("”不同：\n") + check.changes.join(QLatin1Char('\n')) +
                         QStringLiteral("\n\n是：写入所选病人“") + check.storedName +
                         QStringLiteral("”（改为本次填写的资料）\n否：作为新病人登记\n取消：返回修改");
    // Yes saves into the picked patient, No drops the pick and goes on with the save as a new
    // patient. Cancel is the preset button, and it or any other answer returns to the form without
    // writing.
    switch (sd::prompts().message(this, QMessageBox::Question, QStringLiteral("复诊病人"), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return true;
    case QMessageBox::No:
        registerNew();
        return true;
    default:
        return false;
    }
}

void TPatientForm::SaveCaptureAndWrite() {
    if (!runChecks() || !confirmPickedPatient())
        return;
    // Read after confirmPickedPatient, which may have changed 复诊 to 初诊.
    const RegistrationForm f = FormData();
    try {
        // Comes before the save, so a failure here ends the attempt with no examination
        // registered.
        ApplyExamTypeRow(MainDb(), f.examType, f.model);
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
        return;
    }
    RegistrationResult r;
    if (!save(r))
        return;
    const QString room = mainSettings().ThisRoomName;
    if (m_tag == 0) {
        // A new examination clears the host's previous case before the new one is opened, and
        // editing is enabled only after the opening has succeeded. A correction instead reloads
        // the examination that is already open.
        m_host->ResetForNewCase();
        if (!m_host->OpenRegisteredStudy(r.studyId, r.imageDir)) {
            // Registered, but not taken into hand (the reason was shown): the day list shows the new
            // row; nothing is written to it, marked or sent for it from here.
            m_host->LoadTodayList(room);
            hide();
            return;
        }
        m_host->EnableEditing(true);
        m_host->LoadTodayList(room);
        m_host->ChangePatientSource(r.studyId, f.numberClass);
        // The program is started before the texts for it are sent; the wait inside gives it time
        // to come up and receive the folder, the caption and the prefix.
        if (Check_ExPortVideoApp->isChecked())
            startExternalCapture();
        // The folder as a path of this system, as the opening of an examination sends it.
        m_host->SendToExternalCapture(QStringLiteral("path^") +
                                      StudyFolderPath(stationValues().TSavePath.local, r.imageDir) +
                                      QLatin1Char('/'));
        m_host->SendToExternalCapture(QStringLiteral("capt^") + m_host->MainCaption());
        m_host->SendToExternalCapture(QStringLiteral("qzst^") + examTypeValues().ArchivePrefix);
    } else {
        m_host->ReloadOpenStudy(r.studyId);
    }
    m_host->AfterStudyOpened();
    // The write mark is attempted only when the capture mark was set. If that is refused, the
    // examination gets neither from here, while the list is still refreshed and the form closed.
    if (m_host->SetCaptureStatus(r.archiveNo, room)) {
        m_host->RefreshCapturePatient();
        m_host->SetWriteStatus(r.archiveNo, room);
    }
    m_host->LoadTodayList(room);
    hide();
}

void TPatientForm::StartCaptureOnly() {
    if (!runChecks() || !confirmPickedPatient())
        return;
    const RegistrationForm f = FormData();
    RegistrationResult r;
    if (!save(r))
        return;
    const QString room = mainSettings().ThisRoomName;
    // Unlike SaveCaptureAndWrite, this path neither resets the host nor opens the new examination,
    // and it sets the capture mark without the write mark.
    m_host->ChangePatientSource(r.studyId, f.numberClass);
    m_host->SetCaptureStatus(r.archiveNo, room);
    m_host->RefreshCapturePatient();
    m_host->LoadTodayList(room);
    SetEditAllowed();
    // The new examination is not opened here: editing stays with the one in hand, if any.
    m_host->EnableEditing(!ExamInHand().Held().IsEmpty());
    m_host->LoadTodayList(room);
    hide();
}

void TPatientForm::StartWriteOnly() {
    if (!runChecks() || !confirmPickedPatient())
        return;
    const RegistrationForm f = FormData();
    RegistrationResult r;
    if (!save(r))
        return;
    const QString room = mainSettings().ThisRoomName;
    m_host->ChangePatientSource(r.studyId, f.numberClass);
    // The list must be loaded before the row is chosen, since the new examination is not in it
    // until then.
    m_host->LoadTodayList(room);
    m_host->ChooseDayListRow(r.archiveNo);
    m_host->RefreshCapturePatient();
    // The write mark and the opening are one step, by the new examination's StudyId, listed or not:
    // the room's write mark moves from the examination in hand until now to this one.
    m_host->OpenStudyForWriting(r.studyId);
    SetEditAllowed();
    // A refused opening leaves nothing in hand, and nothing to edit.
    m_host->EnableEditing(!ExamInHand().Held().IsEmpty());
    m_host->LoadTodayList(room);
    hide();
}

void TPatientForm::RzBitBtn2Click() {
    hide();
    m_takeOver.clear();
    if (m_host)
        m_host->CancelRecordChanges();
    emit cancelled();
}

// QDialog calls this for Escape. The base version would only close the window; going through the
// cancel button's handler also drops the host's pending changes and emits cancelled().
void TPatientForm::reject() {
    RzBitBtn2Click();
}

void TPatientForm::closeEvent(QCloseEvent* e) {
    m_takeOver.clear();
    if (m_host)
        m_host->CancelRecordChanges();
    QDialog::closeEvent(e);
    emit cancelled();
}
