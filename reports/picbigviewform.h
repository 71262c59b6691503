// The full-screen viewer: one picture large, on top of the other windows, with a rectangle
// selection, panning and "save as" under another name and format. It never writes the shown file.
#pragma once

#include <QWidget>

namespace imaging {
class ImageView;
}

class TPicBigViesForm : public QWidget {
    Q_OBJECT
public:
    explicit TPicBigViesForm(QWidget* parent = nullptr);
    imaging::ImageView* view() const { return m_view; }

    // Loads path into the view; false (the view cleared) when it cannot be read.
    bool loadPicture(const QString& path);
    // Fills the view with its background colour.
    void clearPicture();
    void SaveAs();

protected:
    void showEvent(QShowEvent* e) override;

private Q_SLOTS:
    void pictureFileSaved(const QString& path);

private:
    imaging::ImageView* m_view;
    QString m_shownPath;
};

TPicBigViesForm* picBigViewForm();
// The tile menu's "放大查看图片": shows the viewer and, when the file exists, the picture in it.
void ShowPictureViewer(const QString& path);
// Clears the viewer and shows it when hidden, or clears it and closes it when shown.
void ClearAndShowPictureViewer();
void ClearAndClosePictureViewer();
