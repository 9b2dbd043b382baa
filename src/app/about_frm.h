#pragma once

#include "platform/window/command_button.h"
#include "platform/window/form.h"
#include "platform/window/label.h"
#include "platform/window/picture_box.h"
#include "platform/window/ss_panel.h"

// The About box: the program's icon, name and version, and OK. It has no
// title bar and a double dialog frame, and is centred on the screen each
// time it opens.
class AboutFrm : public platform::Form {
    Q_OBJECT
public:
    AboutFrm();

    // clang-format off
    platform::SSPanel       Panel3D1 {*this,    "Panel3D1", {60, 60, 5790, 2595}, 0};
    platform::PictureBox    Image2   {Panel3D1, "Image2",   scoutlyPicture(), {1140, 240, 480, 480}, 1};
    platform::Label         Label1   {Panel3D1, "Label1",   "Scoutly", {2100, 120, 1335, 375}, 2};
    platform::Label         Label6   {Panel3D1, "Label6",   "TM", {3360, 120, 495, 315}, 3};
    platform::Label         Label4   {Panel3D1, "Label4",   "Version 2.0", {2160, 540, 1470, 315}, 4};
    platform::CommandButton Command1 {Panel3D1, "Command1", "OK", {2400, 2040, 990, 345}, 5};
    // clang-format on

protected:
    bool event(QEvent* event) override;

private:
    static QPixmap scoutlyPicture();
};

// Opens the About box modally; returns when it is closed.
void ShowAboutBox();
