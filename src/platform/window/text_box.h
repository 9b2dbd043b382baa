#pragma once

#include "platform/window/control.h"

class QLineEdit;
class QPlainTextEdit;

namespace platform {

// A text box: single-line (with or without a border) or multi-line wrapping
// without scroll bars. The text lives in the control and is read and changed
// at once; during a ScreenBatch the widget shows the latest text once a
// frame.
class TextBox : public Control {
    Q_OBJECT
public:
    enum class Kind { SingleLine, Borderless, MultiLine };

    TextBox(Container& container, const QString& name, Kind kind, const TwipsRect& rect, int tabIndex);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    // A box that shows host names (paths) shows each as a user can see it
    // (visible_text.h), characters that would be applied or hidden written
    // out; text() is still the names themselves.
    void setShowsNames(bool shows) { m_showsNames = shows; }

    // Grey background instead of the white of an editable box.
    void setGreyBackground(bool grey);

    // A locked box shows its text for reading and copying: it can take the
    // focus and its text can be selected, but typing changes nothing, and
    // Enter and Esc reach the form's default and cancel buttons.
    void setLocked(bool locked);
    bool locked() const;

    void syncWidget() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The user edited the text.
    void changed();

private:
    Kind m_kind;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QString m_text;
    bool m_syncing = false;
    bool m_showsNames = false;
};

}  // namespace platform
