#pragma once

#include "platform/window/twips.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {

class Form;

// Something that holds controls: a form, a 3-D panel or a 3-D frame.
class Container {
public:
    virtual ~Container() = default;
    // The widget that the contained controls' widgets are children of.
    virtual QWidget* containerWidget() = 0;
    virtual Form& form() = 0;
};

// One named control on a form: a Qt widget placed by a twips rectangle
// relative to its container, with a place in the form's tab order. The
// widget's objectName is the control's name, so tests and screenshots find
// it. The control owns its widget.
class Control : public QObject {
    Q_OBJECT
public:
    ~Control() override;

    const QString& name() const { return m_name; }
    int tabIndex() const { return m_tabIndex; }
    TwipsRect rect() const { return m_rect; }
    void setRect(const TwipsRect& rect);
    QWidget* widget() const { return m_widget; }
    Form& form() const { return *m_form; }

    // The control's own flags, whatever its container's state.
    bool enabled() const;
    void setEnabled(bool enabled);
    bool visible() const;
    void setVisible(bool visible);

    // The reason tells the widget how the focus came: by Tab or an access
    // key, a text box selects its whole text, as on Windows.
    void setFocus(Qt::FocusReason reason = Qt::OtherFocusReason);
    bool hasFocus() const;

    // What a screen reader calls the control: the caption of its label or
    // its role ("File name", "Found files"), for a control whose own caption
    // does not say it.
    QString accessibleName() const;
    void setAccessibleName(const QString& name);
    // What a screen reader says of the control besides its name.
    void setAccessibleDescription(const QString& description);

    // Whether Tab can stop here at all; panels, frames and labels never take
    // the focus.
    virtual bool isTabStop() const { return true; }
    // Visible, enabled (with every container) and a tab stop now.
    bool canTakeFocus() const;

    // Brings the widget up to the control's state (see ScreenBatch).
    virtual void syncWidget() {}

protected:
    Control(Container& container, const QString& name, const TwipsRect& rect, int tabIndex);
    // Called once by each kind's constructor with its new widget, whose
    // parent is the container's widget.
    void attach(QWidget* widget);
    QWidget* hostWidget() const { return m_containerWidget; }

private:
    Form* m_form;
    QWidget* m_containerWidget;
    QPointer<QWidget> m_widget;
    QString m_name;
    TwipsRect m_rect;
    int m_tabIndex;
};

// Removes the "&" that marks an access key ("&&" stands for a literal "&").
QString withoutAccessKey(const QString& caption);

}  // namespace platform
