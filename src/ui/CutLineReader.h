#pragma once

#include <QObject>

class QLabel;

// A line of text cut at its right edge (the banner's message), made readable
// by keys: a stop of the Tab chain, which shows the whole text wrapped over
// the window below the line, with a focus mark, until the focus leaves. A
// mouse user sees no change: a click takes no focus.
class CutLineReader : public QObject {
    Q_OBJECT
public:
    explicit CutLineReader(QLabel* line);

    // Whether `line`, as it is laid out now, shows less than its text.
    static bool isCut(const QLabel* line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class WholeText;

    void showWhole();

    QLabel* m_line;
    WholeText* m_whole;
};
