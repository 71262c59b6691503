// The SDK3000 card's settings dialog: video format, colours and the two on-screen captions.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QTabWidget;
class Sdk3000BackEnd;
struct Sdk3000Caption;

class TVideoSetForm7134 : public QDialog {
    Q_OBJECT
public:
    TVideoSetForm7134(Sdk3000BackEnd& card, QWidget* parent = nullptr);
    Sdk3000BackEnd& card() const { return m_card; }

    void ShowFormatPage();
    void ShowColourPage();
    void ShowCaptionPage();
    // "预览(&P)": the captions as the page holds them, applied on the card; false (nothing taken)
    // when a number field does not hold a whole number.
    bool PreviewCaptions();
    // "确定(&O)": frame rate and captions applied and saved; false when a field is not a whole number.
    bool Confirm();

private:
    struct CaptionEdits {
        QCheckBox* show = nullptr;
        QLineEdit* text = nullptr;
        QLineEdit *width = nullptr, *height = nullptr, *spacing = nullptr, *x = nullptr, *y = nullptr;
        QCheckBox* transparent = nullptr;
    };
    QWidget* buildFormatPage();
    QWidget* buildColourPage();
    QWidget* buildCaptionPage();
    QWidget* buildCaptionGroup(const QString& title, const QString& prefix, bool withText, CaptionEdits& e,
                               Sdk3000Caption& caption);
    void showCaption(const CaptionEdits& e, const Sdk3000Caption& c);
    bool takeCaption(const CaptionEdits& e, Sdk3000Caption& c);
    void chooseFont(Sdk3000Caption& c);
    void chooseBackground(Sdk3000Caption& c);
    void portChosen(int port);
    void standardChosen(const QString& name);
    void propertyMoved(int property, int position);
    void propertyDefaults();
    void writeSetting(const std::function<void()>& write);
    // A whole number from edit; otherwise a message, the edit shows previous again and false.
    bool wholeNumber(QLineEdit* edit, int previous, int& value);

    Sdk3000BackEnd& m_card;
    QTabWidget* m_pages = nullptr;
    QLabel* m_count = nullptr;
    QLineEdit* m_defaultCard = nullptr;
    QRadioButton* m_ports[5] = {};
    QComboBox* m_standard = nullptr;
    QComboBox* m_compressor = nullptr;
    QComboBox* m_audio = nullptr;
    QComboBox* m_size = nullptr;
    QLineEdit* m_frameRate = nullptr;
    QCheckBox* m_autoStandard = nullptr;
    QCheckBox* m_overlay = nullptr;
    QCheckBox* m_recordAudio = nullptr;
    QSlider* m_bars[5] = {};
    QLabel* m_barLabels[5] = {};
    CaptionEdits m_text;
    CaptionEdits m_date;
    bool m_filling = false;
};

void RegisterSdk3000SettingsDialog();
