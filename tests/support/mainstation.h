#pragma once
// A main window on a fresh site database, as the window tests of the record, the record search and
// the case archive use it: room "胃镜一室", type "胃镜", the image roots images/ and server/ of the
// program folder.

#include "core/dm.h"
#include "core/mainvalues.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "shell/mainwindow/mainform.h"

#include <QSqlQuery>
#include <memory>

namespace sdtest {

struct MainStation {
    explicit MainStation(const QString& engine) : site(engine, pf) {
        FreshRoom(pf);
        if (!site.ok())
            return;
        module = std::make_unique<Tdm>();
        dm = module.get();
        module->DataModuleCreate();
        form = std::make_unique<Tmainform>(nullptr, &peers);
        examTypeValues().CurrentExamType = QStringLiteral("胃镜");
        stationValues().TSavePath = {pf.file(QStringLiteral("images")), pf.file(QStringLiteral("server"))};
    }
    virtual ~MainStation() {
        form.reset();
        dm = nullptr;
        module.reset();
    }
    QVariant scalar(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(site.db());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec() && q.next() ? q.value(0) : QVariant();
    }

    ProgramFolder pf;
    SiteDatabase site;
    QuietPeers peers;
    ScriptedPrompts prompts;
    std::unique_ptr<Tdm> module;
    std::unique_ptr<Tmainform> form;
};

} // namespace sdtest
