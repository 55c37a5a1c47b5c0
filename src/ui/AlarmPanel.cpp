#include "AlarmPanel.h"

#include "ActivityTable.h"
#include "Application.h"
#include "ClickNotifier.h"
#include "FormFonts.h"
#include "LightPalette.h"
#include "MsgForm.h"
#include "OwnPictures.h"
#include "PressNotifier.h"
#include "SpokenTexts.h"

#include <QImage>

AlarmPanel::AlarmPanel(Application& application, const QString& photoCaption, QWidget* parent)
    : QFrame(parent)
    , m_application(application)
{
    ui.setupUi(this);
    hide();
    move(0, 0);
    ApplyFormFonts(this, "gothic", 12);
    ui.FaceImage->setPixmap(OwnPicture(QStringLiteral("photo")));
    ui.CaptionLabel->setText(photoCaption);
    for (const Activity& activity : ActivityTable()) {
        auto* picture = findChild<QLabel*>(QStringLiteral("DoImage%1").arg(activity.number));
        picture->setPixmap(OwnPicture(QStringLiteral("activity%1").arg(activity.number)));
        picture->setAccessibleName(activity.label);
    }
    connect(new ClickNotifier(ui.DoImage), &ClickNotifier::clicked, this, &AlarmPanel::DoImageClick);
    auto* facePress = new PressNotifier(ui.FaceImage);
    connect(facePress, &PressNotifier::pressed, this, &AlarmPanel::FaceImageMouseDown);
    connect(facePress, &PressNotifier::released, this, &AlarmPanel::FaceImageMouseUp);
    connect(ui.OkButton, &QPushButton::clicked, this, &AlarmPanel::acknowledged);
    connect(ui.MoreButton, &QPushButton::clicked, this, &AlarmPanel::snoozeAsked);
}

AlarmPanel::~AlarmPanel() = default;

QList<QWidget*> AlarmPanel::tabStops() const
{
    return {ui.AlarmLabel, ui.OkButton, ui.MoreButton};
}

QWidget* AlarmPanel::message() const
{
    return ui.AlarmLabel;
}

QList<QWidget*> AlarmPanel::answerButtons() const
{
    return {ui.OkButton, ui.MoreButton};
}

void AlarmPanel::showFiring(const QString& planTime)
{
    ui.TimePanel->setText(QStringLiteral("予定 ") + planTime);
    show();
}

// What the panel shows is read before the focused button, as the panel's
// name; the picture reads as its activity, not as its tooltip's joke.
void AlarmPanel::showActivity(int activity)
{
    const QString label = ActivityTable()[size_t(activity - 1)].label;
    ui.DoImage->setPixmap(OwnPicture(QStringLiteral("activity%1").arg(activity)));
    setAccessibleName(AlarmPanelSpeech(ui.AlarmLabel->text(), ui.TimePanel->text(), label));
    ui.DoImage->setAccessibleDescription(label);
    ui.AlarmLabel->setAccessibleDescription(AnswerKeysSpeech());
}

void AlarmPanel::showPicture(const QImage& picture)
{
    ui.FaceImage->setPixmap(QPixmap::fromImage(picture));
}

QSize AlarmPanel::pictureSize() const
{
    return ui.FaceImage->size();
}

void AlarmPanel::showAnswersTaken(bool taken)
{
    ui.OkButton->setEnabled(taken);
    ui.MoreButton->setEnabled(taken && m_canSnooze);
}

// Yellow reads only on a dark face: navy, as in the clock panels.
void AlarmPanel::showSnoozed(bool canSnoozeAgain)
{
    ui.AlarmLabel->setText(QStringLiteral("もう待たない！"));
    SetTextColor(ui.TimePanel, QPalette::WindowText, QColor(0xFF, 0xFF, 0x00));
    QPalette palette = ui.TimePanel->palette();
    palette.setColor(QPalette::Window, QColor(0x00, 0x00, 0x80));
    ui.TimePanel->setPalette(palette);
    ui.TimePanel->setAutoFillBackground(true);
    m_canSnooze = canSnoozeAgain;
    ui.MoreButton->setEnabled(canSnoozeAgain);
}

void AlarmPanel::DoImageClick()
{
    if (!MsgForm)
        MsgForm = std::make_unique<TMsgForm>();
    m_application.execBox(*MsgForm);
}

void AlarmPanel::FaceImageMouseDown()
{
    ui.CaptionLabel->show();
    ui.FaceImage->hide();
}

void AlarmPanel::FaceImageMouseUp()
{
    ui.FaceImage->show();
    ui.CaptionLabel->hide();
}
