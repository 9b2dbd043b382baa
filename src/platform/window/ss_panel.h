#pragma once

#include "platform/window/control.h"

namespace platform {

class BevelWidget;

// A 3-D panel: a container with a bevelled edge and an optional one-line
// caption, left-aligned.
class SSPanel : public Control, public Container {
    Q_OBJECT
public:
    enum class Bevel { Raised, Inset };

    SSPanel(Container& container, const QString& name, const TwipsRect& rect, int tabIndex,
            Bevel bevel = Bevel::Raised);

    QWidget* containerWidget() override;
    Form& form() override { return Control::form(); }

    QString caption() const;
    void setCaption(const QString& caption);

    // A panel that reports (the file information) is a status bar to a
    // screen reader: its caption is what it reads (its accessible name while
    // it has none), and every new caption is announced. Any other panel is
    // a plain pane.
    void setReportsToScreenReader(bool reports);

    bool isTabStop() const override { return false; }

private:
    BevelWidget* m_panel;
};

}  // namespace platform
