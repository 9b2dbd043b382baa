// The main window and the About box as their control tables lay them out:
// geometry, captions, initial states and tab order.

#include "app/about_frm.h"
#include "platform/drive/dos_drives.h"
#include "app/scoutly.h"
#include "support/window_test.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using platform::pixels;

struct ControlRow {
    const char* name;
    const char* container;  // nullptr: the window itself
    int left, top, width, height;
    const char* caption;  // nullptr: no caption to check
    bool visible;
    bool enabled;
};

// clang-format off
const ControlRow MainWindowRows[] = {
    {"Panel3D",       nullptr,    60,   60,   6960, 5280, nullptr,          true,  true},
    {"Frame3D1",      nullptr,    225,  150,  2790, 1590, "Search for :",   true,  true},
    {"FilesOpt",      "Frame3D1", 120,  300,  765,  240,  "Files",          true,  true},
    {"TextOpt",       "Frame3D1", 120,  600,  765,  240,  "Text",           true,  true},
    {"MatchCaseCB",   "Frame3D1", 1125, 600,  1365, 240,  "Match Case",     false, true},
    {"SpecLbl",       "Frame3D1", 75,   900,  -1,   195,  "File Name :",    true,  true},
    {"SpecTB",        "Frame3D1", 150,  1200, 2490, 285,  "*.*",            true,  true},
    {"Frame3D2",      nullptr,    3075, 150,  3765, 1890, "Search by :",    true,  true},
    {"PathOpt",       "Frame3D2", 150,  300,  1065, 240,  "Path",           true,  true},
    {"DriveOpt",      "Frame3D2", 150,  600,  990,  240,  "Drives",         true,  true},
    {"Drive1",        "Frame3D2", 75,   1050, 1590, 315,  nullptr,          true,  true},
    {"Dir1",          "Frame3D2", 1725, 150,  1965, 1605, nullptr,          true,  true},
    {"List2",         "Frame3D2", 1500, 300,  690,  1395, nullptr,          false, true},
    {"FoundLbl",      "Panel3D",  150,  2025, 1140, 240,  "F&ound files :", true,  true},
    {"SearchingLbl",  "Panel3D",  1425, 1725, 960,  240,  "Searching:",     false, true},
    {"SearchingTB",   "Panel3D",  1425, 2025, 5190, 240,  "",               false, true},
    {"Dir2",          "Panel3D",  150,  1650, 1095, 255,  nullptr,          false, true},
    {"List1",         "Panel3D",  150,  2295, 6630, 1785, nullptr,          true,  true},
    {"TextTB",        "Panel3D",  150,  2325, 6615, 1665, "",               false, true},
    {"FileInfo3DPan", "Panel3D",  150,  4200, 6615, 315,  "",               true,  true},
    {"FindBut",       "Panel3D",  120,  4725, 850,  390,  "&Find",          true,  true},
    {"StopBut",       "Panel3D",  1080, 4725, 850,  390,  "&Stop",          true,  false},
    {"CloseBut",      "Panel3D",  2040, 4740, 850,  390,  "&Close",         true,  true},
    {"LaunchBut",     "Panel3D",  4020, 4740, 850,  390,  "Launch",         true,  false},
    {"DeleteBut",     "Panel3D",  4980, 4740, 850,  390,  "Delete",         true,  false},
    {"Command1",      nullptr,    6000, 4800, 850,  390,  "About...",       true,  true},
};

const ControlRow AboutRows[] = {
    {"Panel3D1", nullptr,    60,   60,   5790, 2595, nullptr,       true, true},
    {"Image2",   "Panel3D1", 1140, 240,  480,  480,  nullptr,       true, true},
    {"Label1",   "Panel3D1", 2100, 120,  1335, 375,  "Scoutly",     true, true},
    {"Label6",   "Panel3D1", 3360, 120,  495,  315,  "TM",          true, true},
    {"Label4",   "Panel3D1", 2160, 540,  1470, 315,  "Version 2.0", true, true},
    {"Command1", "Panel3D1", 2400, 2040, 990,  345,  "OK",          true, true},
};
// clang-format on

QString captionOf(const platform::Control& control)
{
    if (auto* label = dynamic_cast<const platform::Label*>(&control))
        return label->caption();
    if (auto* frame = dynamic_cast<const platform::SSFrame*>(&control))
        return frame->caption();
    if (auto* panel = dynamic_cast<const platform::SSPanel*>(&control))
        return panel->caption();
    if (auto* text = dynamic_cast<const platform::TextBox*>(&control))
        return text->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control.widget()))
        return button->text();
    return {};
}

void checkRows(const platform::Form& form, const ControlRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const ControlRow& row = rows[i];
        SCOPED_TRACE(row.name);
        platform::Control* control = form.control(QString::fromLatin1(row.name));
        ASSERT_NE(control, nullptr);
        QWidget* widget = control->widget();
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->objectName(), QString::fromLatin1(row.name));

        // The container: the window's client area, or the named control.
        QWidget* expectedParent =
            row.container
                ? dynamic_cast<platform::Container*>(form.control(QString::fromLatin1(row.container)))
                      ->containerWidget()
                : const_cast<platform::Form&>(form).containerWidget();
        EXPECT_EQ(widget->parentWidget(), expectedParent);

        const QRect geometry = widget->geometry();
        EXPECT_EQ(geometry.x(), pixels(row.left));
        EXPECT_EQ(geometry.y(), pixels(row.top));
        if (row.width >= 0) {
            EXPECT_EQ(geometry.width(), pixels(row.width));
        }
        EXPECT_EQ(geometry.height(), pixels(row.height));
        if (row.caption) {
            EXPECT_EQ(captionOf(*control), QString::fromUtf8(row.caption));
        }
        EXPECT_EQ(control->visible(), row.visible);
        EXPECT_EQ(control->enabled(), row.enabled);
    }
}

