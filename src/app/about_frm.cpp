#include "app/about_frm.h"

#include "app/icon.h"
#include "common/common.h"

#include <QEvent>

namespace {
constexpr int ClientWidth = 5895;
constexpr int ClientHeight = 2775;
}  // namespace

AboutFrm::AboutFrm()
    : Form(QStringLiteral("AboutFrm"), platform::BorderStyle::FixedDouble, ClientWidth, ClientHeight)
{
    // The box has no title bar; a screen reader names it all the same.
    setAccessibleName(QStringLiteral("About Scoutly"));
    Image2.setAccessibleName(QStringLiteral("Scoutly icon"));
    Label1.setFont(QString(), 13.5);
    Label4.setFont(QString(), 9.75);
    setDefaultButton(&Command1);
    connect(&Command1, &platform::CommandButton::clicked, this, [this] { unload(); });
    applyTabOrder();
    // Loading: the box sits in the middle of the screen, wherever the main
    // window is.
    centreOnScreen();
}

QPixmap AboutFrm::scoutlyPicture()
{
    return scoutlyIcon();
}

bool AboutFrm::event(QEvent* event)
{
    const bool handled = Form::event(event);
    // Becoming the active window lets the pending window messages (the
    // first paint among them) through once.
    if (event->type() == QEvent::WindowActivate)
        YieldEvents(1);
    return handled;
}

void ShowAboutBox()
{
    AboutFrm box;
    box.showModal();
}
