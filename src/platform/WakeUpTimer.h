#pragma once

#include "WakeUp.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// Wakes the computer from sleep at the alarm's moment. Waking it takes the
// CAP_WAKE_ALARM capability, which the program itself never holds: a small
// helper, tapbell-wakeup, holds it and arms the wake-up. One helper runs per
// armed moment; it ends when told (its pipe closes), at its moment, or with
// the program, however the program ends. Nothing here waits for the helper.
//
// Where the computer cannot be woken (no helper, no capability, no clock
// that wakes it), the program works on and says so once on stderr.
class WakeUpTimer : public QObject, public WakeUp {
    Q_OBJECT
public:
    // The helper is the first of `helperPaths` that is an executable file.
    explicit WakeUpTimer(QStringList helperPaths, QObject* parent = nullptr);
    ~WakeUpTimer() override;

    // Where the program looks for its helper: beside itself (the build tree,
    // a per-user install), then in ../libexec/tapbell (a system install).
    static QStringList helperPathsFor(const QString& programDirectory);

    void wakeAt(const QDateTime& moment, const QDateTime& now) override;
    void cancel() override;

private:
    QString helperPath();
    void start(const QString& program, const QDateTime& moment);
    void cannotWake(const QString& why);

    const QStringList m_helperPaths;
    QString m_helper;        // found at the first wake-up
    bool m_looked = false;   // for the helper
    QProcess* m_running = nullptr;  // the helper of the moment armed
    QDateTime m_moment;             // that moment
    bool m_said = false;            // that the computer cannot be woken
};
