// The image print box "图像打印": every JPEG picture of the examination in hand as a tile, a click
// marking a tile for print, and the print of the marked pictures on a free sheet (A4 or A6) through
// the report preview's picture sheet. Made on first use, kept, and shown modal (without a nested
// event loop) each time; its tiles follow the examination in hand at every showing.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;
class QStatusBar;
class QToolBar;
class TIMagePanelRVN;

class TImgPrintBox : public QDialog {
    Q_OBJECT
public:
    explicit TImgPrintBox(QWidget* parent = nullptr);
    ~TImgPrintBox() override;

    // Points the file list at the examination folder.
    void FormCreate();
    // "载入所有图片": the tiles made again from the examination folder.
    void TBItem2Click();
    // "打印": the marked pictures into the picture sheet folder and the sheet's template into the
    // report preview, shown modal. False when it stopped (and said why).
    bool TBItem1Click();
    // The click of every tile: inverts its print mark.
    void TogglePrintMark(TIMagePanelRVN* tile);
    // Writes the marked tiles into the picture sheet folder; false with *error naming the file.
    bool SaveSelectImg(QString* error);
    void ShowModal();

    // The examination folder of the examination in hand (empty without one), and the one the tiles
    // were made from.
    QString StudyFolder() const;
    QString TilesFolder() const { return m_tilesFolder; }
    const QList<TIMagePanelRVN*>& Tiles() const { return m_tiles; }

    // The hidden file list: the folder, its mask and the names it lists.
    struct FileList {
        QString Directory;
        QString Mask = QStringLiteral("*.jpg");
        QStringList Items;
    } lstimg;

    QToolBar* TBToolbar = nullptr;
    QComboBox* Cbx_rptFmt = nullptr;
    QAction *TBItem1 = nullptr, *TBItem2 = nullptr;
    QScrollArea* Image_box = nullptr;
    QStatusBar* StatusBar = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void rebuildTiles();
    void layoutTiles();

    QWidget* m_canvas = nullptr;
    QList<TIMagePanelRVN*> m_tiles;
    QString m_tilesFolder;
    bool m_built = false;
    bool m_printing = false;
};

// The box, made on first use with owner (it goes when owner goes).
TImgPrintBox* ImgPrintBox(QWidget* owner);
// The main window's "图片打印".
void ShowImgPrintBox(QWidget* owner);
