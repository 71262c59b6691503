// "报告确认状态查询": reported examinations of a date range with their fee-confirmation state (upper
// list) and the requisition items of the one chosen (lower list). Its pop-up menus send
// confirmations and cancellations to the image service; the window itself changes nothing in the
// database and does not reload its lists afterwards.
#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QModelIndex;
class QLineEdit;
class QSplitter;
class QTableView;
class FeeConfirmModel;
class FeeConfirmHost;
struct FeeConfirmSort;

class TReportStateQueRenState : public QDialog {
    Q_OBJECT
public:
    // host: the main window, which also owns the window (parent).
    TReportStateQueRenState(FeeConfirmHost* host, QWidget* parent);
    ~TReportStateQueRenState() override;

    // Each showing: the splitter, the room list, today, "未完成", the user's short name.
    void FormShow();
    void FormClose();
    void RzBitBtn1Click();   // "查询"
    void SpeedButton1Click(); // "三天"
    void SpeedButton2Click(); // "当天"
    void Label4DblClick();
    void RzDBGrid1CellClick(const QModelIndex& index);
    void N_qfClick();  // lower "确费"
    void N_qxClick();  // lower "取消"
    void N_mqfClick(); // upper "确费"

    static inline const QString kSettingsSection = QStringLiteral("ReportQuerenStateSelectForm");

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void done(int r) override;

private:
    void showOutcome(const QString& what, int rows, int sent, const QString& error);
    QString currentValue(QTableView* view, FeeConfirmModel* model, const QString& field) const;

    FeeConfirmHost* m_host;
    QLineEdit* Edt_Accnu = nullptr;
    QLineEdit* Edt_name = nullptr;
    QComboBox* Edt_Wrokroom = nullptr;
    QLineEdit* Edt_gh = nullptr;
    QLabel* Label4 = nullptr;
    QDateEdit* DP_Start = nullptr;
    QDateEdit* dp_end = nullptr;
    QComboBox* Edt_feeStatus = nullptr;
    QSplitter* sspliter = nullptr;
    QTableView* RzDBGrid1 = nullptr;
    QTableView* RzDBGrid2 = nullptr;
    QLabel* Lbl_SendState = nullptr;
    FeeConfirmModel* m_exams = nullptr;
    FeeConfirmModel* m_items = nullptr;
    FeeConfirmSort* m_sort = nullptr;
};
