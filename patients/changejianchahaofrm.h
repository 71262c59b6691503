// The counter window "调整检查号": shows the number the next registration of the current examination
// type will get and lets the operator move or set the type's counter. Every change is stored at once.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TChangeJianChaoHaoFrm : public QDialog {
    Q_OBJECT
public:
    explicit TChangeJianChaoHaoFrm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* L_jch = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edt_jsq = nullptr;
    QPushButton* RzBitBtn1 = nullptr; // 检查号 加1
    QPushButton* RzBitBtn2 = nullptr; // 检查号 减1
    QPushButton* RzBitBtn3 = nullptr; // 设定
    QPushButton* RzBitBtn4 = nullptr; // 确定
    QPushButton* RzBitBtn5 = nullptr; // 取消

    // Shows the preview and the counter as stored now.
    void Refresh();
    void RzBitBtn1Click();
    void RzBitBtn2Click();
    void RzBitBtn3Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void change(qint64 delta);
};
