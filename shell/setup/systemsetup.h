// The settings dialog "系统设置": nine pages in a page control without tabs, reached through a
// navigation tree, usable by an operator with the right 设置 or after the unlock password. What the
// pages change in the database and the program folder is done by plain functions (core/
// accountsetup.h, core/examtypesetup.h, reports/templatetree.h); the pages only wire them.
#pragma once

#include "core/workstation.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <span>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TSystemSetUpForm;

// What the pages change on the main window at once: the capture hot key, the calling server's
// reconnect timer, the preview picture, the toolbar buttons, the splitters and the report designer.
// The main window gives its own; the base class (a dialog opened on its own) changes nothing there.
class SetupHost {
public:
    virtual ~SetupHost() = default;
    // Releases the capture hot key registered before.
    virtual void ReleaseCaptureKey() {}
    // Registers vk (a Windows virtual-key code) as the global capture key; false with *error when
    // the window system refuses it (another program holds the key).
    virtual bool RegisterCaptureKey(int vk, QString* error);
    virtual void SetCallingTimerActive(bool on);
    virtual void SetCapturePreviewVisible(bool visible);
    virtual void SetToolbarButtonsVisible(bool history, bool dengJiList, bool sqd);
    // The current positions of Msplter, MTreeSpliter, CiTiaoModSpliter and SD_Spliter.
    virtual QList<int> SplitterPositions();
    // The report designer on ReportFormat/<examType><paper>.fr3 (found without regard to case);
    // false when the template does not exist.
    virtual bool DesignReportTemplate(QWidget* parent, const QString& examType, const QString& paper);
};

// A page of the dialog. PageShow, its show handler, fills the controls each time the page becomes
// visible, so a page always shows what is in force, the dialog's own changes included.
class SetupPage : public QWidget {
    Q_OBJECT
public:
    SetupPage(TSystemSetUpForm* form, const QString& objectName);
    TSystemSetUpForm* form() const { return m_form; }
    virtual void PageShow() {}

protected:
    void showEvent(QShowEvent* e) override;
    // Runs a handler on a live connection (a lost one is opened again first); a database or file
    // error is shown with the standard error message and the dialog stays open.
    template <typename F> void guarded(F&& f) {
        try {
            ensureConnection();
            f();
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    void showError(const std::exception& e);
    void ensureConnection() const;

private:
    TSystemSetUpForm* m_form;
};

// Controls the pages build alike: a named button that Enter does not press, and the text of a
// list's chosen entry (empty when none is chosen).
QPushButton* SetupButton(QWidget* parent, const char* objectName, const QString& text);
QString ChosenText(const QListWidget* list);

// The pages in the order of the page control: name, caption, the tree text that shows it and its
// builder (nullptr while the page is not part of the program yet: it then says so).
struct SetupPageEntry {
    const char* objectName;
    const char16_t* caption;
    const char16_t* treeText;
    SetupPage* (*build)(TSystemSetUpForm* form);
};
std::span<const SetupPageEntry> SetupPages();
// The tree's children below "系统设置", in their order.
QStringList SetupTreeTexts();

class TSystemSetUpForm : public QDialog {
    Q_OBJECT
public:
    // templateDb carries the template tree (ModConnect); without it db serves.
    explicit TSystemSetUpForm(const QSqlDatabase& db = MainDb(),
                              const QSqlDatabase& templateDb = QSqlDatabase(), QWidget* parent = nullptr);

    QSqlDatabase database() const { return m_db; }
    // host is not owned and must outlive the dialog; nullptr goes back to the one that changes
    // nothing on a main window.
    void setHost(SetupHost* host) { m_host = host; }
    SetupHost& host() const;
    QSqlDatabase templateDatabase() const { return m_templateDb; }

    QLabel* Label2 = nullptr;
    QLineEdit* Edt_Pwd = nullptr;
    QToolButton* SpeedButton9 = nullptr;
    QToolButton* SB_ChangePwd = nullptr; // "修改密码": a new unlock password, for an operator with 设置
    QTreeWidget* TV = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QStackedWidget* pc = nullptr;

    // The page whose tree text or caption (both trimmed) is name; nullptr when there is none.
    QWidget* Page(const QString& name) const;
    // Shows that page; false (and the current page kept) when there is none.
    bool ShowPage(const QString& name);

public Q_SLOTS:
    void FormShow();
    void SpeedButton9Click();
    void TVClick(QTreeWidgetItem* item);
    void BitBtn1Click();
    void SB_ChangePwdClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QSqlDatabase m_db;
    QSqlDatabase m_templateDb;
    SetupHost* m_host = nullptr;
    bool m_shown = false;
};
