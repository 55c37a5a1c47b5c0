#pragma once

#include <QAccessibleWidget>

class Announcer;
class QComboBox;
class QProgressBar;
class QToolButton;

// How the main window's pickers and its day bar present themselves to
// assistive technology (a screen reader, or a tool that drives the program
// through AT-SPI).

// A picker button (hour, minute or activity): read as a radio button, one of
// its row, chosen or not. Its press and toggle actions both click it, so that
// the row's handler runs as it does for the mouse. Qt's own tool-button
// interface toggles a checkable button without a click, which leaves the
// handler out: the button goes down and nothing is picked.
class PickerButtonAccessible : public QAccessibleWidget {
public:
    explicit PickerButtonAccessible(QToolButton* button);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QToolButton* button() const;
};

// A picture that the keyboard can press (PictureButton): read as a push
// button, which is what it does, and pressed by its press action.
class PressablePictureAccessible : public QAccessibleWidget {
public:
    explicit PressablePictureAccessible(QWidget* picture);

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;
};

// A progress bar that holds no value (QProgressBar::reset(): the day bar
// before the clock's first tick) tells a tool that its value is not known,
// instead of reading as an empty bar or as the minimum less one. Once set it
// reads its value as Qt's own interface does.
class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(QProgressBar* bar);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    QProgressBar* bar() const;
    bool holdsValue() const;
};

// A window of its own that is no dialog (the main window): named by its
// title, minimised too.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window);

    QString text(QAccessible::Text t) const override;
};

// Makes the interfaces above the ones Qt hands out for the picker buttons
// (QToolButtons whose object name starts with "SpeedButton"), the pictures
// marked "pressedByKeys", and for progress
// bars and the main window, has plain framed panels read as panels
// (groupings) and an Announcer as a notification; leaves the day bar's moves
// and a text field's selection let go as the focus leaves it untold. Safe to
// call more than once; call it before the widgets are queried.
void InstallFormAccessibility();

// The lists under `parent`, read aloud: a list's text field reads as the
// list; a list without one (the snooze minutes) gives a screen reader no
// value that it reads, on focus or as it changes, so its current item is its
// description, which a screen reader reads with it on focus; a change made
// while it has the focus is told by `announcer`. Call it once the lists show
// their first items.
void ReadListsAloud(QWidget* parent, Announcer* announcer);
