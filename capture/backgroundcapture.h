// Background capture "后台采集---临时存储": stills taken into a store outside any examination
// (the folder HTtmp), looked at as tiles, deleted or moved into the current examination later.
#pragma once

#include "core/mainvalues.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QStatusBar;
class QTimer;
class TIMagePanelRVN;

// The store: its files and the rules of taking and moving stills. No widgets.
class BackgroundStore {
public:
    BackgroundStore(QString folder, int capacity) : m_folder(std::move(folder)), m_capacity(capacity) {}
    const QString& Folder() const { return m_folder; }
    int Capacity() const { return m_capacity; }
    bool EnsureFolder() const;
    // The store's "*.jpg" files (any case), below the folder too, sorted by name.
    QStringList Files() const;

    // Takes one still: grab writes the still work file, which is cropped and stamped into
    // prefix + yyyymmddhhmmss (+ "_2" ... within one second) + ".jpg". Refused when held reaches
    // the capacity. Returns the file, or empty with *error ("后图像采集已满" when full).
    QString Take(int held, const std::function<bool()>& grab, const CropRectangle& crop, const QString& stamp,
                 bool stampOn, const QString& prefix, QString* error) const;

    // Copies files into examFolder (made when missing) under their own names; a file already there
    // is skipped. Returns the copied files' new paths; failures go to *errors.
    static QStringList MoveToExam(const QStringList& files, const QString& examFolder, QStringList* errors);

private:
    QString m_folder;
    int m_capacity;
};

// What the window asks of the main window.
struct BackgroundCaptureHost {
    std::function<bool()> Grab;           // the back end's grab into the still work file
    std::function<CropRectangle()> Crop;  // CropRect
    std::function<bool()> StampOn;        // [Image] B_ImgTag
    std::function<QString()> Prefix;      // ArchivePrefix, trimmed
    std::function<QString()> ExamFolder;  // local image root + CurrentStudyFolder; empty: none
    std::function<QString()> StudyFolder; // CurrentStudyFolder (relative), for the upload
    // Empty while the stills may go into the examination in hand; else why not (an opening runs).
    std::function<QString()> MoveRefusal;
    std::function<void(const QString& subPath, const QString& file)> Upload;
    std::function<void()> ReloadStrip; // the strip read again; the print tiles keep the record's
};

class TCapHouTaiForm : public QDialog {
    Q_OBJECT
public:
    TCapHouTaiForm(BackgroundStore store, BackgroundCaptureHost host, QWidget* parent = nullptr);
    ~TCapHouTaiForm() override;

    const BackgroundStore& Store() const { return m_store; }
    const QList<TIMagePanelRVN*>& Tiles() const { return m_tiles; }

    // The tool bar's commands.
    void Reload();
    void ClearAll(); // "清空", after the confirmation
    void SelectAll(bool on);
    void DeleteSelected();
    // "移到前台": false when nothing was moved.
    bool MoveToForeground();
    // "后台采集": false when no still was taken.
    bool CaptureOne();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void freeTiles();
    TIMagePanelRVN* addTile(int index, const QString& file);
    void placeTile(TIMagePanelRVN* tile, int index);
    void placeAll();

    BackgroundStore m_store;
    BackgroundCaptureHost m_host;
    QList<TIMagePanelRVN*> m_tiles;
    QScrollArea* m_box = nullptr;
    QWidget* m_grid = nullptr;
    QStatusBar* m_status = nullptr;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_marquee = nullptr;
    QTimer* m_marqueeTimer = nullptr;
    bool m_busy = false;
};
