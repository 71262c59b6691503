// The pathology list "病理申请单": examinations of a period grouped by day with their sent flag, the
// flag changes, the submission to the pathology department, the template designer and the prints
// through the print view. The statements are in patients/pathologyrequests.h. Made on first use and
// kept; the case archive opens it modal.
#pragma once

#include "patients/pathologyrequests.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

class TSQD_BLForm : public QDialog {
    Q_OBJECT
public:
    explicit TSQD_BLForm(QWidget* parent = nullptr);

    void FormShow();
    void BitBtn1Click(); // "查询"
    // Pop-up "勾选" / "不勾选" on the current row.
    void SetCurrentRowSent(bool sent);
    // "全选" / "全不选".
    void SetAllSent(bool sent);
    void SubmitToPathology(); // "提交到病理科"
    // "打印申请单列表" / "批量打印申请单".
    void PrintList();
    void PrintRequisitions();
    void DesignListTemplate();
    void DesignRequisitionTemplate();

    PathologyCriteria Criteria() const;
    // Grid rows (not the day groups), in list order.
    int ListedRows() const;

    QDateTimeEdit *dps = nullptr, *dpe = nullptr;
    QComboBox* SQ_JianChaLeiXing = nullptr;
    QCheckBox* Chk_YiSongJian = nullptr;
    QLineEdit *EdtName = nullptr, *edtMzh = nullptr, *edtZyh = nullptr;
    QTreeWidget* DBGrid1 = nullptr;
    QLabel* StatusBar1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void fillGrid();
    void emptyTextCriteria();
    void rowToggled(QTreeWidgetItem* item, int column);
    void rowChosen(QTreeWidgetItem* item);
    void showPrint(const QString& file);

    int m_mode = 0;
    QString m_keptAccnu;
    bool m_filling = false;
};

// The window, made on first use with owner.
TSQD_BLForm* SQD_BLForm(QWidget* owner);
