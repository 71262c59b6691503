// The login dialog and the user accounts dialog.
#pragma once

#include "shell/login/login.h"

#include <QDialog>
#include <QLabel>
#include <QSqlDatabase>
#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// A label without text that reacts to a double click (the splash gauge colours).
class TColourLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
Q_SIGNALS:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class TUserLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserLoginForm(const QSqlDatabase& db = MainDb(), QWidget* parent = nullptr);

    // Run by "放弃" before the program end is requested (the main window's timer, port and close handler).
    std::function<void()> onGiveUp;
    // Chooses a colour for the gauge labels; false when cancelled. Default: the colour dialog.
    std::function<bool(QColor& colour)> chooseColour;

    bool gaveUp() const { return m_gaveUp; }

    QGroupBox* LoginGroup = nullptr;
    QComboBox* UserNameEdit = nullptr;
    QLineEdit* pwdyzedt = nullptr;
    QComboBox* UserJiancheng = nullptr;
    QComboBox* ImeCbx = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPushButton* YanZhengButton = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    TColourLabel* RzLabel4 = nullptr;
    TColourLabel* RzLabel5 = nullptr;

public Q_SLOTS:
    void UserJianchengChange();
    void UserJianchengEnter();
    void UserNameEditChange();
    void YanZhengButtonClick();
    void RzBitBtn1Click();
    void SpeedButton1Click();
    void reject() override; // the dialog has no close button: Escape does nothing

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void loadLists();
    void pickColour(const QString& key);
    void setText(QComboBox* box, const QString& text);

    QSqlDatabase m_db;
    QString m_department;
    bool m_shown = false;
    bool m_gaveUp = false;
    bool m_done = false;
};

class TUserRegForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserRegForm(const QSqlDatabase& db = MainDb(), QWidget* parent = nullptr);

    QComboBox* UserNameEdit = nullptr;
    QLineEdit* pwdyzedt = nullptr;
    QComboBox* UserJiancheng = nullptr;
    QToolButton* ChangeButton = nullptr;
    QToolButton* RegisterButton = nullptr;
    QToolButton* BackButton = nullptr;
    // The short name of the account "修改" last changed here (empty: none was).
    QString ChangedShortName;

public Q_SLOTS:
    void RegisterClick();
    void ChangeClick();

private:
    QSqlDatabase m_db;
    QString m_department;
};
