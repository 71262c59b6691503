// The waiting-queue window "工作列表": the room's normal, emergency and appointment lists and the
// accepted entries, calling patients, the entry actions and taking an arrived entry into a new
// examination. Docked at the screen's left edge; it slides off to a 2-pixel strip when the mouse
// leaves it (where the window system lets programs place windows). The queries and texts are in
// queuelists.h, queuetexts.h and queueentry.h; this window holds the controls and runs the steps.
#pragma once

#include "patients/queuelists.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class QueueHost;
class TPatientForm;

// One list's rows as the grid shows them.
class QueueListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    QueueListModel(bool calledList, QueueSortState* sort, QObject* parent = nullptr);
    void setRows(const QueueRows& rows);
    const QueueRows& rows() const { return m_rows; }
    const QVector<QueueColumn>& columns() const { return m_columns; }
    // The shared sort after a click on column's title.
    void sortByColumn(int column);

    int rowCount(const QModelIndex& = {}) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return int(m_columns.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    bool m_called;
    QueueSortState* m_sort;
    bool m_sortedHere = false;
    QVector<QueueColumn> m_columns;
    QueueRows m_rows;
};

// The hand-over of a referral: the entry and its queue.
struct Tziduilie {
    int zdlid = 0;
    int dlid = -1;
};
Tziduilie& ReferralEntry();

// "转诊": the queues to refer the entry to; the entry keeps its number.
class TReferralForm : public QDialog {
    Q_OBJECT
public:
    explicit TReferralForm(QWidget* parent = nullptr);
    void FillQueues();
    void ReferClick();

private:
    QListWidget* Lst_dl;
};

class TQueueFrom : public QWidget {
    Q_OBJECT
public:
    TQueueFrom(QueueHost* host, const QString& station, QWidget* parent = nullptr);

    // Creation's placement: the left screen edge below the main window's toolbar.
    void PlaceAtLeftEdge(int toolbarHeight);
    void FormShow();

    // Lists.
    void RzToolButton3Click(); // "刷新"
    void LoadNormalQueue(const QString& queue);
    void LoadEmergencyQueue(const QString& queue);
    void LoadAppointmentQueue(const QString& queue);
    void LoadCalledList(const QString& queue);
    void ShowRoomStatus();
    void FillQueueNames();
    void SelectEntry(QueueListKind list, int row);

    // Calls.
    void RzToolButton1Click(); // "呼叫指定病人"
    void Btn_shenHuClick();    // "顺呼"
    void Btn_ReHjClick();      // "重复呼叫"
    void N23Click();           // "发送语音信息（不显示在屏幕）"
    void UnlockCallButtons();
    // Sends to the calling server; false (after the message) when the call must stop.
    bool SendToCallScreen(const QString& text);
    // The call text of the entry, sent; the called item, or none when sending failed.
    std::optional<QString> SendCallText(int entryId);
    QStringList ListFirstTen() const;

    // Entry actions.
    void StateAction(const QueueStateAction& a); // "受理", "暂停", "删除", "排队"
    bool ChangeEntryStatus(const QString& state, int entryId);
    bool ChangeEntryPriority(const QString& name, int entryId);
    void N21Click();    // "备注消息"
    void N6Click();     // "重新排队"
    void N10Click();    // "转诊(不改变排队号)"
    void BtnOKClick();  // "呼叫到达"
    void mniN23Click(); // "采集+报告"
    TPatientForm* NewPatientFromQueue(int entryId);
    void SetRoomStatusClick(bool busy);

    TQeueRoom CurrentQueueRoom;
    int CommonRoomId = -1;
    int SelectedEntryId = 0;
    int SelectedQueueId = -1;
    QString LastCallText, LastRoomScreenText;
    QueueSortState SortState;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QTableView* makeGrid(const char* name, QueueListModel* model, QueueListKind kind);
    QueueQuery queryFor(const QString& queue) const;
    bool loadList(QueueListKind kind, const QString& queue, QueueListModel* model, const QString& logPrefix);
    void updateCounts();
    void callEntry(int entryId, bool moveToFront);
    void acceptArrival();
    void showLinkState();
    void autoHideTick();
    void paintToggles();
    void writeSetting(const char* section, const char* key, const QVariant& v);
    QueueListModel* modelOf(QueueListKind k) const;
    bool refuseWithoutEntry();

    QueueHost* m_host;
    QString m_station;
    bool m_busy = false;
    // A refresh collects the failures of its reads and tells them once (see RzToolButton3Click).
    bool m_refreshing = false;
    bool m_failureTold = false;
    QString m_refreshFailure;
    mutable QString m_lookupError; // the failed queue lookup of the list being read
    void tellListFailure(const QString& error);
    bool m_normalOpen = false;
    QueueListModel *m_normal, *m_emergency, *m_appointment, *m_called;
    QTabWidget* PG_Queue = nullptr;
    QSplitter* m_splitter = nullptr;
    QComboBox* m_queueBox = nullptr;
    QComboBox* cbx_tj_Yy = nullptr;
    QCheckBox *Check_notLimitDL = nullptr, *Check_MyZhenShi = nullptr, *Check_UseUdp = nullptr,
              *check_showHint = nullptr, *Check_AutoNew = nullptr, *Check_NotSendToScreen = nullptr;
    QLabel *L_siteName = nullptr, *L_ZSName = nullptr, *L_Normal = nullptr, *L_JiZhen = nullptr,
           *L_YY = nullptr, *L_LastInfo = nullptr, *m_queueLabel = nullptr;
    QLineEdit* edt_JcItem = nullptr;
    QToolButton *RzToolButton1 = nullptr, *Btn_shenHu = nullptr, *Btn_ReHj = nullptr, *Bt_LinkToJH = nullptr,
                *BT_setMang = nullptr, *Bt_setXian = nullptr, *sb_lowBt = nullptr;
    QWidget *m_options1 = nullptr, *m_options2 = nullptr;
    QTimer *Timer_lock = nullptr, *m_linkTimer = nullptr, *m_hideTimer = nullptr;
    QPointer<TReferralForm> m_referral;
    QPointer<TPatientForm> m_lastForm;
};
