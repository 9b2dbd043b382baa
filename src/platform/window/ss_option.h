#pragma once

#include "platform/window/control.h"

class QRadioButton;

namespace platform {

// A 3-D option button: on or off, one of a group in its container. Within a
// group only the option that is on is a tab stop. clicked() is raised when
// the option is turned on, by the user or the program; a click on the option
// that is already on raises nothing.
class SSOption : public Control {
    Q_OBJECT
public:
    SSOption(Container& container, const QString& name, const QString& caption, bool value,
             const TwipsRect& rect, int tabIndex);

    bool value() const;
    void setValue(bool on);
    QString caption() const;

signals:
    void clicked();

private:
    void updateTabStop();

    QRadioButton* m_button;
};

}  // namespace platform
