#include "FormAccessibility.h"

#include <QProgressBar>
#include <QToolButton>

PickerButtonAccessible::PickerButtonAccessible(QToolButton* button)
    : QAccessibleWidget(button, QAccessible::Button)
{
}

QToolButton* PickerButtonAccessible::button() const
{
    return static_cast<QToolButton*>(widget());
}

QAccessible::Role PickerButtonAccessible::role() const
{
    return QAccessible::Button;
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

QStringList PickerButtonAccessible::keyBindingsForAction(const QString&) const
{
    return {};  // the pickers take no keys: they never hold the focus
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

namespace {

QAccessibleInterface* formAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("QToolButton")) {
        auto* button = qobject_cast<QToolButton*>(object);
        if (button && button->isCheckable() && button->objectName().startsWith(QLatin1String("SpeedButton")))
            return new PickerButtonAccessible(button);
    } else if (className == QLatin1String("QProgressBar")) {
        if (auto* bar = qobject_cast<QProgressBar*>(object))
            return new ProgressBarAccessible(bar);
    }
    return nullptr;
}

}  // namespace

void InstallFormAccessibility()
{
    static const bool installed = (QAccessible::installFactory(formAccessibleFactory), true);
    Q_UNUSED(installed);
}
