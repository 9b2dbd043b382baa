#pragma once

#include "platform/window/control.h"

class QCheckBox;

namespace platform {

// A 3-D check box: ticked or not.
class SSCheck : public Control {
    Q_OBJECT
public:
    SSCheck(Container& container, const QString& name, const QString& caption, const TwipsRect& rect,
            int tabIndex);

    bool value() const;
    void setValue(bool ticked);
    QString caption() const;

private:
    QCheckBox* m_box;
};

}  // namespace platform
