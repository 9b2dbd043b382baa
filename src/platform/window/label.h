#pragma once

#include "platform/window/control.h"

class QLabel;

namespace platform {

// A label: a caption and a visible state; it never takes the focus. Its
// access key gives the focus to the next control in tab order that can take
// it.
class Label : public Control {
    Q_OBJECT
public:
    Label(Container& container, const QString& name, const QString& caption, const TwipsRect& rect,
          int tabIndex);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    // Grows or shrinks the width to fit the caption, as the caption changes.
    void setAutoSize(bool autoSize);
    // The font size in points, and the face (empty: the dialog font).
    void setFont(const QString& family, double pointSize);

    bool isTabStop() const override { return false; }

    // The access key's effect, as when the user presses it.
    void activateAccessKey();

private:
    void fitToCaption();

    QLabel* m_label;
    QString m_caption;
    bool m_autoSize = false;
};

}  // namespace platform
