#include "FormAccessibility.h"

#include "Announcer.h"
#include "PictureButton.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

PickerButtonAccessible::PickerButtonAccessible(QToolButton* button)
    : QAccessibleWidget(button, QAccessible::RadioButton)
{
}

QToolButton* PickerButtonAccessible::button() const
{
    return static_cast<QToolButton*>(widget());
}

// One of a row, read with its state: a screen reader speaks a push button's
// checked state not at all, a radio button's as selected or not selected.
QAccessible::Role PickerButtonAccessible::role() const
{
    return QAccessible::RadioButton;
}

QAccessible::State PickerButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = button()->isChecked();
    state.pressed = button()->isDown();
    return state;
}

// The name set on the button (the hour of the day, the minute, the
// activity), or else its caption.
QString PickerButtonAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        const QString name = button()->accessibleName();
        return name.isEmpty() ? QString(button()->text()).remove(QLatin1Char('&')) : name;
    }
    return QAccessibleWidget::text(t);
}

// Qt has a group box label each control in it, which a screen reader takes
// for the label of a radio group that it names again at every step along the
// row. The row is read as the panel around it instead, once, as it is entered.
QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
PickerButtonAccessible::relations(QAccessible::Relation match) const
{
    auto found = QAccessibleWidget::relations(match);
    const QObject* group = widget()->parentWidget();
    found.removeIf([group](const auto& relation) {
        return relation.second == QAccessible::Label && relation.first->object() == group;
    });
    return found;
}

QStringList PickerButtonAccessible::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled())
        names << pressAction() << toggleAction();
    return names + QAccessibleWidget::actionNames();
}

// A click, not a toggle: the button's clicked signal is what puts the row's
// other buttons up and runs the row's handler.
void PickerButtonAccessible::doAction(const QString& actionName)
{
    if (!widget()->isEnabled())
        return;
    if (actionName == pressAction() || actionName == toggleAction())
        button()->click();
    else
        QAccessibleWidget::doAction(actionName);
}

// Space presses the focused button as it presses any button; a screen
// reader that speaks key bindings would read it after every hour.
QStringList PickerButtonAccessible::keyBindingsForAction(const QString&) const
{
    return {};
}

PressablePictureAccessible::PressablePictureAccessible(QWidget* picture)
    : QAccessibleWidget(picture, QAccessible::Button)
{
}

QStringList PressablePictureAccessible::actionNames() const
{
    return {pressAction()};
}

void PressablePictureAccessible::doAction(const QString& actionName)
{
    if (actionName != pressAction() || !widget()->isEnabled())
        return;
    if (PictureButton* button = PictureButton::of(widget()))
        button->press();
}

QStringList PressablePictureAccessible::keyBindingsForAction(const QString&) const
{
    return {};
}

ProgressBarAccessible::ProgressBarAccessible(QProgressBar* bar)
    : QAccessibleWidget(bar, QAccessible::ProgressBar)
{
}

QProgressBar* ProgressBarAccessible::bar() const
{
    return static_cast<QProgressBar*>(widget());
}

// After reset() a bar's value lies below its minimum.
bool ProgressBarAccessible::holdsValue() const
{
    return bar()->value() >= bar()->minimum();
}

// The mixed state is what Qt's AT-SPI bridge sends as "indeterminate", the
// state AT-SPI gives a progress bar whose value is not known.
QAccessible::State ProgressBarAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.checkStateMixed = !holdsValue();
    return state;
}

QString ProgressBarAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return holdsValue() ? QString::number(bar()->value()) : QString();
    return QAccessibleWidget::text(t);
}

// The value interface stays offered while the value is unknown: AT-SPI tools
// read an object's interfaces once and keep them.
void* ProgressBarAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QVariant ProgressBarAccessible::currentValue() const
{
    return holdsValue() ? QVariant(bar()->value()) : QVariant();
}

void ProgressBarAccessible::setCurrentValue(const QVariant&)
{
    // Only the program moves a progress bar.
}

QVariant ProgressBarAccessible::maximumValue() const
{
    return bar()->maximum();
}

QVariant ProgressBarAccessible::minimumValue() const
{
    return bar()->minimum();
}

QVariant ProgressBarAccessible::minimumStepSize() const
{
    return 1;
}

