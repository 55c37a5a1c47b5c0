#pragma once

// A main window on a temporary program directory, with a counting beeper and
// a clock the test sets, for tests that click the real controls.

#include "CountingBeeper.h"
#include "FakeTime.h"
#include "Alarm.h"
#include "Application.h"
#include "Beeper.h"
#include "Clock.h"
#include "IntDialog.h"
#include "MainForm.h"
#include "Ticker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Hands the next modal box to `answer` as soon as it opens.
inline void whenNextBoxOpens(std::function<void(QDialog*)> answer)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->deleteLater();
        answer(box);
    });
    poll->start();
}

// What a message box showed before it was answered.
struct SeenBox {
    QString title;
    QString text;
    QStringList buttons;  // in the order they stand, left to right
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultButton;
    bool mainWindowVisible = true;
    bool opened = false;
};

// Notes what the next message box shows, then clicks the button whose text
// is `answer` (or presses Escape when `answer` is "Escape"). With `clock`,
// the box is read for two seconds first: a box that comes up by itself
// takes no key or click sooner.
inline void answerNextBox(SeenBox& seen, const QString& answer, const QWidget* mainWindow = nullptr,
                          FakeClock* clock = nullptr)
{
    whenNextBoxOpens([&seen, answer, mainWindow, clock](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box)
            return;
        seen.opened = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.mainWindowVisible = mainWindow && mainWindow->isVisible();
        QList<QAbstractButton*> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        for (QAbstractButton* button : buttons)
            seen.buttons << button->text();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        if (clock)
            clock->time = clock->time.addSecs(2);
        if (answer == QLatin1String("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* button : buttons) {
            if (button->text() == answer)
                button->click();
        }
    });
}

// Answers OK to as many message boxes as `seen` holds, opening one after the
// other, and notes what each showed.
inline void answerBoxesInTurn(std::vector<SeenBox>& seen, size_t from = 0)
{
    if (from == seen.size())
        return;
    whenNextBoxOpens([&seen, from](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box)
            return;
        seen[from].opened = true;
        seen[from].title = box->windowTitle();
        seen[from].text = box->text();
        answerBoxesInTurn(seen, from + 1);
        box->button(QMessageBox::Ok)->click();
    });
}

// Test classes derive from it and add Q_OBJECT themselves.
class MainFormFixture : public QObject {
protected:
    Application& m_application = *static_cast<Application*>(qApp);
    std::unique_ptr<QTemporaryDir> m_programDir;
    Alarm m_alarm;
    const AlarmState& state() const { return m_alarm.state(); }
    fixtures::CountingBeeper m_beeper;
    FakeClock m_clock;
    ManualTicker m_alarmTimer;
    QTime m_startedAt;  // when the program started; unset: at m_clock's time
    std::unique_ptr<TMainForm> m_form;

    QString programDirectory() const { return m_programDir->path() + QLatin1Char('/'); }
    QString settingsPath() const { return programDirectory() + QStringLiteral("Tapbell.Ini"); }

    void writeSettings(const QByteArray& bytes, const QString& name = QStringLiteral("Tapbell.Ini"))
    {
        QFile file(programDirectory() + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray settingsBytes() const
    {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A fresh program directory and state for every test function.
    void resetFixture()
    {
        m_form.reset();
        m_application.ProgramArguments.clear();
        m_alarmTimer.active = false;
        m_programDir = std::make_unique<QTemporaryDir>();
        m_alarm = Alarm();
        m_beeper.beeps = 0;
        m_beeper.cancels = 0;
        m_clock.date = QDate(2026, 12, 15);
        m_clock.time = QTime(12, 0);
        m_startedAt = QTime();
        m_application.setTitle(QStringLiteral("Tapbell"));
        m_application.ShowMainWindowAtStart = true;
    }

    // The program as if it ran from `installedIn` (ending in "/"); by default
    // from the fixture's program directory, which it may write.
    void createForm(const QString& installedIn = QString())
    {
        m_application.setStartTime(m_startedAt.isValid() ? m_startedAt : m_clock.time);
        m_form = std::make_unique<TMainForm>(m_application, m_alarm,
                                             installedIn.isEmpty() ? programDirectory() : installedIn, m_beeper,
                                             m_clock, m_alarmTimer);
    }

    // A configured run, shown, with the settings file holding `settings`.
    void createShownForm(const QByteArray& settings = "")
    {
        writeSettings(settings);
        createForm();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    // The window makes its boxes when it first shows them: none, until then.
    template <typename Box>
    static Box* madeBox()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<Box*>(window))
                return box;
        }
        return nullptr;
    }

    template <typename T = QWidget>
    T* control(const QString& name) const
    {
        T* found = m_form->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }

    void click(const QString& name) { QTest::mouseClick(control(name), Qt::LeftButton); }

    // What came up by itself takes input only after a moment (a key or
    // click sooner was meant for what lay there before): the user looks first.
    void lookAtIt() { m_clock.time = m_clock.time.addSecs(2); }

    // The settings strip is made when it is first uncovered.
    void openSettingsStrip() { control<QAbstractButton>(QStringLiteral("SetUpSpeedButton"))->click(); }

    // Whether the alarm panel is up (it is made when an alarm is armed).
    bool alarmPanelShown() const
    {
        const auto* panel = m_form->findChild<QWidget*>(QStringLiteral("AlarmPanel"));
        return panel && !panel->isHidden();
    }

    // A phone call at 07:30, started: the window makes its alarm panel when an alarm is armed.
    void armAnAlarm()
    {
        for (const char* name : {"SpeedButton8", "SpeedButtonM7", "SpeedButtonD3", "StartButton"})
            control<QAbstractButton>(QLatin1String(name))->click();
        QVERIFY(m_form->findChild<QWidget*>(QStringLiteral("AlarmPanel")));
    }

    int checkedIntervalButton() const
    {
        for (int i = 0; i < 3; ++i) {
            if (control<QRadioButton>(QStringLiteral("Int%1RadioButton").arg(i + 1))->isChecked())
                return i;
        }
        return -1;
    }
};
