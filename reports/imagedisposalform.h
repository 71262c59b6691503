// The image editor: one captured picture of the examination, with zoom, rotation, grey, gamma, crop,
// selections, annotation objects and calibrated measuring. Saving writes the picture back into its
// file and announces it, so the image strip reloads that tile.
#pragma once

#include "reports/imaging/annotation.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace imaging {
class ImageView;
}

// The editor's settings files in the program folder.
struct ImageEditorSettings {
    QColor penColour = QColor(0, 128, 0);
    int penWidth = 1;
    bool openMaximised = true;
    QFont font = DefaultFont();
    QColor fontColour = Qt::black;

    // Sized for pictures of a thousand and more pixels, whose labels are drawn in picture pixels.
    static QFont DefaultFont();
    // ImageSet.ini and, when it exists, ImageSet.bin.
    static ImageEditorSettings Read();
    static void WritePenColour(const QColor& c);
    static void WritePenWidth(int w);
    static void WriteOpenMaximised(bool maximised);
    static void WriteFont(const QFont& f, const QColor& colour);
};

class Timagedisposalform : public QDialog {
    Q_OBJECT
public:
    explicit Timagedisposalform(QWidget* parent = nullptr);

    // The file the main window chose; the next showing loads it when it exists.
    void setPicturePath(const QString& path) { m_picturePath = path; }
    QString editedFile() const { return m_editedFile; }
    imaging::ImageView* view() const { return m_view; }
    QString lastLabelText() const { return m_lastLabel; }
    // True when the picture or its objects changed since it was loaded or saved.
    bool isModified() const;
    // Read once at creation, as the other settings.
    bool openMaximised() const { return m_settings.openMaximised; }

    void FormShow();

    // The commands, named after their buttons' actions.
    void OpenOther();
    void SaveAs();
    void ZoomIn();
    void ZoomOut();
    void Crop();
    void AdjustPicture();
    void CopySelection();
    void NormalTool();
    void Reload();
    void Undo();
    void Confirm();
    bool Save();
    void StartArrowLabel();
    void StartCalibration();
    void ToggleObjectsVisible();
    void ChoosePenColour();
    void ChooseFont();

Q_SIGNALS:
    // The edited file was written (the main window reloads its tile).
    void imageFileSaved(const QString& path);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QWidget* buildToolPanel();
    QPushButton* button(const char* name, const QString& caption, const QString& hint,
                        std::function<void()> action, bool resetsProgress = false);
    void drawTool(imaging::ObjectKind kind, bool normalFirst);
    imaging::ObjectStyle currentStyle() const;
    void onSelectionChanged();
    void onObjectPlaced(imaging::AnnotationItem* item);
    void markSaved();
    void updateSaveButton();
    void showPenColour();
    bool askCloseWhenModified();

    imaging::ImageView* m_view = nullptr;
    QLabel* m_position = nullptr;
    QProgressBar* m_progress = nullptr;
    QToolButton* m_colourButton = nullptr;
    QToolButton* m_fontButton = nullptr;
    QSpinBox* m_widthSpin = nullptr;
    QPushButton* m_saveButton = nullptr;
    QWidget* m_saveHolder = nullptr;
    QString m_picturePath;
    QString m_editedFile;
    QString m_lastLabel;
    bool m_calibrating = false;
    bool m_closeAsked = false;
    qint64 m_savedKey = 0;
    ImageEditorSettings m_settings;
};

// After a save of the editor: sends path to the file service under its examination folder (the
// folder below the local image root), as a new still is sent. False when the file lies in no such
// folder or the transfer tool did not start.
bool UploadEditedStill(const QString& path);

// The standing editor (created with the other standing windows); created on first use otherwise.
Timagedisposalform* imagedisposalform();
QObject* CreateImageEditor();
// Opens the editor modally on path; returns when it closes. The editor's imageFileSaved tells
// whoever connected to it which file changed.
void OpenImageEditor(const QString& path, QWidget* parent = nullptr);
