#pragma once

#include "ui_AlarmPanel.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <memory>

class Application;
class QImage;
class TMsgForm;

// The panel that lies over the pickers while the alarm rings: 時間ですよ～,
// the planned time, the activity and the photograph, わかったよ and
// もう少し待って. It is made when an alarm is armed, ready for its firing.
class AlarmPanel : public QFrame {
    Q_OBJECT
public:
    // `photoCaption` is shown while the photograph is held.
    AlarmPanel(Application& application, const QString& photoCaption, QWidget* parent);
    ~AlarmPanel() override;

    // Its message, its buttons and the pictures that keys press, in the order Tab visits them.
    QList<QWidget*> tabStops() const;
    // Where the keyboard starts, and where no key answers the alarm.
    QWidget* message() const;
    // わかったよ and もう少し待って.
    QList<QWidget*> answerButtons() const;

    // The firing of the alarm planned for `planTime` ("AM 07:30"), with the
    // command line's `message`, if any.
    void showFiring(const QString& planTime, const QString& message);
    // The picture of the activity numbered `activity` (1 to 8).
    void showActivity(int activity);
    // Tapbell.BMP beside the program, in place of the photograph, which it
    // shows from its top left corner at this size.
    void showPicture(const QImage& picture);
    QSize pictureSize() const;
    // Whether the buttons take clicks and keys yet: they look unavailable
    // until they do.
    void showAnswersTaken(bool taken);
    // What a screen reader reads of the panel: its headline, plan, activity
    // and message.
    QString spokenText() const;
    // Put off once: the next firing is the last, unless `canSnoozeAgain`.
    // `nextRing` ("次は 07:33") is shown and read until that firing.
    void showSnoozed(bool canSnoozeAgain, const QString& nextRing);

Q_SIGNALS:
    void acknowledged();
    void snoozeAsked();

private:
    void updateSpokenName();
    void DoImageClick();
    void FaceImageMouseDown();
    void FaceImageMouseUp();

    Ui::AlarmPanel ui;
    QString m_activityLabel;
    QString m_message;
    Application& m_application;
    bool m_canSnooze = true;
    // Made when first shown: most alarms never show it.
    std::unique_ptr<TMsgForm> MsgForm;
};