WindowAccessible::WindowAccessible(QWidget* window)
    : QAccessibleWidget(window, QAccessible::Client)
{
}

// Qt names a minimised window by its icon text, which nobody sets here: the
// title is what the taskbar shows.
QString WindowAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return widget()->windowTitle();
    return QAccessibleWidget::text(t);
}

namespace {

QAccessible::UpdateHandler handedOnTo = nullptr;

// The day bar steps on by itself every few minutes. A screen reader reads a
// progress bar's new value out as it comes, breaking into whatever it is
// reading (a warning box's message), as if a task were getting on: its moves
// are left untold, and its value is there to read.
bool isDayBarMove(const QAccessibleEvent* event)
{
    return event->type() == QAccessible::ValueChanged && event->object()
        && event->object()->objectName() == QLatin1String("TimeProgressBar");
}

// A text field selects its text as the Tab key enters it and lets the
// selection go as the focus leaves, which a screen reader reads out as
// "unselected" over the next control: a selection cleared in a field that
// no longer has the focus is left untold. The user's own selecting, in the
// focused field, is told.
bool isSelectionLetGoOnLeaving(QAccessibleEvent* event)
{
    if (event->type() != QAccessible::TextSelectionChanged)
        return false;
    auto* field = qobject_cast<QLineEdit*>(event->object());
    if (!field || field->hasFocus())
        return false;
    const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
    return selection->selectionStart() == selection->selectionEnd() || selection->selectionStart() < 0;
}

void leaveNoiseUntold(QAccessibleEvent* event)
{
    if (isDayBarMove(event) || isSelectionLetGoOnLeaving(event))
        return;
    QAccessible::installUpdateHandler(handedOnTo);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(leaveNoiseUntold);
}

QAccessibleInterface* formAccessibleFactory(const QString& className, QObject* object)
{
    if (object && object->isWidgetType() && object->property("pressedByKeys").toBool())
        return new PressablePictureAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String("Announcer")) {
        if (auto* announcer = qobject_cast<QWidget*>(object))
            return new QAccessibleWidget(announcer, QAccessible::Notification);
    } else if (className == QLatin1String("SettingsStrip")) {
        // Named as a group, read once as the focus enters it.
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    } else if (className == QLatin1String("QWidget")) {
        auto* window = qobject_cast<QWidget*>(object);
        if (window && window->isWindow())
            return new WindowAccessible(window);
    } else if (className == QLatin1String("QToolButton")) {
        auto* button = qobject_cast<QToolButton*>(object);
        if (button && button->isCheckable() && button->objectName().startsWith(QLatin1String("SpeedButton")))
            return new PickerButtonAccessible(button);
    } else if (className == QLatin1String("QProgressBar")) {
        if (auto* bar = qobject_cast<QProgressBar*>(object))
            return new ProgressBarAccessible(bar);
    } else if (className == QLatin1String("QFrame")) {
        // Qt reads a plain frame as AT-SPI's "frame", which a screen reader
        // takes for a window of its own, inactive: the focus inside it goes
        // unheard. A panel groups what lies on it.
        auto* frame = qobject_cast<QFrame*>(object);
        if (frame && !frame->isWindow() && frame->frameShape() != QFrame::HLine && frame->frameShape() != QFrame::VLine)
            return new QAccessibleWidget(frame, QAccessible::Grouping);
    }
    return nullptr;
}

}  // namespace

void ReadListsAloud(QWidget* parent, Announcer* announcer)
{
    for (QComboBox* list : parent->findChildren<QComboBox*>()) {
        if (QLineEdit* field = list->lineEdit()) {
            field->setAccessibleName(list->accessibleName());
        } else {
            list->setAccessibleDescription(list->currentText());
            // Orca drops a closed list's change of name as redundant and
            // cannot speak the change of its description: the new item is
            // told as an action's outcome is.
            QObject::connect(list, &QComboBox::currentTextChanged, list, [list, announcer](const QString& text) {
                list->setAccessibleDescription(text);
                if (list->hasFocus())
                    announcer->say(text);
            });
        }
    }
}

void InstallFormAccessibility()
{
    static const bool installed = (QAccessible::installFactory(formAccessibleFactory),
                                   handedOnTo = QAccessible::installUpdateHandler(leaveNoiseUntold), true);
    Q_UNUSED(installed);
}
