#pragma once

#include "platform/window/control.h"

class QPushButton;

namespace platform {

// A push button: a caption with an access key, an enabled state, a click.
// Enter clicks it while it has the focus.
class CommandButton : public Control {
    Q_OBJECT
public:
    CommandButton(Container& container, const QString& name, const QString& caption, const TwipsRect& rect,
                  int tabIndex);

    QString caption() const;
    void setCaption(const QString& caption);

    // Clicks it as the user would: nothing happens while it is disabled.
    void click();

signals:
    void clicked();

private:
    QPushButton* m_button;
};

}  // namespace platform
