#pragma once

#include "platform/window/control.h"

namespace platform {

class FrameWidget;

// A 3-D frame: a container with a caption and a bevelled border. The option
// buttons inside one frame form one group, in which exactly one is on.
class SSFrame : public Control, public Container {
    Q_OBJECT
public:
    SSFrame(Container& container, const QString& name, const QString& caption, const TwipsRect& rect,
            int tabIndex);

    QWidget* containerWidget() override;
    Form& form() override { return Control::form(); }

    QString caption() const;

    bool isTabStop() const override { return false; }

private:
    FrameWidget* m_frame;
};

}  // namespace platform
