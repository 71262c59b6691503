// The way into the settings dialog, and what its pages change on this window at once.
#include "core/dm.h"
#include "core/mainvalues.h"
#include "shell/mainwindow/mainform.h"
#include "shell/setup/systemsetup.h"

#include <QAction>
#include <QLabel>
#include <QSplitter>
#include <QTimer>

// A child of the window, so it goes with it.
class MainSetupHost : public QObject, public SetupHost {
public:
    explicit MainSetupHost(Tmainform* form) : QObject(form), m_form(form) {}

    void ReleaseCaptureKey() override { m_form->unregisterCaptureHotKey(); }
    bool RegisterCaptureKey(int vk, QString* error) override {
        mainSettings().CaptureHotKey = vk;
        return m_form->registerCaptureHotKey(error);
    }
    void SetCallingTimerActive(bool on) override {
        if (on)
            m_form->TimerJiaoHao->start();
        else
            m_form->TimerJiaoHao->stop();
    }
    void SetCapturePreviewVisible(bool visible) override { m_form->ImgCapPreView->setVisible(visible); }
    void SetToolbarButtonsVisible(bool history, bool dengJiList, bool sqd) override {
        action("TB_History")->setVisible(history);
        action("TB_DengJiList")->setVisible(dengJiList);
        action("TB_viewSQD")->setVisible(sqd);
    }
    QList<int> SplitterPositions() override {
        const MainSettings& s = mainSettings();
        // A splitter never laid out (the window was not shown) gives the stored value.
        auto first = [](QSplitter* sp, int stored) {
            const QList<int> sizes = sp->sizes();
            return sizes.size() >= 2 && sizes[0] + sizes[1] > 0 ? sizes[0] : stored;
        };
        return {first(m_form->Msplter, s.MainSplitterPos), first(m_form->MTreeSpliter, s.TreeSplitterPos),
                first(m_form->CiTiaoModSpliter, s.PhraseSplitterPos),
                first(m_form->SD_Spliter, s.FollowSplitterPos)};
    }

private:
    QAction* action(const char* name) const { return m_form->findChild<QAction*>(QString::fromUtf8(name)); }
    Tmainform* m_form;
};

SetupHost* Tmainform::SettingsHost() {
    if (!m_setupHost)
        m_setupHost = new MainSetupHost(this);
    return m_setupHost;
}

void Tmainform::SystemSerupExecute() {
    OpenSystemSetup();
}

void Tmainform::OpenSystemSetup(const QString& page, QWidget* parent) {
    auto* form =
        new TSystemSetUpForm(database(), dm ? dm->ModConnect() : QSqlDatabase(), parent ? parent : this);
    form->setHost(SettingsHost());
    if (!page.isEmpty())
        form->ShowPage(page);
    // The dialog frees itself when it closes.
    form->exec();
    // Types may have been added, renamed or deleted: the menu and the tree follow. A database that
    // went away meanwhile is told and both stay as they were.
    if (BuildExamTypeMenu(examTypeValues().CurrentExamType))
        ReloadTemplateTree();
}
