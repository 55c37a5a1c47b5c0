#include "SettingsStrip.h"

#include "AlarmState.h"
#include "Application.h"
#include "ClickNotifier.h"
#include "FormFonts.h"
#include "LightPalette.h"
#include "QuestionBox.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

#include <utility>

namespace {

// The index of the item the list's text names, -1 for none: typed text that
// matches no item selects nothing.
int selectedIndex(const QComboBox* list)
{
    return list->isEditable() ? list->findText(list->currentText(), Qt::MatchExactly) : list->currentIndex();
}

// Selecting from the program runs no handler; a value outside the list
// leaves it without a selection.
void selectItem(QComboBox* list, int index)
{
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    // A narrow box shows the start of its text, not the end.
    if (list->lineEdit())
        list->lineEdit()->setCursorPosition(0);
}

// Return in a name field while its completion list is open would close the
// chooser from inside that list, which holds the keyboard: the window below
// is then left inactive with nothing focused, though it takes keys. Return
// there closes the list first and reaches the field once the list is gone.
class ReturnAfterCompletion : public QObject {
public:
    ReturnAfterCompletion(QLineEdit* field, QCompleter* completer)
        : QObject(completer->popup())
        , m_field(field)
        , m_completer(completer)
    {
        completer->popup()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto* list = static_cast<QAbstractItemView*>(watched);
        // A name picked in the list is taken, as the list itself would.
        const auto* names = qobject_cast<const QAbstractProxyModel*>(m_completer->completionModel());
        if (list->currentIndex().isValid() && names)
            m_field->setText(m_completer->pathFromIndex(names->mapToSource(list->currentIndex())));
        list->hide();
        QMetaObject::invokeMethod(
            m_field,
            [field = m_field, code = key->key()] {
                QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
                QCoreApplication::sendEvent(field, &press);
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    QPointer<QLineEdit> m_field;
    QCompleter* m_completer;
};

void ReturnAfterCompletionCloses(QLineEdit* field)
{
    if (QCompleter* completer = field->completer())
        new ReturnAfterCompletion(field, completer);
}

}  // namespace

SettingsStrip::SettingsStrip(Application& application, std::function<bool()> settingsMatchFile, QStyle* comboStyle,
                             QWidget* parent)
    : QWidget(parent)
    , m_application(application)
    , m_settingsMatchFile(std::move(settingsMatchFile))
{
    ui.setupUi(this);
    setAccessibleName(QStringLiteral("動作設定"));
    ApplyFormFonts(this, "gothic", 12);
    for (QWidget* list : {ui.SoundComboBox, ui.WaitComboBox, ui.AlingComboBox})
        list->setStyle(comboStyle);
    connectHandlers();
}

QList<QWidget*> SettingsStrip::tabStops() const
{
    return {ui.BeepTrackBar,    ui.WaitComboBox, ui.SoundComboBox,   ui.DispCheckBox,
            ui.WaveSpeedButton, ui.WaveEdit,     ui.MidiSpeedButton, ui.MidiEdit,
            ui.AlingComboBox,   ui.RegSpeedButton, ui.CansSpeedButton};
}

void SettingsStrip::connectHandlers()
{
    connect(ui.RegSpeedButton, &QPushButton::clicked, this, &SettingsStrip::RegSpeedButtonClick);
    connect(ui.CansSpeedButton, &QPushButton::clicked, this, &SettingsStrip::CansSpeedButtonClick);
    connect(ui.WaveSpeedButton, &QPushButton::clicked, this, &SettingsStrip::WaveSpeedButtonClick);
    connect(ui.MidiSpeedButton, &QPushButton::clicked, this, &SettingsStrip::MidiSpeedButtonClick);
    // Selections made by the program are made with signals blocked, so these
    // run for the user's changes only.
    connect(ui.SoundComboBox, &QComboBox::editTextChanged, this, &SettingsStrip::SoundComboBoxChange);
    connect(ui.AlingComboBox, &QComboBox::editTextChanged, this, &SettingsStrip::AlingComboBoxChange);
    connect(ui.WaitComboBox, &QComboBox::currentIndexChanged, this, &SettingsStrip::WaitComboBoxChange);
    connect(ui.BeepTrackBar, &QSlider::valueChanged, this, &SettingsStrip::BeepTrackBarChange);
    connect(new ClickNotifier(ui.WaveEdit), &ClickNotifier::clicked, this, &SettingsStrip::WaveEditClick);
    connect(new ClickNotifier(ui.MidiEdit), &ClickNotifier::clicked, this, &SettingsStrip::MidiEditClick);
    // Programmatic changes run these handlers too, as a user's change would.
    connect(ui.DispCheckBox, &QCheckBox::toggled, this, &SettingsStrip::DispCheckBoxClick);
    connect(ui.WaveEdit, &QLineEdit::textChanged, this, &SettingsStrip::WaveEditChange);
    connect(ui.MidiEdit, &QLineEdit::textChanged, this, &SettingsStrip::MidiEditChange);
}

// Set into the controls by the rules they would have been set by at start:
// some setters run their handler, which says the same value again.
void SettingsStrip::showSettings(const AlarmState& state, int defaultInterval)
{
    selectItem(ui.SoundComboBox, state.SoundMode);
    ui.WaveEdit->setText(state.WavePath);
    ui.MidiEdit->setText(state.MidiPath);
    {
        const QSignalBlocker quiet(ui.BeepTrackBar);
        ui.BeepTrackBar->setValue(state.BeepCount);  // the slider clamps; the count stays as loaded
    }
    ui.BeepPanel->setText(QString::number(state.BeepCount));
    selectItem(ui.WaitComboBox, state.WaitMinutes > 0 ? state.WaitMinutes - 1 : -1);  // no overflow for INT_MIN
    ui.DispCheckBox->setChecked(state.TaskbarOnly);
    // The saved default, which the interval buttons may have left for this alarm.
    selectItem(ui.AlingComboBox, defaultInterval);
}

void SettingsStrip::RegSpeedButtonClick()
{
    Q_EMIT saveAsked();
    Q_EMIT closed();
}

void SettingsStrip::CansSpeedButtonClick()
{
    if (!m_settingsMatchFile()) {
        switch (AskYesNoCancel(m_application, QStringLiteral("警告"), QStringLiteral("データは更新されています。保存しますか？"))) {
        case Answer::Cancel:
            return;
        case Answer::Yes:
            Q_EMIT saveAsked();
            break;
        case Answer::No:
            break;
        }
    }
    Q_EMIT closed();
}

void SettingsStrip::SoundComboBoxChange()
{
    Q_EMIT soundModeChosen(selectedIndex(ui.SoundComboBox));
}

void SettingsStrip::BeepTrackBarChange()
{
    Q_EMIT beepCountChosen(ui.BeepTrackBar->value());
    ui.BeepPanel->setText(QString::number(ui.BeepTrackBar->value()));
}

void SettingsStrip::WaitComboBoxChange()
{
    Q_EMIT waitMinutesChosen(ui.WaitComboBox->currentIndex() + 1);
}

void SettingsStrip::AlingComboBoxChange()
{
    Q_EMIT defaultIntervalChosen(selectedIndex(ui.AlingComboBox));
}

void SettingsStrip::WaveSpeedButtonClick()
{
    if (chooseFile(QStringLiteral("ＷＡＶＥファイルを選択してください"), QStringLiteral("WAVE Files (*.WAV)")))
        ui.WaveEdit->setText(m_lastChosenFile);
}

void SettingsStrip::MidiSpeedButtonClick()
{
    if (chooseFile(QStringLiteral("ＭＩＤＩファイルを選択してください"), QStringLiteral("MIDI Files (*.MID)")))
        ui.MidiEdit->setText(m_lastChosenFile);
}

// One file dialog for both paths: it offers the name last chosen in it,
// whichever path that was for. Its filters ignore case, as the original
// platform's file names do.
bool SettingsStrip::chooseFile(const QString& title, const QString& filter)
{
    QFileDialog OpenDialog1(this, title);
    OpenDialog1.setPalette(LightPalette());
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1.setFileMode(QFileDialog::ExistingFile);
    OpenDialog1.setNameFilter(filter);
    if (!m_lastChosenFile.isEmpty())
        OpenDialog1.selectFile(m_lastChosenFile);
    if (auto* nameField = OpenDialog1.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        ReturnAfterCompletionCloses(nameField);
    QWidget* const returnTo = QApplication::focusWidget();
    const int answer = OpenDialog1.exec();
    if (returnTo && returnTo->isVisible()) {
        returnTo->activateWindow();
        returnTo->setFocus(Qt::OtherFocusReason);
    }
    if (answer != QDialog::Accepted || OpenDialog1.selectedFiles().isEmpty())
        return false;
    m_lastChosenFile = OpenDialog1.selectedFiles().constFirst();
    return true;
}

void SettingsStrip::WaveEditClick()
{
    ui.WaveEdit->selectAll();
}

void SettingsStrip::MidiEditClick()
{
    ui.MidiEdit->selectAll();
}

void SettingsStrip::DispCheckBoxClick()
{
    Q_EMIT taskbarOnlyChosen(ui.DispCheckBox->isChecked());
}

void SettingsStrip::WaveEditChange()
{
    Q_EMIT wavePathChosen(ui.WaveEdit->text());
}

void SettingsStrip::MidiEditChange()
{
    Q_EMIT midiPathChosen(ui.MidiEdit->text());
}