class Layout : public WindowTest {};

TEST_F(Layout, MainWindowControlsStandWhereTheTableSays)
{
    Scoutly w;
    EXPECT_EQ(w.caption(), QStringLiteral("Scoutly V2.0"));
    EXPECT_EQ(w.containerWidget()->size(), QSize(pixels(7080), pixels(5385)));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the window has a fixed size";
    EXPECT_EQ(w.controls().size(), std::size(MainWindowRows));
    checkRows(w, MainWindowRows, std::size(MainWindowRows));

    // SpecLbl sizes itself to its caption, in either mode.
    const QFontMetrics metrics(w.SpecLbl.widget()->font());
    EXPECT_GE(w.SpecLbl.widget()->width(), metrics.horizontalAdvance(QStringLiteral("File Name :")));

    EXPECT_FALSE(w.MatchCaseCB.value());
    EXPECT_TRUE(w.FilesOpt.value());
    EXPECT_FALSE(w.TextOpt.value());
    EXPECT_TRUE(w.PathOpt.value());
    EXPECT_FALSE(w.DriveOpt.value());
    EXPECT_EQ(w.List1.listCount(), 0);
    EXPECT_EQ(w.defaultButton(), &w.FindBut);
    EXPECT_EQ(w.cancelButton(), &w.StopBut);
    EXPECT_FALSE(w.StopRequested);
    EXPECT_FALSE(w.TextFound);
}

TEST_F(Layout, MainWindowLoadsAtItsPlaceWithTheDriveList)
{
    tree.dirs({"d"});
    platform::DriveTable::instance().setDrives(
        {{'a', "/nonexistent-floppy"}, {'c', tree.root()}, {'d', tree.host("d")}});
    Scoutly w;
    EXPECT_EQ(w.pos(), QPoint(pixels(500), pixels(1000)));
    EXPECT_EQ(listEntries(w.List2), (QStringList{"[-a-]", "[-c-]", "[-d-]"}));
    EXPECT_EQ(w.List2.listIndex(), 0) << "the first drive is the current entry";
    EXPECT_FALSE(w.List2.selected(0)) << "but it is not selected";
}

TEST_F(Layout, TabOrderFollowsTheTabIndices)
{
    Scoutly w;
    QStringList order;
    for (const platform::Control* control : w.tabOrder())
        order << control->name();
    EXPECT_EQ(order, (QStringList{"Panel3D",     "FileInfo3DPan", "DeleteBut",    "LaunchBut", "TextTB",
                                  "SearchingTB", "Dir2",          "CloseBut",     "StopBut",   "FindBut",
                                  "List1",       "FoundLbl",      "SearchingLbl", "Frame3D1",  "SpecTB",
                                  "SpecLbl",     "Frame3D2",      "Dir1",         "Drive1",    "List2",
                                  "MatchCaseCB", "FilesOpt",      "TextOpt",      "PathOpt",   "DriveOpt",
                                  "Command1"}));
    // What Tab can stop at right after start: visible, enabled tab stops,
    // and of each option group only the option that is on.
    QStringList stops;
    for (const platform::Control* control : w.tabOrder()) {
        if (control->canTakeFocus())
            stops << control->name();
    }
    EXPECT_EQ(stops, (QStringList{"CloseBut", "FindBut", "List1", "SpecTB", "Dir1", "Drive1", "FilesOpt",
                                  "PathOpt", "Command1"}));
}

TEST_F(Layout, EveryCaptionFitsItsControl)
{
    Scoutly w;
    for (platform::Control* control : w.controls()) {
        const QString caption = platform::withoutAccessKey(captionOf(*control));
        if (caption.isEmpty() || dynamic_cast<platform::TextBox*>(control))
            continue;
        SCOPED_TRACE(control->name().toStdString());
        const QFontMetrics metrics(control->widget()->font());
        // Option buttons and check boxes draw their indicator before the text.
        const int indicator = qobject_cast<QAbstractButton*>(control->widget()) &&
                                      !dynamic_cast<platform::CommandButton*>(control)
                                  ? 20
                                  : 0;
        EXPECT_LE(metrics.horizontalAdvance(caption) + indicator, control->widget()->width());
        EXPECT_LE(metrics.height(), control->widget()->height());
    }
}

TEST_F(Layout, AboutBoxControlsStandWhereTheTableSays)
{
    AboutFrm box;
    EXPECT_EQ(box.containerWidget()->size(), QSize(pixels(5895), pixels(2775)));
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint) << "no title bar";
    EXPECT_GT(box.width(), box.containerWidget()->width()) << "a frame around the client area";
    checkRows(box, AboutRows, std::size(AboutRows));
    EXPECT_EQ(box.Image2.picture().size(), QSize(32, 32));
    // Only OK can take the focus.
    QStringList stops;
    for (const platform::Control* control : box.tabOrder()) {
        if (control->canTakeFocus())
            stops << control->name();
    }
    EXPECT_EQ(stops, QStringList{"Command1"});
}

}  // namespace
