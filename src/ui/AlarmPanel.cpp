#include "AlarmPanel.h"

#include "ActivityTable.h"
#include "Application.h"
#include "ClickNotifier.h"
#include "FormFonts.h"
#include "LightPalette.h"
#include "MsgForm.h"
#include "OwnPictures.h"
#include "PictureButton.h"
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
    connect(new PictureButton(ui.DoImage), &PictureButton::pressed, this, &AlarmPanel::DoImageClick);
    auto* facePress = new PressNotifier(ui.FaceImage);
    connect(facePress, &PressNotifier::pressed, this, &AlarmPanel::FaceImageMouseDown);
    connect(facePress, &PressNotifier::released, this, &AlarmPanel::FaceImageMouseUp);
    // By keys the caption cannot be held: Space shows it and Space again, or
    // leaving, brings the photograph back. Its text is read with the frame.
    ui.Panel1->setAccessibleDescription(photoCaption);
    auto* photoKeys = new PictureButton(ui.Panel1);
    connect(photoKeys, &PictureButton::pressed, this, [this] {
        if (ui.CaptionLabel->isHidden())
            FaceImageMouseDown();
        else
            FaceImageMouseUp();
    });
    connect(photoKeys, &PictureButton::left, this, [this] {
        if (!ui.CaptionLabel->isHidden())
            FaceImageMouseUp();
    });
    connect(ui.OkButton, &QPushButton::clicked, this, &AlarmPanel::acknowledged);
    connect(ui.MoreButton, &QPushButton::clicked, this, &AlarmPanel::snoozeAsked);
}

AlarmPanel::~AlarmPanel() = default;

QList<QWidget*> AlarmPanel::tabStops() const
{
    return {ui.AlarmLabel, ui.OkButton, ui.MoreButton, ui.DoImage, ui.Panel1};
}

QWidget* AlarmPanel::message() const
{
    return ui.AlarmLabel;
}

QList<QWidget*> AlarmPanel::answerButtons() const
{
    return {ui.OkButton, ui.MoreButton};
}

void AlarmPanel::showFiring(const QString& planTime, const QString& message)
{
    ui.TimePanel->setText(QStringLiteral("予定 ") + planTime);
    ui.NextRingLabel->hide();
    m_message = message;
    updateSpokenName();
    show();
}

// The picture reads as its activity, not as its tooltip's joke.
void AlarmPanel::showActivity(int activity)
{
    m_activityLabel = ActivityTable()[size_t(activity - 1)].label;
    ui.DoImage->setPixmap(OwnPicture(QStringLiteral("activity%1").arg(activity)));
    ui.DoImage->setAccessibleDescription(m_activityLabel);
    ui.AlarmLabel->setAccessibleDescription(AnswerKeysSpeech());
    updateSpokenName();
}

// What the panel shows is read before the focused button, as the panel's
// name, and must follow every change of it.
void AlarmPanel::updateSpokenName()
{
    const QString nextRing = ui.NextRingLabel->isHidden() ? QString() : ui.NextRingLabel->text();
    setAccessibleName(
        AlarmPanelSpeech(ui.AlarmLabel->text(), ui.TimePanel->text(), m_activityLabel, m_message, nextRing));
}

QString AlarmPanel::spokenText() const
{
    return accessibleName();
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

// Yellow reads only on a dark face: navy, as in the clock panels. The
// planned time stays as it rang; when it rings next is said beside it.
void AlarmPanel::showSnoozed(bool canSnoozeAgain, const QString& nextRing)
{
    ui.AlarmLabel->setText(QStringLiteral("もう待たない！"));
    ui.NextRingLabel->setText(nextRing);
    ui.NextRingLabel->show();
    SetTextColor(ui.TimePanel, QPalette::WindowText, QColor(0xFF, 0xFF, 0x00));
    QPalette palette = ui.TimePanel->palette();
    palette.setColor(QPalette::Window, QColor(0x00, 0x00, 0x80));
    ui.TimePanel->setPalette(palette);
    ui.TimePanel->setAutoFillBackground(true);
    m_canSnooze = canSnoozeAgain;
    updateSpokenName();
    // The keyboard's focus leaves the panel until the next firing gives it
    // the message again: a disabled button would hand it on to わかったよ now,
    // read out over what the snooze says, and a focus already there at the
    // firing is not read at all.
    QWidget* const focused = window()->focusWidget();
    if (focused && isAncestorOf(focused))
        focused->clearFocus();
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
