/*
 * Moves or overwrites the stored examination counter of the current examination type and shows the
 * number that results. The three changing buttons write to the database first and then call
 * Refresh, which reads the counter back, so the window shows what is stored and not a sum of its
 * own. The constructor builds and connects the controls without touching the database; the first
 * reading comes with showEvent. An ExamNumberError from a read or a write is shown in a message
 * and leaves the window open.
 */
#include "patients/changejianchahaofrm.h"

#include "patients/examnumber.h"
#include "platform/seams.h"
#include "core/mainvalues.h"
#include "core/workstation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TChangeJianChaoHaoFrm::TChangeJianChaoHaoFrm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TChangeJianChaoHaoFrm"));
    setWindowTitle(QStringLiteral("调整检查号"));
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("当前检查创建新病人时即将用到的检查号："));
    Label1->setObjectName(QStringLiteral("Label1"));
    L_jch = new QLabel;
    L_jch->setObjectName(QStringLiteral("L_jch"));
    Label2 = new QLabel(QStringLiteral("指定检查号计数器值： "));
    Label2->setObjectName(QStringLiteral("Label2"));
    Edt_jsq = new QLineEdit;
    Edt_jsq->setObjectName(QStringLiteral("Edt_jsq"));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(L_jch, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edt_jsq, 1, 1);
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setObjectName(QString::fromUtf8(name));
        // A push button in a QDialog is auto-default unless told otherwise, so Enter typed in
        // Edt_jsq could press one of these and change the counter unasked.
        b->setAutoDefault(false);
        return b;
    };
    RzBitBtn1 = button("RzBitBtn1", "检查号 加1");
    RzBitBtn2 = button("RzBitBtn2", "检查号 减1");
    RzBitBtn3 = button("RzBitBtn3", "设定");
    RzBitBtn4 = button("RzBitBtn4", "确定");
    RzBitBtn5 = button("RzBitBtn5", "取消");
    grid->addWidget(RzBitBtn3, 1, 2);
    auto* row = new QHBoxLayout;
    row->addWidget(RzBitBtn1);
    row->addWidget(RzBitBtn2);
    row->addStretch(1);
    row->addWidget(RzBitBtn4);
    row->addWidget(RzBitBtn5);
    grid->addLayout(row, 2, 0, 1, 3);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TChangeJianChaoHaoFrm::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TChangeJianChaoHaoFrm::RzBitBtn2Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &TChangeJianChaoHaoFrm::RzBitBtn3Click);
    // Changes are stored as they are made; both buttons only close.
    connect(RzBitBtn4, &QPushButton::clicked, this, &QDialog::accept);
    connect(RzBitBtn5, &QPushButton::clicked, this, &QDialog::reject);
}

void TChangeJianChaoHaoFrm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Refresh();
}

void TChangeJianChaoHaoFrm::Refresh() {
    const ExamTypeValues& et = examTypeValues();
    try {
        // The type may have no counter yet. The preview is then built with the serial "0", and
        // Edt_jsq keeps the text it had. If the read throws, neither field is touched.
        const std::optional<qint64> counter = ReadExamCounter(MainDb(), et.CurrentExamType);
        // The prefix the next registration really uses.
        L_jch->setText(MakeExamNumber(et.NumberPrefix, sd::Now().date(), mainSettings().ExamNumberDateFormat,
                                      counter ? FormatExamSerial(*counter) : QStringLiteral("0")));
        if (counter)
            Edt_jsq->setText(QString::number(*counter));
    } catch (const ExamNumberError& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
}

void TChangeJianChaoHaoFrm::change(qint64 delta) {
    try {
        ChangeExamCounter(MainDb(), examTypeValues().CurrentExamType, delta);
    } catch (const ExamNumberError& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
    // Runs after a failed change too, so the window falls back to the value really stored.
    Refresh();
}

void TChangeJianChaoHaoFrm::RzBitBtn1Click() {
    change(+1);
}
void TChangeJianChaoHaoFrm::RzBitBtn2Click() {
    change(-1);
}

void TChangeJianChaoHaoFrm::RzBitBtn3Click() {
    bool ok = false;
    // Surrounding blanks are allowed: " 42 " gives 42. Empty text, "12a" or a number beyond 64
    // bits leaves ok false; the handler then returns before Refresh, so the typed text stays there
    // to be corrected.
    const qint64 value = Edt_jsq->text().trimmed().toLongLong(&ok);
    if (!ok) {
        sd::ShowError(QStringLiteral("'%1' 不是有效的整数").arg(Edt_jsq->text()), QString(), this);
        return;
    }
    try {
        SetExamCounter(MainDb(), examTypeValues().CurrentExamType, value);
    } catch (const ExamNumberError& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
    }
    // Replaces the typed text with the stored counter, also when SetExamCounter threw.
    Refresh();
}
